// Starts Kestavon: the settings store, the main port, the main window.
#include "Clock.h"
#include "PortMap.h"
#include "QtSerialPort.h"
#include "frmKestavon.h"

#include <QApplication>
#include <QSettings>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestavon"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestavon"));

    // The per-user store of the platform: Kestavon/Kestavon.conf under $XDG_CONFIG_HOME or
    // ~/.config on Linux, the registry on Windows.
    QSettings store;
    kestavon::SystemClock clock;
    // The port map is read afresh whenever the port opens: a COM port mapped in the
    // settings file while the program runs counts from the next operation on.
    auto serialcomm = std::make_unique<kestavon::QtSerialPort>(kestavon::PortMap::reader(store));
    kestavon::frmKestavon window(store, clock, std::move(serialcomm));
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
