// The thirteen persistent settings and the loader file beside them: defaults, round trip
// through an INI store, partial and bad stores, and the reading of the baud-rate flags.
#include "Settings.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using kestavon::parseCheckState;
using kestavon::parseStoredFlag;
using kestavon::Settings;

namespace {

// Checks how Settings travels to and from an INI file in a temporary folder, and how single stored
// texts become flags and check-box states. Tests put raw text in with store() or write a whole
// Settings with save(), then read it back with load(), which opens the file anew. Expected results
// start from firstRun() and change just the fields a case touches, so a stray change in another
// field also fails the comparison. The last tests call parseStoredFlag and parseCheckState
// directly, without a file.
class SettingsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Kestavon.ini"));

    // Gives every caller its own QSettings on the same path. Destroying it writes pending changes
    // out, which is why the tests that save do so in an inner block that ends before they load.
    std::unique_ptr<QSettings> openStore() {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    void store(const QString& key, const QString& value) {
        auto s = openStore();
        s->setValue(key, value);
        s->sync();
    }
    Settings load() { return Settings::load(*openStore()); }
};

// Spells the defaults out by hand instead of asking Settings::defaults(), so that the defaults
// themselves can be tested against it. A baudrate of 0 is the index of the selected flag,
// Baudrate0, not a rate.
Settings firstRun() {
    // The file fields start with a folder: the drive on Windows, else the home folder.
#ifdef Q_OS_WIN
    const QString folder = "C:\\";
#else
    const QString folder = QDir::homePath() + "/";
#endif
    Settings s;
    s.port = "1";
    s.timeout = "3";
    s.zekoNo = "1";
    s.parityNone = 0;
    s.baudrate = 0;
    s.firmwareFile = folder;
    s.updatePerRemote = 0;
    s.fileSystemFile = folder;
    s.makroFile = folder;
    s.ddcPath = folder;
    return s;
}

TEST_F(SettingsStore, FirstRunTakesTheDefaults) {
    EXPECT_EQ(load(), firstRun());
    EXPECT_EQ(Settings::defaults(), firstRun());
}

TEST_F(SettingsStore, SavedValuesComeBackUnchanged) {
    Settings s;
    s.port = "12";
    s.timeout = "abc"; // not validated here: it fails where it is used
    s.zekoNo = " 7";
    s.parityNone = 1;
    s.baudrate = 3;
    // Comma, quote, backslash, semicolon and a leading "@" all have a meaning in Qt's INI format,
    // so these paths come back whole only if they are escaped on writing and unescaped on reading.
    s.firmwareFile = "C:\\Programme\\Firmware, neu\\\"x\" ä.h86";
    s.updatePerRemote = 1;
    s.fileSystemFile = "";
    s.makroFile = "/home/tech/makros/test;1.ksm";
    s.ddcPath = "@C:\\DDC\\";
    {
        auto out = openStore();
        s.save(*out);
    }
    EXPECT_EQ(load(), s);

    // Flags and check boxes as the store holds them.
    auto in = openStore();
    EXPECT_EQ(in->value("FIRMWARE/Baudrate0").toString(), "False");
    EXPECT_EQ(in->value("FIRMWARE/Baudrate3").toString(), "True");
    EXPECT_EQ(in->value("SERIALCOMM/PARITYNONE").toString(), "1");
    EXPECT_EQ(in->value("FIRMWARE/UpdateperRemote").toString(), "1");
    EXPECT_EQ(in->value("FILESYSTEM/Filename").toString(), "");
}

TEST_F(SettingsStore, TheLoaderFileIsReadButNeverWritten) {
    EXPECT_EQ(load().secondaryLoader, "") << "none stored: the built-in loader";
    store("BOOTSTRAP/SecondaryLoader", "/daten/lader, neu.bin");
    Settings s = load();
    EXPECT_EQ(s.secondaryLoader, "/daten/lader, neu.bin");

    // The user names it in the file; the window's save must neither drop nor undo what the
    // file says meanwhile.
    store("BOOTSTRAP/SecondaryLoader", "/daten/anderer.bin");
    // The object now holds a third path that differs from the file's. If save() wrote this field,
    // alt.bin would replace anderer.bin; if it cleared the key, the load below would give an empty
    // text.
    s.secondaryLoader = "/daten/alt.bin";
    {
        auto out = openStore();
        s.save(*out);
    }
    EXPECT_EQ(load().secondaryLoader, "/daten/anderer.bin");

    // A store without it stays without it.
    QFile::remove(path);
    {
        auto out = openStore();
        s.save(*out);
    }
    EXPECT_FALSE(openStore()->contains("BOOTSTRAP/SecondaryLoader"));
}

// With no flag stored at all, Baudrate0 defaults to true and the index is 0. No selection
// therefore survives only because save() writes all four flags as False, which load() reads back
// as -1.
TEST_F(SettingsStore, NoBaudrateSelectedIsStoredAsFourFalseFlags) {
    Settings s = firstRun();
    s.baudrate = -1;
    {
        auto out = openStore();
        s.save(*out);
    }
    auto in = openStore();
    for (const char* key : {"Baudrate0", "Baudrate1", "Baudrate2", "Baudrate3"}) {
        EXPECT_EQ(in->value(QStringLiteral("FIRMWARE/") + key).toString(), "False") << key;
    }
    EXPECT_EQ(load().baudrate, -1);
}

TEST_F(SettingsStore, EachMissingKeyTakesItsOwnDefault) {
    store("SERIALCOMM/TIMEOUT", "10");
    store("FIRMWARE/Baudrate0", "False");
    store("FIRMWARE/Baudrate2", "True");
    // A key that is present but empty counts as stored: the field becomes empty and does not fall
    // back to the folder.
    store("MAKROS/Filename", "");

    Settings expected = firstRun();
    expected.timeout = "10";
    // Baudrate1 and Baudrate3 are missing and default to false, so the stored flag 2 is the one
    // that is true.
    expected.baudrate = 2;
    expected.makroFile = "";
    EXPECT_EQ(load(), expected);
}

TEST_F(SettingsStore, AValueThatDoesNotConvertTakesItsRowDefault) {
    struct Case {
        const char* key;
        const char* value;
        // Applies to the first-run settings what the stored value should change; an empty body
        // means the default stands.
        void (*expect)(Settings&);
    };
    const Case cases[] = {
        {"SERIALCOMM/PARITYNONE", "x", [](Settings&) {}},
        {"SERIALCOMM/PARITYNONE", "2", [](Settings&) {}}, // no state of a check box
        {"SERIALCOMM/PARITYNONE", "", [](Settings&) {}},
        {"SERIALCOMM/PARITYNONE", "1.5", [](Settings&) {}}, // no whole number
        {"FIRMWARE/UpdateperRemote", "ja", [](Settings&) {}},
        {"FIRMWARE/Baudrate0", "vielleicht", [](Settings&) {}}, // default true keeps 9600
        {"FIRMWARE/Baudrate1", "", [](Settings&) {}},           // default false
        {"FIRMWARE/Baudrate3", "yes", [](Settings&) {}},
        // Text fields take any text.
        {"SERIALCOMM/PORT", "COM1", [](Settings& s) { s.port = "COM1"; }},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty store, so a key left by the case before cannot affect the
        // comparison of all fields.
        QFile::remove(path);
        store(c.key, c.value);
        Settings expected = firstRun();
        c.expect(expected);
        EXPECT_EQ(load(), expected) << c.key << "=" << c.value;
    }
}

TEST_F(SettingsStore, CheckBoxesReadTheirWholeNumber) {
    store("SERIALCOMM/PARITYNONE", "1");
    store("FIRMWARE/UpdateperRemote", " 1 ");
    EXPECT_EQ(load().parityNone, 1);
    EXPECT_EQ(load().updatePerRemote, 1);
}

// The flags are separate keys, so several can be true at once, and the highest index decides. In
// the third case "true", "1" and "-1" all count as true, at 0, 2 and 3, which gives 3.
TEST_F(SettingsStore, TheLastTrueBaudrateFlagWins) {
    struct Case {
        const char* flags[4];
        int selected;
    };
    const Case cases[] = {
        {{"True", "True", "False", "False"}, 1},
        {{"False", "False", "False", "False"}, -1},
        {{"true", "FALSE", "1", "-1"}, 3},
        {{"0", "0", "TRUE", "0"}, 2},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            // All four flags are overwritten in every round, so nothing carries over and the file
            // need not be removed.
            store(QStringLiteral("FIRMWARE/Baudrate%1").arg(i), c.flags[i]);
        }
        EXPECT_EQ(load().baudrate, c.selected)
            << c.flags[0] << "," << c.flags[1] << "," << c.flags[2] << "," << c.flags[3];
    }
}

TEST(StoredFlag, ReadsWordsInAnyCaseAndDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {"True", true},        {"TRUE", true},        {"tRuE", true},
        {" True ", true},      {"False", false},      {"false", false},
        {"FALSE", false},      {"0", false},          {"-1", true},
        {"1", true},           {"2", true},           {"0.0", false},
        {"0.5", true},         {"-0", false},         {"", std::nullopt},
        {"yes", std::nullopt}, {"1e3", std::nullopt}, {"Truex", std::nullopt},
        {"nan", std::nullopt},
    };
    // 400 digits exceed the largest double, about 1.8e308, and a 1 behind 400 zeros is below the
    // smallest. Converted to double, the tiny one would become 0 and read as false, so the result
    // has to depend on whether a nonzero digit occurs.
    const QString huge(400, u'8');
    const QString tiny = QStringLiteral("0.") + QString(400, u'0') + u'1';
    for (const Case& c : cases) {
        EXPECT_EQ(parseStoredFlag(c.text), c.flag) << '"' << c.text << '"';
    }
    // Beyond a double: not 0 however large or small.
    EXPECT_EQ(parseStoredFlag(huge), true);
    EXPECT_EQ(parseStoredFlag(tiny), true);
    EXPECT_EQ(parseStoredFlag(QStringLiteral("-") + QString(400, u'0')), false);
    // No number: a digit of another script, a NUL and what follows it.
    EXPECT_EQ(parseStoredFlag(QString::fromUtf8("\u0661")), std::nullopt);
    // The length is passed because fromUtf8 would otherwise stop at the NUL and deliver a plain
    // "1", which is a valid flag.
    EXPECT_EQ(parseStoredFlag(QString::fromUtf8("1\0x", 3)), std::nullopt);
}

TEST(StoredCheckState, OnlyZeroAndOneAreStates) {
    EXPECT_EQ(parseCheckState("0"), 0);
    EXPECT_EQ(parseCheckState("1"), 1);
    EXPECT_EQ(parseCheckState(" 1"), 1);
    // Stricter than the stored flags: "2", "-1", "True" and "1.0" are refused here although
    // parseStoredFlag reads words, or numbers such as "2" and "0.5".
    for (const char* bad : {"", "2", "-1", "True", "1.0", "0x1", "one"}) {
        EXPECT_EQ(parseCheckState(bad), std::nullopt) << '"' << bad << '"';
    }
    EXPECT_EQ(parseCheckState(QString::fromUtf8("1\0x", 3)), std::nullopt) << "cut at the NUL";
    EXPECT_EQ(parseCheckState(QString::fromUtf8("\u0661")), std::nullopt);
}

TEST_F(SettingsStore, ANulInAStoredStateOrFlagMakesItNoNumber) {
    // An array rather than a pointer, so that sizeof covers the text behind the embedded NULs; the
    // 1 taken off is the terminator.
    const char content[] = "[SERIALCOMM]\nPARITYNONE=1\0x\n[FIRMWARE]\nBaudrate0=False\n"
                           "Baudrate2=1\0\n";
    kestavon::test::writeFile(path, QByteArray(content, sizeof content - 1));
    Settings expected = firstRun();
    // PARITYNONE falls back to its default 0. Baudrate0 is stored as False and the unreadable
    // Baudrate2 falls back to false, so no flag is true. Reading up to the NUL would have given
    // parity 1 and index 2 instead.
    expected.baudrate = -1;
    EXPECT_EQ(load(), expected);
}

} // namespace
