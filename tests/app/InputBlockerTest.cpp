// Input while an operation waits on a board: clicks, keys and close requests that arrive
// meanwhile do not reach the window and do not replay afterwards; a close request is carried
// out when the operation ends; a message box of the operation still takes its input.
#include "InputBlocker.h"

#include "WindowFixture.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kestavon::test {
namespace {

// Queues a click on `button` as the window system would deliver it.
void postClick(QWidget* button) {
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button,
                                new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button,
                                new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* target, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// A close request from the window system (the close box).
void postCloseRequest(QWidget* window) {
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

class InputBlockerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Up"));
        edit = new QLineEdit;
        layout->addWidget(button);
        layout->addWidget(edit);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        QCoreApplication::processEvents();
    }

    QWidget window;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    int clicks = 0;
    InputBlocker blocker{&window};
};

TEST_F(InputBlockerTest, InputDuringAnOperationIsDroppedNotReplayed) {
    blocker.begin();
    postClick(button);
    postKey(edit, Qt::Key_X, "x");
    blocker.stayResponsive();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), "");
    postClick(button); // after the last wait: still the operation's
    blocker.end();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), "");

    // The same input with no operation running reaches the controls.
    postClick(button);
    postKey(edit, Qt::Key_X, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->text(), "x");
}

TEST_F(InputBlockerTest, ACloseRequestWaitsForTheEndOfTheOperation) {
    blocker.begin();
    postCloseRequest(&window);
    QCoreApplication::processEvents(); // as the operation's waits run the loop
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(blocker.closePending());

    blocker.begin(); // a nested bracket does not end the operation
    blocker.end();
    EXPECT_TRUE(window.isVisible());

    blocker.end();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(blocker.closePending());
}

TEST_F(InputBlockerTest, AMessageBoxOfTheOperationTakesInput) {
    blocker.begin();
    {
        InputBlocker::Suspension box(blocker);
        EXPECT_FALSE(blocker.swallowing());
        postClick(button);
        postCloseRequest(&window);
        QCoreApplication::processEvents();
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(window.isVisible()) << "the main window still waits for the operation";
    }
    EXPECT_TRUE(blocker.swallowing());
    blocker.end();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(InputBlockerTest, NoEventLoopRunsOutsideAnOperation) {
    postClick(button);
    blocker.stayResponsive(); // would let the click through
    EXPECT_EQ(clicks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// The real window: while a remote key waits for its reply, the user clicks another key, types
// into the port field and closes the window.
using WindowInput = WindowFixture;

TEST_F(WindowInput, ClicksKeysAndCloseDuringAKeyCommand) {
    openWindow();
    auto* down = child<QPushButton>("btn_KeyDown");
    auto* portField = child<QLineEdit>("SerialComm_Port");
    int sentWhileHeld = 0;
    bool closedWhileWaiting = false;
    port->onWait = [&] { closedWhileWaiting = closedWhileWaiting || !window->isVisible(); };
    port->onWrite = [&](const std::vector<uint8_t>& written) {
        if (written.size() == 1) {
            postClick(down);
            postKey(portField, Qt::Key_5, "5");
            postCloseRequest(window.get());
        }
        if (window->inputBlocker().swallowing()) {
            ++sentWhileHeld;
        }
    };

    QTest::mouseClick(child<QPushButton>("btn_KeyUp"), Qt::LeftButton);

    EXPECT_EQ(port->written().size(), 10u) << "only the Up frame went out";
    EXPECT_EQ(port->written()[3], 0x8B);
    EXPECT_GT(sentWhileHeld, 0);
    EXPECT_EQ(portField->text(), "1");
    EXPECT_FALSE(closedWhileWaiting);
    EXPECT_FALSE(window->isVisible()) << "the close request is carried out after the operation";
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("SERIALCOMM/PORT").toString(), "1")
        << "and stores the settings";
    QCoreApplication::processEvents();
    EXPECT_EQ(port->written().size(), 10u) << "nothing replays afterwards";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowInput, ErrorBoxDuringAnOperationTakesInput) {
    openWindow();
    const QString refusal = QStringLiteral("Die Schnittstelle COM1 lässt sich nicht öffnen.");
    port->setOpenError(refusal);
    bool boxTookInput = false;
    window->setMessageSink([&](const QString& text) {
        messages << text;
        boxTookInput =
            window->inputBlocker().operationRunning() && !window->inputBlocker().swallowing();
    });
    QTest::mouseClick(child<QPushButton>("btn_KeyLeft"), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{refusal});
    EXPECT_TRUE(boxTookInput);
    EXPECT_FALSE(window->inputBlocker().operationRunning());
}

} // namespace
} // namespace kestavon::test
