// Starts Kestavon: the settings store, the main port, the main window.
#include "Clock.h"
#include "FrontEnd.h"
#include "SettingsFileWatch.h"
#include "frmKestavon.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Answered before the window system is asked for a display, so they work without one.
const char* const helpText =
    "Aufruf: kestavon [--help] [--version]\n"
    "Kestavon: Serviceprogramm für ZEKO-Display-Controller-Platinen an RS-232.\n"
    "\n"
    "Optionen:\n"
    "  -h, --help     Diese Hilfe anzeigen.\n"
    "  -v, --version  Versionsnummer anzeigen.\n"
    "\n"
#ifdef Q_OS_WIN
    "Das Fenster liest seine Einstellungen aus der Registrierung\n"
    "(HKEY_CURRENT_USER\\Software\\Kestavon\\Kestavon) und schreibt sie beim Schließen\n"
    "zurück. Dieselben Aufgaben ohne Fenster: kestavon-cli.\n";
#else
    "Das Fenster liest seine Einstellungen aus Kestavon/Kestavon.conf unter $XDG_CONFIG_HOME\n"
    "oder ~/.config und schreibt sie beim Schließen zurück. Der Abschnitt [PORTS] ordnet\n"
    "einem COM-Port ein Gerät zu (COM1=/dev/ttyUSB0). Dieselben Aufgaben ohne Fenster:\n"
    "kestavon-cli(1).\n";
#endif

// A window program on Windows has no console of its own: what it prints goes to the console
// it was started from, if any.
void useStartingConsole() {
#ifdef Q_OS_WIN
    // Only where the output goes nowhere yet: a redirection ("> help.txt") stays.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            useStartingConsole();
            std::fputs(helpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            useStartingConsole();
            std::printf("kestavon %s\n", KESTAVON_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // Qt takes its own options (-platform, -style, ...) out of argv: an option left is a
    // typo. Other arguments (a file dropped on the program) are passed over.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            useStartingConsole();
            std::fprintf(stderr,
                         "kestavon: unbekannte Option \"%s\". kestavon --help zeigt, was es "
                         "gibt.\n",
                         argv[i]);
            return 2;
        }
    }
    kestavon::setStoreIdentity();
    kestavon::installGermanQtTexts();
    const kestavon::SettingsStore opened = kestavon::openSettingsStore();
    QSettings& store = *opened.store;
    kestavon::SystemClock clock;
    // The port map is read afresh when the port opens after the settings file changed: a COM
    // port mapped there while the program runs counts from the next operation on. A file
    // that was not read is not watched: the run goes on with the defaults.
    std::unique_ptr<kestavon::SettingsFileWatch> settingsFile;
    kestavon::PortMap::ChangeCount changes;
    if (opened.refusal.isEmpty()) {
        settingsFile = std::make_unique<kestavon::SettingsFileWatch>(store.fileName());
        changes = settingsFile->count();
    }
    // The main port and the bootstrap's ports from one factory: every one reads the port map
    // afresh after a change the watch has seen.
    const kestavon::PortFactory ports =
        kestavon::devicePorts(kestavon::PortMap::reader(store, changes));
    kestavon::frmKestavon window(store, clock, ports(), nullptr, ports);
    window.settingsFileRefused(opened.refusal);
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
