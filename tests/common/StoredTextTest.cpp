// Texts read from a settings file that a user may have edited by hand.
#include "StoredText.h"

#include "FileName.h"
#include "TestFiles.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

TEST(StoredText, AHandWrittenCommaKeepsTheWholeText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    test::writeFile(path, "[BOOTSTRAP]\n"
                          "SecondaryLoader=/daten/lader,neu.bin\n"
                          "Quoted=\"/daten/a,b.bin\"\n"
                          "Plain=/daten/lader.bin\n"
                          "Empty=\n");
    const QSettings store(path, QSettings::IniFormat);
    const struct {
        const char* key;
        const char* text;
    } rows[] = {
        {"BOOTSTRAP/SecondaryLoader", "/daten/lader,neu.bin"}, // QSettings reads a list here
        {"BOOTSTRAP/Quoted", "/daten/a,b.bin"},
        {"BOOTSTRAP/Plain", "/daten/lader.bin"},
        {"BOOTSTRAP/Empty", ""},
        {"BOOTSTRAP/Missing", "fallback"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(storedText(store, row.key, QStringLiteral("fallback")), row.text) << row.key;
    }
}

// A file name that is no UTF-8 is stored as its bytes; as text, the file would hold U+FFFD.
TEST(StoredText, ANameThatIsNoUtf8IsStoredAsItsBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    const QString name = fileNameFromBytes("/daten/b\xe4r, neu.bin");
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue("BOOTSTRAP/SecondaryLoader", storableText(name));
        store.setValue("BOOTSTRAP/Plain", storableText("/daten/b\u00e4r.bin"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
#ifdef Q_OS_WIN
    // Windows' line ends, and its QSettings keeps the keys in the order they were set.
    EXPECT_EQ(file.readAll(), "[BOOTSTRAP]\r\n"
                              "SecondaryLoader=\"@ByteArray(/daten/b\\xe4r, neu.bin)\"\r\n"
                              "Plain=/daten/b\xc3\xa4r.bin\r\n");
#else
    EXPECT_EQ(file.readAll(), "[BOOTSTRAP]\n"
                              "Plain=/daten/b\xc3\xa4r.bin\n"
                              "SecondaryLoader=\"@ByteArray(/daten/b\\xe4r, neu.bin)\"\n");
#endif
    const QSettings store(path, QSettings::IniFormat);
    EXPECT_EQ(fileNameBytes(storedText(store, "BOOTSTRAP/SecondaryLoader")),
              "/daten/b\xe4r, neu.bin");
    EXPECT_EQ(storedText(store, "BOOTSTRAP/Plain"), "/daten/b\u00e4r.bin");
}
