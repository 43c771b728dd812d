// The Info dialog: its texts at their places, its frame, the centring, and Help > Info...
#include "ModalHelper.h"
#include "WindowFixture.h"
#include "frmInfo.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>

namespace kestavon::test {
namespace {

// Converts twips, 1440 to the inch, to whole pixels: at 96 dpi 3195 twips give 213 and 255 give
// 17. Dividing by 1440.0 keeps the fraction for lround, where an integer division would have cut
// it off.
int px(int twips, int dpi) {
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// Rounds left, top, width and height each on its own. The right edge is thus the sum of two
// rounded values and can differ by a pixel from the rounded sum of the twips.
QRect twipsRect(const QWidget& w, int left, int top, int width, int height) {
    const int dx = w.logicalDpiX();
    const int dy = w.logicalDpiY();
    return {px(left, dx), px(top, dy), px(width, dx), px(height, dy)};
}

using InfoDialog = WindowFixture;

TEST_F(InfoDialog, ShowsItsTextsAtTheirPlacesInAFixedFrame) {
    openWindow();
    frmInfo info(window.get());
    EXPECT_EQ(info.windowTitle(), "Info");
    EXPECT_TRUE(info.isModal());
    const QSize size(px(3195, info.logicalDpiX()), px(3000, info.logicalDpiY()));
    EXPECT_EQ(info.minimumSize(), size);
    EXPECT_EQ(info.maximumSize(), size);
    const Qt::WindowFlags flags = info.windowFlags();
    for (const Qt::WindowType hint :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint}) {
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    }

    struct Element {
        const char* name;
        const char* text;
        int left, top, width, height;
    };
    const Element elements[] = {
        {"Shape1", nullptr, 1080, 120, 975, 855},
        {"Label4", "KV", 1080, 240, 975, 615},
        {"Label1", "Kestavon  Version 1.05.0", 240, 1200, 2655, 255},
        {"Label3", "24. März 2005", 240, 1560, 2655, 255},
        {"Label2", "Kestavon", 240, 1920, 2655, 255},
        {"btn_Ok", "&Ok", 720, 2400, 1695, 375},
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(e.name);
        auto* w = info.findChild<QWidget*>(e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), twipsRect(info, e.left, e.top, e.width, e.height));
        // An element that is neither a label nor a button has just its place checked.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
            EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), e.text);
        }
    }
    // The logo: blue initials on the yellow frame, in front of it.
    auto* logo = info.findChild<QLabel*>("Label4");
    EXPECT_EQ(logo->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(logo->font().pointSizeF(), 27.75);
    EXPECT_FALSE(logo->autoFillBackground());
    // The centre of Label4 lies inside Shape1 too, and childAt() returns the topmost child there,
    // so this checks the stacking order.
    EXPECT_EQ(info.childAt(logo->geometry().center()), logo);
}

TEST_F(InfoDialog, IsCentredOnTheScreenWheneverItBecomesActive) {
    openWindow();
    frmInfo info(window.get());
    info.show();
    for (const QPoint moved : {QPoint(3, 4), QPoint(200, 10)}) {
        // Two different places show that each activation centres the dialog anew. The event is
        // sent directly, so the result does not hang on the window system granting the focus.
        info.move(moved);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&info, &activate);
        const QRect screen = info.screen()->geometry();
        const QSize outer = info.frameGeometry().size();
        // Both halves are cut to whole pixels before the subtraction: a frame 213 wide on a screen
        // 1920 wide starts at 960 - 106 = 854, while (1920 - 213) / 2 would give 853.
        EXPECT_EQ(info.pos(), QPoint(screen.x() + screen.width() / 2 - outer.width() / 2,
                                     screen.y() + screen.height() / 2 - outer.height() / 2));
    }
}

TEST_F(InfoDialog, HelpInfoShowsItModallyOverTheWindowAndOkClosesIt) {
    openWindow();
    bool seen = false;
    // Registered before the trigger, because the dialog is closed again by the time trigger()
    // returns. The click on Ok inside the callback is what lets it return.
    whenModalShown([&](QWidget* w) {
        seen = true;
        EXPECT_NE(qobject_cast<frmInfo*>(w), nullptr);
        EXPECT_EQ(w->parentWidget(), window.get());
        auto* ok = w->findChild<QPushButton*>("btn_Ok");
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    child<QAction>("mnuInfo")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
} // namespace kestavon::test
