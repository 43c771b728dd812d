// A one-line text field that reports a double click, for the fields that start a command
// when double-clicked (device number query, file choice).
#pragma once

#include <QLineEdit>

namespace kestavon {

class DblClickLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLineEdit::mouseDoubleClickEvent(event);
        emit doubleClicked();
    }
};

} // namespace kestavon
