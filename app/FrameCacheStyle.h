// The line sent and the progress bar are painted several times a second while an update
// runs. Fusion draws their frames antialiased, and those frames are most of what a paint of
// the two costs; at a slow rate, where few lines come between two paints, that is a share of
// the window's CPU worth sparing (bench_update prints a paint with and without the pictures
// and what they spare a line). This style draws the frames of the widgets it is set on from
// a picture made once per size, state and palette; what changes (the text, the bar's filled
// part) is still drawn each time. The result is the same to the pixel, up to 1/255 in a few
// edge pixels where the picture's edge is blended.
#pragma once

#include <QProxyStyle>
#include <initializer_list>

namespace kestavon {

class FrameCacheStyle : public QProxyStyle {
public:
    // Sets one instance, owned by their window, on `widgets`. Only over Fusion: other
    // styles may animate these frames, and a picture would stop the animation.
    static void applyTo(std::initializer_list<QWidget*> widgets);

    FrameCacheStyle(); // over a Fusion of its own

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

} // namespace kestavon
