#include "FrontEnd.h"

#include "DeviceSerialPort.h"
#include "FileAccess.h"
#include "FileName.h"
#include "ShownText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace kestavon {

namespace {
// QSettings reads a file by a name Qt can give: one that is no UTF-8 ("b\xE4r.ini") is read
// through a private copy. What is written goes to the copy; only the command line names a
// file, and it writes nothing back.
struct StoreCopy {
    explicit StoreCopy(const QString& iniFile)
        : copy(openCheckedFile(iniFile, [](QIODevice&) {})) {}
    std::unique_ptr<QFile> copy;
};

class CopiedStore : private StoreCopy, public QSettings {
public:
    explicit CopiedStore(const QString& iniFile)
        : StoreCopy(iniFile), QSettings(copy->fileName(), QSettings::IniFormat) {}
};

QString Settings::*textMember(Field field) {
    switch (field) {
    case Field::SerialComm_Port:
        return &Settings::port;
    case Field::SerialComm_Timeout:
        return &Settings::timeout;
    case Field::SerialComm_ZEKONo:
        return &Settings::zekoNo;
    case Field::Firmware_Update_FileName:
        return &Settings::firmwareFile;
    case Field::FileSystem_Filename:
        return &Settings::fileSystemFile;
    case Field::Makro_Filename:
        return &Settings::makroFile;
    case Field::DDCFiles_Pathname:
        return &Settings::ddcPath;
    }
    // Reached only by a value outside the cases above; it then reads or writes the port.
    return &Settings::port;
}

// Any box other than SerialComm_ParityNone ends at updatePerRemote, so a new box needs its own
// case here.
int Settings::*checkMember(CheckBox box) {
    return box == CheckBox::SerialComm_ParityNone ? &Settings::parityNone
                                                  : &Settings::updatePerRemote;
}
} // namespace

void installGermanQtTexts() {
    // Static because installTranslator() does not take ownership, and the translator has to
    // outlive this call.
    static QTranslator qtTexts;
    // Looks for qtbase_de in Qt's translations directory; if loading fails, Qt's texts stay as
    // they are.
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
}

void setStoreIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Kestavon"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestavon"));
}

QString userSettingsFile() {
#ifdef Q_OS_WIN
    return {};
#else
    // Where the settings store of Qt puts the file of an organisation and application (a
    // relative XDG_CONFIG_HOME from the working folder, as there).
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
                     QCoreApplication::applicationName() + QStringLiteral(".conf"))
        .absoluteFilePath();
#endif
}

QString notASettingsFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) {
        return {};
    }
    return info.isDir() ? QStringLiteral("ist ein Ordner, keine Datei")
                        : QStringLiteral("ist keine gewöhnliche Datei, sondern ein Gerät, eine "
                                         "Pipe oder ein Socket");
}

SettingsStore openSettingsStore(const QString& iniFile) {
    const QString path = iniFile.isEmpty() ? userSettingsFile() : iniFile;
    if (path.isEmpty()) {
        return {std::make_unique<QSettings>(), {}}; // the registry
    }
    // The file alone: Qt's default store would read files beside it too (Kestavon.conf of
    // the organisation, the system-wide ones under /etc/xdg), none of them checked.
    const QString why = notASettingsFile(path);
    if (!why.isEmpty()) {
        return {std::make_unique<QSettings>(QString(), QSettings::IniFormat),
                QStringLiteral("Die Einstellungsdatei \"%1\" %2. Sie wird nicht gelesen; es "
                               "gelten die Vorgaben.")
                    .arg(shownName(path), why)};
    }
    if (!isPlainFileName(path)) {
        return {std::make_unique<CopiedStore>(path), {}};
    }
    return {std::make_unique<QSettings>(path, QSettings::IniFormat), {}};
}

QString settingsField(const Settings& settings, Field field) {
    return settings.*textMember(field);
}

void setSettingsField(Settings& settings, Field field, const QString& text) {
    settings.*textMember(field) = text;
}

int settingsCheck(const Settings& settings, CheckBox box) {
    return settings.*checkMember(box);
}

void setSettingsCheck(Settings& settings, CheckBox box, int state) {
    settings.*checkMember(box) = state;
}

PortFactory devicePorts(PortMap map) {
    return [map = std::move(map)]() -> std::unique_ptr<SerialPort> {
        return std::make_unique<DeviceSerialPort>(map);
    };
}

PortFactory devicePorts(std::function<PortMap()> loadMap) {
    return [loadMap = std::move(loadMap)]() -> std::unique_ptr<SerialPort> {
        return std::make_unique<DeviceSerialPort>(loadMap);
    };
}

} // namespace kestavon
