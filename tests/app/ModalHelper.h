// Acts on the modal dialog that the code under test is about to show with exec(): the action
// runs from the event loop once the dialog is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace kestavon::test {

inline void whenModalShown(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [act = std::move(act), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            act(modal);
        } else if (triesLeft > 0) {
            whenModalShown(std::move(act), triesLeft - 1);
        } else {
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
}

} // namespace kestavon::test
