/*
 * Builds a small fixed-size dialog in its constructor, with positions given in twips and turned
 * into pixels by placeInTwips. After that the only behaviour is in event(), which recentres the
 * dialog on each window activation, and in the button, whose click ends the dialog through
 * accept().
 */
#include "frmInfo.h"

#include "Twips.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace kestavon {

namespace {
constexpr int clientWidthTwips = 3195;
constexpr int clientHeightTwips = 3000;
constexpr int logoBorderWidth = 3;
constexpr qreal logoPointSize = 27.75;
} // namespace

// The macro is joined to the text by literal concatenation, so it must expand to a string literal.
const QString frmInfo::programLine = QStringLiteral("Kestavon  Version " KESTAVON_VERSION);
const QString frmInfo::dateLine = QStringLiteral("24. März 2005");
const QString frmInfo::makerLine = QStringLiteral("Kestavon");
const QString frmInfo::makerInitials = QStringLiteral("KV");

frmInfo::frmInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // A dialog is a window of its own and does not inherit its parent's font and palette, so both
    // are copied.
    if (parent != nullptr) {
        // Font and colours as in the main window.
        setFont(parent->font());
        setPalette(parent->palette());
    }
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    // At 96 dots per inch this gives 3195 * 96 / 1440 = 213 by 200 pixels.
    setFixedSize(twipsToPixelsX(*this, clientWidthTwips), twipsToPixelsY(*this, clientHeightTwips));

    auto* Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    // The selector matches the object name set above; renaming one without the other loses the
    // yellow box.
    Shape1->setStyleSheet(
        QStringLiteral("#Shape1 { background: yellow; border: %1px solid black; }")
            .arg(logoBorderWidth));
    placeInTwips(Shape1, 1080, 120, 975, 855);

    // Created after Shape1 as its sibling, so it is stacked above it.
    auto* Label4 = new QLabel(makerInitials, this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    QFont logoFont;
    // The logo's narrow face, or the nearest narrow one that is installed.
    logoFont.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                          QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Arial")});
    logoFont.setPointSizeF(logoPointSize);
    Label4->setFont(logoFont);
    QPalette logoPalette = Label4->palette();
    logoPalette.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(logoPalette);
    Label4->setAutoFillBackground(false); // transparent on the logo frame
    placeInTwips(Label4, 1080, 240, 975, 615);

    auto centred = [this](const char* name, const QString& text, int top) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        placeInTwips(label, 240, top, 2655, 255);
    };
    centred("Label1", programLine, 1200);
    centred("Label3", dateLine, 1560);
    centred("Label2", makerLine, 1920);

    auto* btn_Ok = new QPushButton(QStringLiteral("&Ok"), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setDefault(true);
    placeInTwips(btn_Ok, 720, 2400, 1695, 375);
    connect(btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool frmInfo::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        centreOnScreen();
    }
    // The base class still has to handle the activation.
    return QDialog::event(e);
}

void frmInfo::centreOnScreen() {
    QScreen* screen = this->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    // move() places the window including its frame, hence the frame's size. For a 1920 pixel wide
    // screen starting at x = 1920 and a 219 pixel wide frame, x is 1920 + 960 - 109 = 2771.
    move(area.x() + area.width() / 2 - outer.width() / 2,
         area.y() + area.height() / 2 - outer.height() / 2);
}

} // namespace kestavon
