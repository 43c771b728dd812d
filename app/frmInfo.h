// The Info dialog of the Help menu: the logo, the program and its version, the date, the
// maker. Modal over the main window, of fixed size, centred on the screen whenever it becomes
// the active window (also after the user has moved it); "&Ok" closes it.
#pragma once

#include <QDialog>

namespace kestavon {

class frmInfo : public QDialog {
    Q_OBJECT

public:
    explicit frmInfo(QWidget* parent = nullptr);

    static const QString programLine; // "Kestavon  Version 1.05.0"
    static const QString dateLine;    // "24. März 2005"
    static const QString makerLine;   // the maker's company name
    static const QString makerInitials;

protected:
    bool event(QEvent* event) override;

private:
    void centreOnScreen();
};

} // namespace kestavon
