#include "FrontEnd.h"

#include "DeviceSerialPort.h"
#include "FileAccess.h"
#include "FileName.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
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
    return &Settings::port;
}

int Settings::*checkMember(CheckBox box) {
    return box == CheckBox::SerialComm_ParityNone ? &Settings::parityNone
                                                  : &Settings::updatePerRemote;
}
} // namespace

void installGermanQtTexts() {
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
}

void setStoreIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Kestavon"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestavon"));
}

std::unique_ptr<QSettings> openSettingsStore(const QString& iniFile) {
    if (iniFile.isEmpty()) {
        return std::make_unique<QSettings>();
    }
    if (!isPlainFileName(iniFile)) {
        return std::make_unique<CopiedStore>(iniFile);
    }
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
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

std::unique_ptr<SerialPort> makeMainPort(PortMap map) {
    return std::make_unique<DeviceSerialPort>(std::move(map));
}

std::unique_ptr<SerialPort> makeMainPort(std::function<PortMap()> loadMap) {
    return std::make_unique<DeviceSerialPort>(std::move(loadMap));
}

} // namespace kestavon
