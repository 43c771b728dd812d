// The settings file on any content, read as the program reads it at start-up: the window's
// thirteen settings, the port map, and every value through the stored text reader; each
// line's value to the flag and check-box readers too. Nothing but the program's own failure
// leaves the reading; a check box is 0 or 1, the baud-rate option -1 to 3, a mapped COM port
// a number from 1 with a device; what was read, stored in a new file and read again, comes
// back the same. A check-box state reads as the same flag, and a number flag is true exactly
// when the number is not 0.
#include "FuzzCheck.h"
#include "KestavonError.h"
#include "PortMap.h"
#include "Settings.h"
#include "StoredText.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kestavon;

namespace {
constexpr int linesMax = 64;
constexpr int keysMax = 64;

const QString& inputFile() {
    static const QString path = fuzz::scratchPath(QStringLiteral("Kestavon.ini"));
    return path;
}

const QString& savedFile() {
    static const QString path = fuzz::scratchPath(QStringLiteral("saved.ini"));
    return path;
}

// QSettings takes a file up afresh only when its size or time differs from when it read it
// last: each file here gets a time of its own, so no input is read as the one before it.
void stampAnew(const QString& path) {
    static time_t seconds = 1'000'000'000;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ++seconds;
    FUZZ_CHECK(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// A key as the store looks it up: "SERIALCOMM//PORT/" in the file is found as
// "SERIALCOMM/PORT", and listed as it stands.
QString normalKey(const QString& key) {
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// The keys the settings and the port map store themselves.
bool ownKey(const QString& key) {
    static const QStringList own{
        QStringLiteral("SERIALCOMM/PORT"),     QStringLiteral("SERIALCOMM/TIMEOUT"),
        QStringLiteral("SERIALCOMM/ZEKONO"),   QStringLiteral("SERIALCOMM/PARITYNONE"),
        QStringLiteral("FIRMWARE/Baudrate0"),  QStringLiteral("FIRMWARE/Baudrate1"),
        QStringLiteral("FIRMWARE/Baudrate2"),  QStringLiteral("FIRMWARE/Baudrate3"),
        QStringLiteral("FIRMWARE/Filename"),   QStringLiteral("FIRMWARE/UpdateperRemote"),
        QStringLiteral("FILESYSTEM/Filename"), QStringLiteral("MAKROS/Filename"),
        QStringLiteral("DVILVDS/Pathname")};
    return own.contains(key) || key.startsWith(QStringLiteral("PORTS/"));
}

// A text the file can hold: the INI writer writes UTF-8, which has no half of a surrogate
// pair (the reader makes one of an escape "\xd800"); and Qt's INI reader drops a byte-order
// mark (U+FEFF) at the start of a value, quoted or not, which its writer writes as it stands.
bool storable(const QString& text) {
    return QStringView(text).isValidUtf16() && !text.startsWith(QChar(0xFEFF));
}

bool storable(const Settings& s) {
    for (const QString* text : {&s.port, &s.timeout, &s.zekoNo, &s.firmwareFile, &s.fileSystemFile,
                                &s.makroFile, &s.ddcPath}) {
        if (!storable(*text)) {
            return false;
        }
    }
    return true;
}

void checkFlagReaders(const QString& text) {
    const std::optional<bool> flag = parseStoredFlag(text);
    const std::optional<int> state = parseCheckState(text);
    if (state) {
        FUZZ_CHECK(*state == 0 || *state == 1);
        FUZZ_CHECK(flag == (*state == 1));
    }
    if (flag) {
        const QString word = text.trimmed();
        if (word.compare(QLatin1String(*flag ? "true" : "false"), Qt::CaseInsensitive) != 0) {
            // A decimal number: 0 exactly when every digit is (whatever a double makes of it).
            bool ok = false;
            word.toDouble(&ok);
            FUZZ_CHECK(ok || word.size() > 300);
            const bool zero = std::all_of(word.begin(), word.end(),
                                          [](QChar c) { return !c.isDigit() || c == u'0'; });
            FUZZ_CHECK(zero != *flag);
        }
    }
    const QString padded = QStringLiteral(" \t") + text + QStringLiteral(" ");
    FUZZ_CHECK(parseStoredFlag(padded) == flag);
    FUZZ_CHECK(parseCheckState(padded) == state);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content = fuzz::bytes(data, size);
    fuzz::writeScratchFile(inputFile(), content);
    stampAnew(inputFile());

    const QStringList lines = QString::fromUtf8(content).split(u'\n');
    for (qsizetype i = 0; i < lines.size() && i < linesMax; ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        checkFlagReaders(equals < 0 ? lines[i] : lines[i].mid(equals + 1));
    }

    Settings settings;
    PortMap map;
    QStringList keys;
    QStringList texts;
    try {
        QSettings store(inputFile(), QSettings::IniFormat);
        settings = Settings::load(store);
        map = PortMap::load(store);
        for (const QString& key : store.allKeys().mid(0, keysMax)) {
            if (!normalKey(key).isEmpty()) { // "/=x": no key to look up
                keys.append(normalKey(key));
                texts.append(storedText(store, keys.back()));
            }
        }
    } catch (const KestavonError&) {
        return 0; // the program's own failure: a correct answer
    }
    FUZZ_CHECK(settings.parityNone == 0 || settings.parityNone == 1);
    FUZZ_CHECK(settings.updatePerRemote == 0 || settings.updatePerRemote == 1);
    FUZZ_CHECK(settings.baudrate >= -1 && settings.baudrate <= 3);
    bool mapStorable = true;
    for (const auto& [com, device] : map.entries()) {
        FUZZ_CHECK(com >= 1);
        FUZZ_CHECK(!device.isEmpty());
        FUZZ_CHECK(map.devicePath(com) == device);
        mapStorable = mapStorable && storable(device);
    }

    // Stored in a new file and read again.
    ::unlink(QFile::encodeName(savedFile()).constData());
    {
        QSettings saved(savedFile(), QSettings::IniFormat);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (!ownKey(keys[i])) {
                saved.setValue(keys[i], texts[i]);
            }
        }
        settings.save(saved);
        for (const auto& [com, device] : map.entries()) {
            saved.setValue(QStringLiteral("PORTS/COM%1").arg(com), device);
        }
        saved.sync();
        FUZZ_CHECK(saved.status() == QSettings::NoError);
    }
    stampAnew(savedFile());
    QSettings again(savedFile(), QSettings::IniFormat);
    FUZZ_CHECK(again.status() == QSettings::NoError);
    if (storable(settings)) {
        FUZZ_CHECK(Settings::load(again) == settings);
    }
    if (mapStorable) {
        FUZZ_CHECK(PortMap::load(again).entries() == map.entries());
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!ownKey(keys[i]) && storable(keys[i]) && storable(texts[i])) {
            FUZZ_CHECK(storedText(again, keys[i]) == texts[i]);
        }
    }
    return 0;
}
