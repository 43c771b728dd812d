#include "InputBlocker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

namespace kestavon {

InputBlocker::InputBlocker(QWidget* window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void InputBlocker::begin() {
    if (depth_++ == 0) {
        closePending_ = false;
        // The loop ran just before the operation began; a short exchange (a key, a query)
        // ends before it is due again, and end() runs it once more.
        sincePump_.start();
    }
}

void InputBlocker::end() {
    if (depth_ > 1) {
        --depth_;
        return;
    }
    // Input that reached the queue since the last wait is still the operation's: swallow it
    // now, or it would replay once input flows again.
    try {
        QCoreApplication::processEvents();
    } catch (...) {
        depth_ = 0;
        throw;
    }
    depth_ = 0;
    if (closePending_) {
        closePending_ = false;
        if (window_ != nullptr) {
            window_->close();
        }
    }
}

void InputBlocker::stayResponsive() {
    if (depth_ == 0) {
        return;
    }
    if (sincePump_.elapsed() < pumpIntervalMs) {
        return;
    }
    QCoreApplication::processEvents();
    sincePump_.start();
}

bool InputBlocker::isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (depth_ == 0) {
        return false;
    }
    if (event->type() == QEvent::Close && watched == window_) {
        // Refused for now and carried out when the operation ends.
        closePending_ = true;
        event->ignore();
        return true;
    }
    return suspended_ == 0 && isUserInput(event->type());
}

} // namespace kestavon
