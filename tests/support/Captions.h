// The captions of the main window that the user cannot read whole: wider than their control
// leaves them, or reaching into the control to their right. Used on Linux (MainWindowTest)
// and under Wine on Windows' own platform (tests/wine), where the system's font is another.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <vector>

namespace kestavon::test {

// The room a control gives its text beside what its style draws there: the radio button's
// indicator and the space after it, a button's or field's frame, a field's own margin of two
// pixels on either side (QLineEdit's, no style's), the group box title's indent on either side.
// -1 for what this does not look at.
inline int captionRoom(const QWidget& w) {
    const QStyle* style = w.style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        return l->contentsRect().width();
    }
    if (qobject_cast<const QRadioButton*>(&w) != nullptr) {
        return w.width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &w) -
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &w);
    }
    if (qobject_cast<const QPushButton*>(&w) != nullptr) {
        return w.width() - 2 * frame;
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        return w.width() - 2 * frame - 2 * 2 - e->textMargins().left() - e->textMargins().right();
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(&w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return w.width() - 2 * title.left();
    }
    return -1;
}

// The text a control shows; a group box's title and a button's caption without the "&" that
// marks its shortcut.
inline QString captionText(const QWidget& w) {
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        text = l->text();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        text = b->text();
    } else if (const auto* g = qobject_cast<const QGroupBox*>(&w)) {
        text = g->title();
    } else if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        return e->text();
    }
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

// Every control of the window that has a caption: labels, the frame and its option buttons,
// the buttons and the bootstrap status fields. The check boxes are left out: they are too
// narrow for their own caption by design, the label to their left names them. The other
// fields scroll what the user typed or a path.
inline std::vector<QString> cutCaptions(const QMainWindow& window) {
    std::vector<QString> cut;
    const QList<QWidget*> controls = window.centralWidget()->findChildren<QWidget*>();
    for (const QWidget* w : controls) {
        if (qobject_cast<const QCheckBox*>(w) != nullptr ||
            (qobject_cast<const QLineEdit*>(w) != nullptr &&
             !w->objectName().startsWith(QLatin1String("boot_status_")))) {
            continue;
        }
        const int room = captionRoom(*w);
        if (room < 0) {
            continue;
        }
        const QString text = captionText(*w);
        const QString shown = w->objectName() + QStringLiteral(" \"") + text + '"';
        const QFontMetrics metrics = w->fontMetrics();
        const int width =
            std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
        if (width > room) {
            cut.push_back(shown + QStringLiteral(" is cut (%1 of %2 pixels)").arg(width).arg(room));
        }
        if (qobject_cast<const QLabel*>(w) == nullptr) {
            continue;
        }
        const int middle = w->geometry().center().y();
        for (const QWidget* other : controls) {
            if (other->parentWidget() == w->parentWidget() &&
                qobject_cast<const QLabel*>(other) == nullptr && other->x() > w->x() &&
                other->geometry().top() <= middle && middle <= other->geometry().bottom() &&
                w->geometry().right() >= other->x()) {
                cut.push_back(shown + QStringLiteral(" reaches into ") + other->objectName());
            }
        }
    }
    return cut;
}

} // namespace kestavon::test
