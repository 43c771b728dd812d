// The store both front ends read: the per-user file under $XDG_CONFIG_HOME, where a file that
// is no regular file (a FIFO would make the read wait for ever) is never opened.
#include "Fifo.h"
#include "FrontEnd.h"
#include "PortMap.h"
#include "Settings.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {

// Points Qt's per-user settings at a temporary folder, so the tests decide what openSettingsStore
// finds there. SetUp redirects XDG_CONFIG_HOME, sets the store identity and creates the folder
// before a test puts a file, a FIFO or a directory at file(). The tests then check the refusal
// text and load Settings and PortMap through the store handed back. TearDown restores the
// variable, which the whole process shares.
class UserSettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        setStoreIdentity();
        ASSERT_TRUE(QDir(dir.path()).mkpath("Kestavon"));
    }
    void TearDown() override {
        if (before.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", before);
        }
    }

    QString file() const { return dir.filePath("Kestavon/Kestavon.conf"); }

    // Read while the fixture is constructed, so before SetUp overwrites the variable. A null array
    // means it was not set, and TearDown then unsets it instead of leaving an empty value.
    QByteArray before = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
};

// On Windows the store is the registry.
#ifndef _WIN32
TEST_F(UserSettingsStore, IsTheFileWhereTheWindowKeptItsSettings) {
    test::writeFile(file(), "[SERIALCOMM]\nPORT=4\n[PORTS]\nCOM4=/dev/ttyUSB3\n");
    const SettingsStore opened = openSettingsStore();
    EXPECT_TRUE(opened.refusal.isEmpty()) << opened.refusal.toStdString();
    EXPECT_EQ(opened.store->fileName(), file());
    EXPECT_EQ(QSettings().fileName(), file()) << "Qt's own per-user store";
    EXPECT_EQ(Settings::load(*opened.store).port, "4");
    EXPECT_EQ(PortMap::load(*opened.store).devicePath(4), "/dev/ttyUSB3");
}

TEST_F(UserSettingsStore, AFileThatIsNoRegularFileIsNotReadAndTheDefaultsHold) {
    {
        const test::Fifo fifo(file());
        const SettingsStore opened = openSettingsStore();
        EXPECT_EQ(opened.refusal, "Die Einstellungsdatei \"" + file() +
                                      "\" ist keine gewöhnliche Datei, sondern ein Gerät, eine "
                                      "Pipe oder ein Socket. Sie wird nicht gelesen; es gelten "
                                      "die Vorgaben.");
        // A refusal still comes with a usable store: it is dereferenced here and yields the
        // defaults.
        EXPECT_EQ(Settings::load(*opened.store), Settings::defaults());
        EXPECT_EQ(PortMap::load(*opened.store).devicePath(1), PortMap().devicePath(1));
        EXPECT_TRUE(fifo.standsAsItWas());
        // The name must be free again, or the mkdir below would fail.
        ASSERT_TRUE(QFile::remove(file()));
    }
    ASSERT_TRUE(QDir().mkdir(file()));
    EXPECT_EQ(
        openSettingsStore().refusal,
        "Die Einstellungsdatei \"" + file() +
            "\" ist ein Ordner, keine Datei. Sie wird nicht gelesen; es gelten die Vorgaben.");
    ASSERT_TRUE(QDir().rmdir(file()));
    EXPECT_TRUE(openSettingsStore().refusal.isEmpty()) << "a file not there yet is a first run";
}
#endif

} // namespace
