// The captions of the main window that the user cannot read whole: cut at their right end, or
// reaching into the control to their right. Used on Linux (MainWindowTest) and under Wine on
// Windows' own platform (tests/wine), where the system's font is another.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <vector>

namespace kestavon::test {

inline std::vector<QString> cutCaptions(const QMainWindow& window) {
    std::vector<QString> cut;
    const QList<QWidget*> controls = window.centralWidget()->findChildren<QWidget*>();
    for (const QLabel* label : window.centralWidget()->findChildren<QLabel*>()) {
        const QString shown = label->objectName() + QStringLiteral(" \"") + label->text() + '"';
        if (label->fontMetrics().boundingRect(label->text()).right() + 1 >
            label->contentsRect().width()) {
            cut.push_back(shown + QStringLiteral(" is cut"));
        }
        const int middle = label->geometry().center().y();
        for (const QWidget* other : controls) {
            if (other->parentWidget() == label->parentWidget() &&
                qobject_cast<const QLabel*>(other) == nullptr && other->x() > label->x() &&
                other->geometry().top() <= middle && middle <= other->geometry().bottom() &&
                label->geometry().right() >= other->x()) {
                cut.push_back(shown + QStringLiteral(" reaches into ") + other->objectName());
            }
        }
    }
    return cut;
}

} // namespace kestavon::test
