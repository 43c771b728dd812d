// The DDC byte download against the board model in its echo mode, over the in-memory port:
// what went on the wire, what the user saw, and what the board kept.
#include "DdcDownload.h"

#include "DdcEchoMode.h"
#include "DdcTestUtil.h"
#include "FileName.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::RecordingPanel;

namespace {

using test::Bytes;
using test::lengthMessage;

Bytes pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return bytes;
}

class DdcDownload : public test::BoardLink {
protected:
    DdcDownload() : BoardLink(startDdcEcho) { panel.fields[Field::FileSystem_Filename] = path; }

    void writeFile(const Bytes& bytes) { test::writeFile(path, bytes); }

    // Runs the download; then the line goes quiet and the board stores what it kept.
    void run() {
        outcome = aFileSystem_DDCDownload(link);
        board.lineIdle();
    }

    Outcome outcome;

    QTemporaryDir dir;
    QString path = dir.filePath("edid.bin");
};

TEST_F(DdcDownload, EachEchoFaultEndsTheTransferWithItsMessages) {
    struct Case {
        const char* fault; // "" for none
        size_t fileSize;
        size_t sent;     // bytes that went on the wire
        float lastCount; // the last progress value before it goes back to 0
        QStringList messages;
    };
    const Case cases[] = {
        {"", 300, 300, 300, {}},
        // A 16-bit count would have stopped at 32767.
        {"", 40000, 40000, 40000, {}},
        {"wrong-echo=5", 300, 5, 4, {"Kommunikationsfehler", lengthMessage}},
        {"wrong-echo=1", 300, 1, 0, {"Kommunikationsfehler", lengthMessage}},
        {"no-echo-after=7", 300, 8, 7, {"Timeout", lengthMessage}},
        // Two bytes in answer to one: like none at all.
        {"echo-twice=3", 300, 3, 2, {"Timeout", lengthMessage}},
        // The same when the second comes a moment later, while the next byte is on its way
        // (it cannot be that byte's echo yet), or after the last byte.
        {"answer-twice", 300, 2, 1, {"Timeout", lengthMessage}},
        {"answer-twice", 1, 1, 1, {"Timeout", lengthMessage}},
        // The last byte's echo missing still fails the whole file.
        {"no-echo-after=299", 300, 300, 299, {"Timeout", lengthMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.fileSize));
        board.clearFaults();
        clock.advance(1.0); // what the board still sent after the last case is lost
        if (*c.fault != '\0') {
            ASSERT_TRUE(board.setFault(c.fault));
        }
        const Bytes file = pattern(c.fileSize);
        writeFile(file);
        panel = RecordingPanel();
        panel.fields[Field::FileSystem_Filename] = path;
        const size_t before = port->written().size();
        run();

        const Bytes sent(port->written().begin() + static_cast<std::ptrdiff_t>(before),
                         port->written().end());
        EXPECT_EQ(sent, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.sent)));
        EXPECT_EQ(panel.messages, c.messages);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.ok(), c.messages.isEmpty());
        if (c.messages.isEmpty()) {
            EXPECT_EQ(outcome.bytesAcknowledged, static_cast<int64_t>(c.fileSize));
        } else {
            EXPECT_LT(outcome.bytesAcknowledged, static_cast<int64_t>(c.fileSize));
        }
        EXPECT_EQ(panel.progressMax, static_cast<float>(c.fileSize));
        ASSERT_GE(panel.progressHistory.size(), 2u);
        EXPECT_EQ(panel.progressHistory.end()[-2], c.lastCount);
        EXPECT_EQ(panel.progressValue, 0);
        EXPECT_EQ(board.storedImage(), sent) << "the board keeps every byte it received";
        EXPECT_FALSE(port->isOpen());
    }
}

#ifndef _WIN32
// A file from a Latin-1 system, by the bytes of its name; one that is not there is named
// readably.
TEST_F(DdcDownload, AFileWhoseNameIsNoUtf8IsSent) {
    test::RawNamesDir raw;
    const Bytes file = pattern(300);
    test::writeRawFile(raw.bytes("b\xe4r.bin"),
                       QByteArray(reinterpret_cast<const char*>(file.data()), 300));
    panel.fields[Field::FileSystem_Filename] = fileNameFromBytes(raw.bytes("b\xe4r.bin"));
    run();
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(board.storedImage(), file);

    panel.fields[Field::FileSystem_Filename] = fileNameFromBytes(raw.bytes("n\xe4.bin"));
    run();
    EXPECT_EQ(panel.messages,
              QStringList{"Die Datei \"" + raw.path() + "/n\\xE4.bin\" gibt es nicht."});
}
#endif

TEST(DdcDownloadTiming, EveryByteHasItsOwnTimeout) {
    // Time-out 3 s; every echo comes 10 ms after its byte, 4 s for the whole file.
    test::LinkRig rig;
    RecordingPanel& panel = rig.panel;
    LoopbackPort* port = rig.port;
    std::vector<uint8_t> pending;
    port->onWrite = [&](const std::vector<uint8_t>& written) { pending.push_back(written.back()); };
    port->onWait = [&] {
        if (!pending.empty()) {
            port->answerAfterLine(pending);
            pending.clear();
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("edid.bin");
    test::writeFile(path, pattern(400));
    panel.fields[Field::FileSystem_Filename] = path;
    aFileSystem_DDCDownload(rig.link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(port->written().size(), 400u);
}

TEST_F(DdcDownload, EmptyFileSendsNothingAndSaysNothing) {
    writeFile({});
    run();
    EXPECT_TRUE(port->written().empty());
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_EQ(panel.progressMax, 0);
    EXPECT_EQ(panel.progressValue, 0);
    EXPECT_FALSE(port->isOpen());
}

TEST_F(DdcDownload, FailuresBeforeTheTransferSendNothingAndCreateNothing) {
    struct Case {
        const char* name;
        QString file;    // FileSystem_Filename
        QString timeout; // SerialComm_Timeout
        bool device;     // the COM port is there
        QString messageContains;
        bool opened; // the port was opened
    };
    const Case cases[] = {
        {"missing file", dir.filePath("missing.bin"), "3", true, "missing.bin", false},
        {"folder", dir.path(), "3", true, dir.path(), false},
        {"no port", path, "3", false, "COM1", false},
        // The time-out is read for the first byte, once it has gone.
        {"time-out no number", path, "drei", true, "drei", true},
    };
    writeFile(pattern(10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel = RecordingPanel();
        panel.fields[Field::FileSystem_Filename] = c.file;
        panel.fields[Field::SerialComm_Timeout] = c.timeout;
        port->setDevicePresent(c.device);
        const size_t opens = port->opens().size();
        const size_t written = port->written().size();
        run();
        ASSERT_EQ(panel.messages.size(), 1);
        EXPECT_TRUE(panel.messages[0].contains(c.messageContains))
            << panel.messages[0].toStdString();
        EXPECT_EQ(port->opens().size() - opens, c.opened ? 1u : 0u);
        EXPECT_LE(port->written().size() - written, c.opened ? 1u : 0u);
        EXPECT_EQ(panel.progressValue, 0);
        EXPECT_FALSE(port->isOpen());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.bin"))) << "nothing is created";
}

TEST_F(DdcDownload, RunsOnTheCommandLinkSettings) {
    writeFile(pattern(4));
    const std::pair<int, const char*> boxes[] = {{0, "9600,e,8,1"}, {1, "9600,n,8,1"}};
    for (const auto& [parityNone, settings] : boxes) {
        panel.setCheck(CheckBox::SerialComm_ParityNone, parityNone);
        run();
        EXPECT_EQ(port->opens().back().toString(), settings);
        EXPECT_TRUE(panel.messages.isEmpty());
    }
}

} // namespace
