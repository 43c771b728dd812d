#include "FrameCacheStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace kestavon {

namespace {

const QString fusion = QStringLiteral("Fusion");

// Fusion draws some frames a pixel beyond the element's rectangle (a shadow above the
// progress bar's groove); the picture keeps this much room around it.
constexpr int margin = 4;

bool onWholeDevicePixel(const QTransform& device, QPoint point) {
    const QPointF atDevice = device.map(QPointF(point));
    return atDevice == QPointF(atDevice.toPoint());
}

// Draws `option`'s element through `draw` into a picture kept in the pixmap cache, and the
// picture onto `painter`. `extra` holds what of the option besides its base part the element
// depends on.
template <typename Option, typename Draw>
void drawCached(const char* element, const Option& option, const QString& extra, QPainter* painter,
                Draw draw) {
    const QRect rect = option.rect;
    const QPoint corner = rect.topLeft() - QPoint(margin, margin);
    // The picture is put down on whole device pixels at the device's scale: a painter that
    // rotates or shears, or whose element starts between device pixels (a fractional scale
    // factor), gets the element drawn itself.
    const QTransform device = painter->deviceTransform();
    if (rect.isEmpty() || device.type() > QTransform::TxScale || device.m11() != device.m22() ||
        device.m11() <= 0 || !onWholeDevicePixel(device, rect.topLeft()) ||
        !onWholeDevicePixel(device, corner)) {
        draw(option, painter);
        return;
    }
    const qreal ratio = device.m11();
    const QString key =
        QStringLiteral("kestavon-frame-%1-%2x%3-%4-%5-%6-%7-%8")
            .arg(QLatin1String(element), QString::number(rect.width()),
                 QString::number(rect.height()), QString::number(uint(option.state)),
                 QString::number(int(option.direction)), QString::number(option.palette.cacheKey()),
                 QString::number(ratio), extra);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap((rect.size() + QSize(2 * margin, 2 * margin)) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        Option inPicture(option);
        inPicture.rect = QRect(QPoint(margin, margin), rect.size());
        QPainter onPicture(&picture);
        draw(inPicture, &onPicture);
        onPicture.end();
        QPixmapCache::insert(key, picture);
    }
    painter->drawPixmap(corner, picture);
}

} // namespace

FrameCacheStyle::FrameCacheStyle() : QProxyStyle(QStyleFactory::create(fusion)) {}

void FrameCacheStyle::applyTo(std::initializer_list<QWidget*> widgets) {
    if (widgets.size() == 0 ||
        QApplication::style()->name().compare(fusion, Qt::CaseInsensitive) != 0) {
        return;
    }
    // Owned by the window, which deletes it after the widgets that use it.
    auto* style = new FrameCacheStyle;
    style->setParent((*widgets.begin())->window());
    for (QWidget* widget : widgets) {
        widget->setStyle(style);
    }
}

void FrameCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || frame == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    drawCached("line-edit", *frame,
               QStringLiteral("%1-%2-%3")
                   .arg(QString::number(frame->lineWidth), QString::number(frame->midLineWidth),
                        QString::number(int(frame->features))),
               painter, [&](const QStyleOptionFrame& o, QPainter* p) {
                   QProxyStyle::drawPrimitive(element, &o, p, widget);
               });
}

void FrameCacheStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBarGroove || bar == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawCached("progress-groove", *bar, QString(), painter,
               [&](const QStyleOptionProgressBar& o, QPainter* p) {
                   QProxyStyle::drawControl(element, &o, p, widget);
               });
}

} // namespace kestavon
