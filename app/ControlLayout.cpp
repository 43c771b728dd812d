#include "ControlLayout.h"

#include "DblClickLineEdit.h"
#include "Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace kestavon::layout {

namespace {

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
    widenCutCaptions(client);
}

void widenCutCaptions(QWidget* client) {
    // A caption wider in the system's font than its place (Windows' is wider than the font the
    // places were made for) takes the room it needs, up to the control to its right:
    // "Gesendete Zeile:" lost its colon there. It never covers that control, which would then
    // lose the clicks meant for it.
    const QList<QWidget*> children = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* l = qobject_cast<QLabel*>(child);
        if (l == nullptr) {
            continue;
        }
        l->ensurePolished();
        const int needed = l->fontMetrics().horizontalAdvance(l->text()) + 1;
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
