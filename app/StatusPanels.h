// The window's status bar sbrStatus and its three panels: the state (what runs, how the last
// operation ended), the line in use and the time taken. The first panel cuts a long message
// to its room and keeps the whole text as its tool tip and accessible name.
#pragma once

#include "StatusReport.h"

#include <QObject>
#include <QString>
#include <array>

class QLabel;
class QStatusBar;

namespace kestavon {

class StatusPanels : public QObject {
public:
    // Builds the panels into `bar`, `height` pixels high; `padding` pixels of room on each
    // side of a text.
    StatusPanels(QStatusBar* bar, int height, int padding);

    // The second and third panel as wide as the longest text each shows, in the bar's font
    // (again after the window's font changed); the first takes the rest.
    void fit();

    void showState(const StatusText& text);
    void showLine(const QString& text);
    void showDuration(const QString& text);

    // What the second panel says of a port field that names no port.
    static const QString invalidPortText;

protected:
    // A resized first panel cuts its text to its new room.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLabel*, 3> sbrStatus_Panel{};
    StatusText state_;
    int padding_;
};

} // namespace kestavon
