// Holds user input back while an operation waits on a board. The window keeps painting and
// answering the system (it is never marked "not responding"), but clicks, keys, wheel,
// shortcuts and a close request do not reach it until the operation has ended; a close
// request made meanwhile is carried out then.
//
// Letting the event loop run with ExcludeUserInputEvents is not enough: it only postpones
// the clicks and close requests, which then replay after the operation. So an
// application-wide event filter swallows the input while an operation runs.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>

class QWidget;

namespace kestavon {

class InputBlocker : public QObject {
    Q_OBJECT

public:
    // `window` is the main window whose close requests wait for the operation's end.
    explicit InputBlocker(QWidget* window);
    ~InputBlocker() override;

    // Bracket one operation; they nest. end() first swallows whatever input came in
    // meanwhile, then lets input through again and carries out a close request made during
    // the operation.
    void begin();
    void end();

    bool operationRunning() const { return depth_ > 0; }
    // True while input is swallowed: an operation runs and no message box of it is up.
    bool swallowing() const { return depth_ > 0 && suspended_ == 0; }
    bool closePending() const { return closePending_; }

    // Lets the event loop paint and answer the system. Called again and again in the wait
    // loops, so it runs the loop at most every pumpIntervalMs; does nothing when no
    // operation runs (input would get through then).
    void stayResponsive();

    // 25 times a second: enough for painting and the window system, and each run of the
    // loop costs the operation about as much CPU as a line of the update.
    static constexpr int pumpIntervalMs = 40;

    // One operation, for the length of a scope.
    class Operation {
    public:
        explicit Operation(InputBlocker& blocker) : blocker_(blocker) { blocker_.begin(); }
        ~Operation() {
            try {
                blocker_.end();
            } catch (...) {
                // A failure while closing after the operation must not end the program.
            }
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        InputBlocker& blocker_;
    };

    // Lets input through for the length of a scope, for a message box that the operation
    // shows and the user must be able to close. A close request of the main window still
    // waits for the operation's end.
    class Suspension {
    public:
        explicit Suspension(InputBlocker& blocker) : blocker_(blocker) { ++blocker_.suspended_; }
        ~Suspension() { --blocker_.suspended_; }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        InputBlocker& blocker_;
    };

    // The kinds of event that count as user input.
    static bool isUserInput(QEvent::Type type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    int depth_ = 0;
    int suspended_ = 0;
    bool closePending_ = false;
    QElapsedTimer sincePump_;
};

} // namespace kestavon
