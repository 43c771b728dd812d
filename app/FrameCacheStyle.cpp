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

// Draws `option`'s element through `draw` into a picture kept in the pixmap cache, and the
// picture onto `painter`. `extra` holds what of the option besides its base part the element
// depends on.
template <typename Option, typename Draw>
void drawCached(const char* element, const Option& option, const QString& extra, QPainter* painter,
                Draw draw) {
    const QRect rect = option.rect;
    // A painter that scales (a print, a grab at another size) gets the element drawn itself.
    if (rect.isEmpty() || painter->transform().type() > QTransform::TxTranslate) {
        draw(option, painter);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    const QString key =
        QStringLiteral("kestavon-frame-%1-%2x%3-%4-%5-%6-%7-%8")
            .arg(QLatin1String(element), QString::number(rect.width()),
                 QString::number(rect.height()), QString::number(uint(option.state)),
                 QString::number(int(option.direction)), QString::number(option.palette.cacheKey()),
                 QString::number(ratio), extra);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(rect.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        Option atOrigin(option);
        atOrigin.rect = QRect(QPoint(0, 0), rect.size());
        QPainter onPicture(&picture);
        draw(atOrigin, &onPicture);
        onPicture.end();
        QPixmapCache::insert(key, picture);
    }
    painter->drawPixmap(rect.topLeft(), picture);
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
    if (element != CE_ProgressBarGroove) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawCached("progress-groove", *option, QString(), painter,
               [&](const QStyleOption& o, QPainter* p) {
                   QProxyStyle::drawControl(element, &o, p, widget);
               });
}

} // namespace kestavon
