#include "ControlLayout.h"

#include "BootGroup.h"
#include "DblClickLineEdit.h"
#include "MakroButtons.h"
#include "Twips.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kestavon::layout {

namespace {

// The fixed room a line edit leaves on either side of its text, inside its frame and its
// text margins (QLineEdit's own, not its style's).
constexpr int lineEditMargin = 2;

QWidget* makeControl(const Control& c, QWidget* parent) {
    const QString caption = QString::fromUtf8(c.caption);
    switch (c.kind) {
    case Kind::Frame:
        return new QGroupBox(caption, parent);
    case Kind::OptionButton:
        return new QRadioButton(caption, parent);
    case Kind::Label:
        return new QLabel(caption, parent);
    case Kind::TextField: {
        QLineEdit* edit = c.doubleClick ? new DblClickLineEdit(parent) : new QLineEdit(parent);
        edit->setText(caption);
        return edit;
    }
    case Kind::CheckBox:
        return new QCheckBox(caption, parent);
    case Kind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case Kind::Button: {
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        return button;
    }
    case Kind::StatusBar:
        break;
    }
    return nullptr;
}

// The room a control gives its text, in pixels, as its style lays the control out; -1 for a
// control whose text need not fit (a check box's "Check1" is cut by design, a path field
// scrolls).
int textRoom(const QWidget& w) {
    QStyle* style = w.style();
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        return l->contentsRect().width() - 2 * l->margin();
    }
    if (const auto* b = qobject_cast<const QRadioButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        return style->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
    }
    if (const auto* b = qobject_cast<const QPushButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        return style->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(&w)) {
        // The title starts at the frame's margin; the same margin stays free on its right.
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return g->width() - 2 * label.left();
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth =
            e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins margins = e->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * lineEditMargin;
    }
    return -1;
}

// The width `text` takes in `w`'s font: its advance, or where a glyph reaches past it, its
// ink; a "&" that marks the shortcut takes none.
int textWidth(const QWidget& w, const QString& text, bool mnemonic) {
    const QFontMetrics metrics = w.fontMetrics();
    if (mnemonic) {
        return metrics.size(Qt::TextShowMnemonic, text).width();
    }
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// The texts a control of the table shows in its life that must fit its place: its caption;
// for a bootstrap status field the text of every state of its port; for a macro button also
// its caption without a macro. Text fields but the status fields hold what the user typed or
// a path, and scroll.
QStringList textsToFit(const Control& c, const QWidget& w) {
    const QString name = QLatin1String(c.name);
    const auto index = [&name](const char* prefix) {
        return name.mid(static_cast<int>(std::strlen(prefix))).toInt();
    };
    switch (c.kind) {
    case Kind::Label:
        return {static_cast<const QLabel&>(w).text()};
    case Kind::Frame:
        return {static_cast<const QGroupBox&>(w).title()};
    case Kind::OptionButton:
        return {static_cast<const QAbstractButton&>(w).text()};
    case Kind::Button: {
        QStringList texts{static_cast<const QAbstractButton&>(w).text()};
        if (name.startsWith(QLatin1String("btn_Macro_"))) {
            texts << emptyMacroCaption(static_cast<int16_t>(index("btn_Macro_")));
        }
        return texts;
    }
    case Kind::TextField:
        if (name.startsWith(QLatin1String("boot_status_"))) {
            QStringList texts;
            for (int16_t state = bootIdle; state <= bootDone; ++state) {
                texts << bootStatusText(index("boot_status_") + 1, state);
            }
            return texts;
        }
        return {};
    case Kind::CheckBox:
    case Kind::ProgressBar:
    case Kind::StatusBar:
        break;
    }
    return {};
}

// Whether every text of the table's controls in `client` lies inside its control.
bool captionsFit(const QWidget& client) {
    for (const Control& c : controls) {
        const QWidget* w = client.findChild<QWidget*>(QLatin1String(c.name));
        if (w == nullptr) {
            continue;
        }
        const QStringList texts = textsToFit(c, *w);
        if (texts.isEmpty()) {
            continue;
        }
        const int room = textRoom(*w);
        for (const QString& text : texts) {
            if (textWidth(*w, text, c.kind == Kind::Frame) > room) {
                return false;
            }
        }
    }
    return true;
}

// The sizes tried, largest first. A semi-condensed cut (synthesised where the face has none)
// counts half a point smaller than an upright one: "Gesendete Zeile:" in DejaVu Sans fits at
// 7.75 points semi-condensed or at 7 upright, and the first is the easier to read.
constexpr double largestPoints = 8.0;
constexpr double smallestPoints = 7.0;
constexpr double pointStep = 0.25;
constexpr double condensedPoints = 0.5;

// `font` at the largest size that lets every caption of `client` fit, or nothing.
std::optional<QFont> fittingSize(QWidget* client, QFont font) {
    for (double points = largestPoints; points >= smallestPoints; points -= pointStep) {
        const std::pair<double, int> sizes[] = {{points, QFont::Unstretched},
                                                {points + condensedPoints, QFont::SemiCondensed}};
        for (const auto& [size, stretch] : sizes) {
            if (size > largestPoints) {
                continue;
            }
            font.setPointSizeF(size);
            font.setStretch(stretch);
            client->setFont(font);
            if (captionsFit(*client)) {
                return font;
            }
        }
    }
    return std::nullopt;
}

} // namespace

void buildControls(QWidget* client) {
    QWidget* frame = client;
    for (const Control& c : controls) {
        QWidget* control = makeControl(c, c.kind == Kind::OptionButton ? frame : client);
        if (control == nullptr) {
            continue;
        }
        control->setObjectName(QLatin1String(c.name));
        placeInTwips(control, c.place.left, c.place.top, c.place.width, c.place.height);
        if (c.kind == Kind::Frame) {
            frame = control;
        }
    }
}

QFont fittingFont(QWidget* client, const QStringList& families) {
    // Measured against the places of the table, not against labels an earlier font widened.
    for (const Control& c : controls) {
        if (QWidget* w = client->findChild<QWidget*>(QLatin1String(c.name))) {
            placeInTwips(w, c.place.left, c.place.top, c.place.width, c.place.height);
        }
    }
    // Each installed face of the list in turn, then the system's sans serif: a face whose
    // captions fit at no size gives way to the next (Wine's "MS Sans Serif" has the bitmap
    // sizes only, and at 8 points "COM 1 RUN " is wider than its field).
    QFont base = client->font();
    std::vector<QFont> faces;
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            faces.push_back(base);
            faces.back().setFamilies({family});
        }
    }
    QFont system = base;
    system.setFamilies({});
    system.setStyleHint(QFont::SansSerif);
    faces.push_back(system);
    std::optional<QFont> chosen;
    for (const QFont& face : faces) {
        chosen = fittingSize(client, face);
        if (chosen) {
            break;
        }
    }
    client->setFont(QFont());
    if (!chosen) {
        // Nothing fits (a face's metrics Qt does not know): the first face at its own size;
        // widenCutCaptions gives the labels what room there is.
        chosen = faces.front();
        chosen->setPointSizeF(largestPoints);
    }
    return *chosen;
}

void widenCutCaptions(QWidget* client) {
    // A caption wider than its place in every face tried takes the room it needs, up to the
    // control to its right. It never covers that control, which would then lose the clicks
    // meant for it.
    const QList<QWidget*> children = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* l = qobject_cast<QLabel*>(child);
        if (l == nullptr) {
            continue;
        }
        l->ensurePolished();
        const int needed = textWidth(*l, l->text(), false);
        if (needed <= l->width()) {
            continue;
        }
        int room = client->width() - l->x();
        const int middle = l->geometry().center().y();
        for (const QWidget* other : children) {
            if (qobject_cast<const QLabel*>(other) == nullptr && other->x() > l->x() &&
                other->geometry().top() <= middle && middle <= other->geometry().bottom()) {
                room = std::min(room, other->x() - l->x() - 1);
            }
        }
        l->resize(std::max(l->width(), std::min(needed, room)), l->height());
    }
}

} // namespace kestavon::layout
