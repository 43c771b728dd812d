/*
 * Builds three labels into the status bar, sizes them and fills them. The constructor calls fit()
 * for the second and third panel, and the stretch factor gives the first the remaining width.
 * showState() keeps the text it was given, so that the event filter can cut it afresh when the
 * first label is resized.
 */
#include "StatusPanels.h"

#include "ControlLayout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <algorithm>

namespace kestavon {

const QString StatusPanels::invalidPortText = QStringLiteral("COM-Port ungültig");

StatusPanels::StatusPanels(QStatusBar* bar, int height, int padding)
    : QObject(bar), padding_(padding) {
    bar->setObjectName(QStringLiteral("sbrStatus"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(height);
    for (size_t i = 0; i < layout::statusPanels.size(); ++i) {
        const layout::StatusPanel& text = layout::statusPanels[i];
        auto* panel = new QLabel(QString::fromUtf8(text.text), bar);
        panel->setObjectName(QStringLiteral("sbrStatus_Panel%1").arg(i + 1));
        panel->setToolTip(QString::fromUtf8(text.toolTip));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sbrStatus_Panel[i] = panel;
    }
    fit();
    // With the Ignored policy the text has no say in the label's width: a long state neither
    // widens the bar nor keeps the panel from shrinking.
    sbrStatus_Panel[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sbrStatus_Panel[0]->setMinimumWidth(1);
    sbrStatus_Panel[0]->installEventFilter(this);
    bar->addWidget(sbrStatus_Panel[0], 1);
    bar->addWidget(sbrStatus_Panel[1]);
    bar->addWidget(sbrStatus_Panel[2]);
}

void StatusPanels::fit() {
    const auto fitting = [this](QLabel* panel, const QStringList& texts) {
        int widest = 0;
        for (const QString& t : texts) {
            widest = std::max(widest, panel->fontMetrics().horizontalAdvance(t));
        }
        const QMargins m = panel->contentsMargins();
        panel->setFixedWidth(widest + m.left() + m.right() + 2 * panel->margin() + 2 * padding_);
    };
    // The samples cover each form of lineText(): one port ("COM255"), a run ("COM1-4") and a list
    // ("COM1,3,4").
    fitting(sbrStatus_Panel[1],
            {QString::fromUtf8(layout::statusPanels[1].text),
             lineText({255}, QStringLiteral("115200,e,8,1")),
             lineText({1, 2, 3, 4}, QStringLiteral("56000,n,8,1")),
             lineText({1, 3, 4}, QStringLiteral("56000,n,8,1")), invalidPortText});
    // Measured as "59,9 s", "59:59 min" and "99:59:59 h", one for each format of durationText().
    fitting(sbrStatus_Panel[2],
            {durationText(59.9), durationText(59 * 60 + 59), durationText(99 * 3600 + 3599)});
}

void StatusPanels::showState(const StatusText& text) {
    state_ = text;
    QLabel* panel = sbrStatus_Panel[0];
    const QString whole = text.whole();
    const QFontMetrics metrics = panel->fontMetrics();
    const int room = panel->contentsRect().width() - 2 * panel->margin() - 1;
    QString shown = whole;
    if (metrics.horizontalAdvance(whole) > room) {
        // The verdict and the note after the message stay whole; the message is cut.
        const int left = room - metrics.horizontalAdvance(text.head + text.tail);
        // With 300 pixels of room and 120 for head and tail, the message gets 180. Where head and
        // tail alone exceed the room, left is negative and the message gets width 0.
        shown = text.head + metrics.elidedText(text.message, Qt::ElideRight, std::max(left, 0)) +
                text.tail;
    }
    panel->setText(shown);
    panel->setAccessibleName(whole);
    const QString toolTip = QString::fromUtf8(layout::statusPanels[0].toolTip);
    panel->setToolTip(shown == whole ? toolTip : toolTip + QLatin1Char('\n') + whole);
}

void StatusPanels::showLine(const QString& text) {
    sbrStatus_Panel[1]->setText(text);
}

void StatusPanels::showDuration(const QString& text) {
    sbrStatus_Panel[2]->setText(text);
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event) {
    // Before the first showState() the stored state is empty and there is nothing to cut.
    if (watched == sbrStatus_Panel[0] && event->type() == QEvent::Resize &&
        !state_.whole().isEmpty()) {
        showState(state_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestavon
