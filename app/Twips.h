// Window geometry is given in twips (1440 to the inch, 15 to a pixel at 96 dots per inch):
// turned into pixels at the logical resolution of the widget's screen.
#pragma once

#include <QWidget>
#include <cmath>

namespace kestavon {

constexpr int twipsPerInch = 1440;

inline int twipsToPixelsX(const QWidget& widget, int twips) {
    return static_cast<int>(
        std::lround(static_cast<double>(twips) * widget.logicalDpiX() / twipsPerInch));
}

inline int twipsToPixelsY(const QWidget& widget, int twips) {
    return static_cast<int>(
        std::lround(static_cast<double>(twips) * widget.logicalDpiY() / twipsPerInch));
}

// Puts `widget` at its place and size, given in twips.
inline void placeInTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsToPixelsX(*widget, left), twipsToPixelsY(*widget, top),
                        twipsToPixelsX(*widget, width), twipsToPixelsY(*widget, height));
}

} // namespace kestavon
