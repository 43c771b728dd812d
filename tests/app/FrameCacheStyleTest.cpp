// The line sent and the progress bar draw their frames from cached pictures: through every
// change of state, size and palette they must look as Fusion draws them.
#include "FrameCacheStyle.h"

#include "WindowFixture.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <functional>
#include <memory>

namespace kestavon::test {
namespace {

// A line edit and a progress bar in a window of their own.
struct Pair {
    Pair() {
        window.resize(400, 80);
        edit = new QLineEdit(QStringLiteral(":10000000C2F4E5F0"), &window);
        edit->setGeometry(10, 10, 353, 19);
        bar = new QProgressBar(&window);
        bar->setGeometry(10, 40, 353, 17);
        bar->setTextVisible(false);
        bar->setRange(0, 1000);
        window.show();
        window.activateWindow(); // for the focus frame
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QImage picture(QStyle* style) {
        edit->setStyle(style);
        bar->setStyle(style);
        QCoreApplication::processEvents();
        return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QWidget window;
    QLineEdit* edit = nullptr;
    QProgressBar* bar = nullptr;
};

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(FrameCacheStyle, LooksLikeFusionThroughEveryChangeOfState) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    FrameCacheStyle cached;
    Pair pair;

    // After each step the widgets are drawn from the cache, then by Fusion itself; a picture
    // kept for an earlier state would show.
    const std::vector<std::pair<const char*, std::function<void(Pair&)>>> steps{
        {"at start", [](Pair&) {}},
        {"the line has the focus",
         [](Pair& p) {
             p.edit->setFocus();
             EXPECT_TRUE(p.edit->hasFocus());
         }},
        {"the focus has gone", [](Pair& p) { p.bar->setFocus(); }},
        {"the bar a third full", [](Pair& p) { p.bar->setValue(333); }},
        {"the bar full", [](Pair& p) { p.bar->setValue(1000); }},
        {"disabled",
         [](Pair& p) {
             p.edit->setEnabled(false);
             p.bar->setEnabled(false);
         }},
        {"enabled again",
         [](Pair& p) {
             p.edit->setEnabled(true);
             p.bar->setEnabled(true);
         }},
        {"resized",
         [](Pair& p) {
             p.edit->resize(200, 25);
             p.bar->resize(120, 12);
         }},
        {"another palette",
         [](Pair& p) {
             QPalette palette = p.window.palette();
             palette.setColor(QPalette::Base, Qt::yellow);
             palette.setColor(QPalette::Window, Qt::darkCyan);
             palette.setColor(QPalette::Highlight, Qt::red);
             p.edit->setPalette(palette);
             p.bar->setPalette(palette);
         }},
        {"read-only", [](Pair& p) { p.edit->setReadOnly(true); }},
        {"without a frame", [](Pair& p) { p.edit->setFrame(false); }},
    };
    for (const auto& [what, change] : steps) {
        change(pair);
        const QImage fromCache = pair.picture(&cached);
        // Blending a picture onto the window may round an edge pixel by one step.
        EXPECT_LE(largestDifference(fromCache, pair.picture(fusion.get())), 1) << what;
    }
}

// The frames drawn straight onto an image of `ratio` device pixels a pixel, `offset` from its
// corner: at a fractional scale an element may start between device pixels.
QImage framesOnImage(QStyle& style, qreal ratio, QPointF offset) {
    QImage image((QSizeF(400, 60) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(offset);
    QStyleOptionFrame line;
    line.rect = QRect(0, 0, 353, 19);
    line.state = QStyle::State_Enabled;
    line.palette = QApplication::palette();
    line.lineWidth = 1;
    style.drawPrimitive(QStyle::PE_PanelLineEdit, &line, &painter, nullptr);
    QStyleOptionProgressBar bar;
    bar.rect = QRect(0, 30, 353, 17);
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.palette = QApplication::palette();
    style.drawControl(QStyle::CE_ProgressBarGroove, &bar, &painter, nullptr);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(FrameCacheStyle, LooksLikeFusionAtEveryScaleAndPlace) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    FrameCacheStyle cached;
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        for (const QPointF offset : {QPointF(8, 8), QPointF(10, 11)}) {
            // Twice: the second time the pictures come from the cache.
            for (int round = 0; round < 2; ++round) {
                EXPECT_LE(largestDifference(framesOnImage(cached, ratio, offset),
                                            framesOnImage(*fusion, ratio, offset)),
                          1)
                    << "scale " << ratio << ", at " << offset.x() << "," << offset.y();
            }
        }
    }
}

} // namespace
} // namespace kestavon::test
