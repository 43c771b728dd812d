// Why a port did not open, told in German: the common causes in words of their own.
#include "PortOpenError.h"

#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {
const QString port = QStringLiteral("COM3 (/dev/ttyUSB0)");

// Changes a default PortProbe, so that a case names just the fields that differ. The parameter is
// a plain function pointer, to which a lambda without captures converts.
PortProbe probeWith(void (*change)(PortProbe&)) {
    PortProbe p;
    change(p);
    return p;
}
} // namespace

TEST(PortOpenError, TheCommonCausesHaveWordsOfTheirOwn) {
    struct Case {
        const char* name;
        PortProbe probe;
        OpenFailure failure;
        QString text;
    };
    // The last two cases share the default probe and differ in the failure alone: refused reads as
    // in use, other falls back on the system's text. "no permission" is refused as well, but there
    // mayOpen is false, and the probe's group goes into the advice.
    const Case cases[] = {
        {"missing", probeWith([](PortProbe& p) { p.exists = false; }), OpenFailure::missing,
         "Die Schnittstelle " + port + " gibt es nicht."},
        {"a folder", probeWith([](PortProbe& p) { p.isFolder = true, p.isDevice = false; }),
         OpenFailure::other,
         "Die Schnittstelle " + port + " ist keine serielle Schnittstelle, sondern ein Ordner."},
        {"a device that is no terminal", probeWith([](PortProbe& p) { p.isTerminal = false; }),
         OpenFailure::other, "Die Schnittstelle " + port + " ist keine serielle Schnittstelle."},
        {"no permission",
         probeWith([](PortProbe& p) { p.mayOpen = false, p.group = QStringLiteral("dialout"); }),
         OpenFailure::refused,
         "Die Schnittstelle " + port +
             " darf nicht geöffnet werden: keine Berechtigung. Das Gerät gehört der Gruppe "
             "\"dialout\": nehmen Sie Ihren Benutzer in diese Gruppe auf, und melden Sie sich "
             "danach neu an."},
        {"in use", PortProbe{}, OpenFailure::refused,
         "Die Schnittstelle " + port + " ist belegt: ein anderes Programm benutzt sie."},
        {"anything else", PortProbe{}, OpenFailure::other,
         "Die Schnittstelle " + port + " lässt sich nicht öffnen: Input/output error"},
    };
    for (const Case& c : cases) {
        // The system's text goes in with each case but is expected in the last one alone, so it
        // must not leak into the worded causes.
        EXPECT_EQ(portOpenErrorText(port, c.probe, c.failure, "Input/output error"), c.text)
            << c.name;
    }
}

#ifdef Q_OS_UNIX
TEST(PortOpenError, TheProbeTellsFoldersFilesAndDevicesApart) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ttyS0");
    test::writeFile(file, QByteArray());

    EXPECT_FALSE(probePort(dir.filePath("missing")).exists);
    EXPECT_TRUE(probePort(dir.path()).isFolder);
    // A regular file is no device even under a serial port's name, ttyS0.
    EXPECT_FALSE(probePort(file).isDevice);
    // /dev/null is a character device but no terminal, so isDevice and isTerminal have to be told
    // apart.
    const PortProbe null = probePort(QStringLiteral("/dev/null"));
    EXPECT_TRUE(null.isDevice);
    EXPECT_FALSE(null.isTerminal);
    EXPECT_FALSE(null.group.isEmpty());
}
#endif
