// The firmware update against the board model over the in-memory port: what the board
// stored, and how the update ends, for each way the board misbehaves.
#include "BoardRig.h"
#include "FirmwareUpdate.h"
#include "IntelHex.h"
#include "TestFiles.h"
#include "UpdateMode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::RecordingPanel;

namespace {

struct Case {
    const char* name;
    const char* zekoNo; // the field; 0 selects the ring
    const char* fault;  // "" for none
    QString message;    // "" for none; else the start of the one message shown
    bool stored;        // the board stored the whole image
    double twiceDelay = BoardModel::defaultTwiceDelay; // answer-twice: the second's delay
};

class UpdateWithBoardModel : public ::testing::TestWithParam<Case>, public test::BoardRig {
protected:
    UpdateWithBoardModel() : BoardRig({.zekoNo = 5}) {
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        const QString path = dir.filePath("fw.h86");
        test::writeFile(path, test::intelHex(image));
        panel.fields[Field::Firmware_Update_FileName] = path;
        panel.baudrate = 3;
    }

    QTemporaryDir dir;
    std::vector<uint8_t> image = std::vector<uint8_t>(100); // 7 lines of data
};

TEST_P(UpdateWithBoardModel, BoardStoresTheImageOrTheUpdateSaysWhyNot) {
    const Case& c = GetParam();
    panel.fields[Field::SerialComm_ZEKONo] = c.zekoNo;
    startUpdate(board, 115200,
                std::string(c.zekoNo) == "0" ? UpdateAck::Ring : UpdateAck::Addressed);
    if (*c.fault != '\0') {
        ASSERT_TRUE(board.setFault(c.fault));
    }
    board.setTwiceDelay(c.twiceDelay);
    const Outcome outcome = aFirmware_Update(link);
    EXPECT_EQ(outcome.messages, panel.messages);
    EXPECT_EQ(outcome.ok(), c.message.isEmpty());
    EXPECT_EQ(outcome.term, panel.term);

    if (c.message.isEmpty()) {
        EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    } else {
        ASSERT_EQ(panel.messages.size(), 1);
        EXPECT_TRUE(panel.messages[0].startsWith(c.message)) << panel.messages[0].toStdString();
    }
    if (c.stored) {
        EXPECT_EQ(board.storedImage(), image);
        EXPECT_TRUE(board.lastUpdate().closingMatched)
            << "the closing safety line counted " << board.lastUpdate().closingLength
            << ", the board " << board.lastUpdate().closingExpected;
        EXPECT_EQ(outcome.bytesAcknowledged, board.lastUpdate().closingLength);
        EXPECT_EQ(outcome.linesResent, QByteArray(c.fault).startsWith("reject-once") ? 1 : 0);
        EXPECT_GT(outcome.linesSent, 0);
    } else {
        EXPECT_EQ(board.lastUpdate().storedImages, 0);
    }
    EXPECT_FALSE(port->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateWithBoardModel,
    ::testing::Values(
        Case{"addressed", "5", "", "", true}, Case{"ring", "0", "", "", true},
        Case{"addressed_reject_once", "5", "reject-once=3", "", true},
        Case{"ring_reject_once", "0", "reject-once=3", "", true},
        Case{"addressed_answer_twice", "5", "answer-twice", "", true},
        // A second echo that comes apart from the first is taken for the
        // next record's and does not match it: nothing is charged wrongly.
        Case{"ring_answer_twice", "0", "answer-twice", "Kommunikationsfehler bei Zeile 1", false},
        Case{"ring_answer_twice_in_one_go", "0", "answer-twice", "", true, 0.0},
        Case{"reject_always", "5", "reject-always=2", "Die Platine hat Zeile 2 der Datei", false},
        Case{"addressed_silent_after", "5", "silent-after=2", "Timeout", false},
        Case{"ring_silent_after", "0", "silent-after=2", "Timeout", false},
        Case{"ring_echo_short", "0", "echo-short", "Timeout", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(UpdateWithBoardModel, StartCommandTakesTheBoardIntoItsUpdateAfterAPause) {
    panel.setCheck(CheckBox::Firmware_UpdateperRemote, 1);
    panel.fields[Field::SerialComm_ZEKONo] = "5";
    aFirmware_Update(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(board.storedImage(), image);
    EXPECT_EQ(port->portLog(), (QStringList{"open 9600,e,8,1", "switch 115200,e,8,1", "close"}));
    EXPECT_GE(clock.elapsed(), 2.0) << "the board restarts for two seconds";
}

TEST_F(UpdateWithBoardModel, AnImageAbove64KiBArrivesWholeThroughItsExtendedAddresses) {
    // Records of 24 bytes: one of them meets the 64 KiB boundary and is split there.
    std::vector<uint8_t> large(0x10000 + 40);
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<uint8_t>(i * 13 + (i >> 16) * 101);
    }
    test::writeFile(dir.filePath("large.h86"), test::intelHex(large, 24));
    panel.fields[Field::Firmware_Update_FileName] = dir.filePath("large.h86");
    panel.fields[Field::SerialComm_ZEKONo] = "5";
    startUpdate(board, 115200, UpdateAck::Addressed);
    aFirmware_Update(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(board.storedImage(), large);
    EXPECT_TRUE(board.lastUpdate().closingMatched);
}

TEST_F(UpdateWithBoardModel, ADosEndOfFileMarkAfterTheEndRecordIsPassedOver) {
    // Old DOS tools end the file with Ctrl+Z: nothing goes out for it, and the file counts as
    // sent whole.
    QByteArray content = test::intelHex(image);
    content += "\x1a";
    test::writeFile(dir.filePath("dos.h86"), content);
    panel.fields[Field::Firmware_Update_FileName] = dir.filePath("dos.h86");
    panel.fields[Field::SerialComm_ZEKONo] = "5";
    startUpdate(board, 115200, UpdateAck::Addressed);
    const Outcome outcome = aFirmware_Update(link);
    EXPECT_TRUE(outcome.ok()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(board.storedImage(), image);
    EXPECT_TRUE(board.lastUpdate().closingMatched);
}

TEST_F(UpdateWithBoardModel, InTheRingAnEchoWholeBeforeTheRecordHasCrossedIsALeftOver) {
    // The board refuses the end record every time (the safety lines count as lines 0 and 8).
    // The line doubles its first refusal 0.3 ms late, the FF mark corrupted back into the
    // record's type: the copy is whole while the second sending (0.48 ms on the line) is
    // still on its way. The board's real refusal of that sending is 0.4 ms late.
    panel.fields[Field::SerialComm_ZEKONo] = "0";
    startUpdate(board, 115200, UpdateAck::Ring);
    ASSERT_TRUE(board.setFault("reject-always=9"));
    int refusals = 0;
    port->onBoardOutput = [&refusals](std::vector<OutputChunk>& chunks) {
        const std::vector<uint8_t> refused = {0x00, 0x00, 0x00, 0xFF, 0xFF};
        if (chunks.front().bytes != refused) {
            return;
        }
        if (++refusals == 1) {
            OutputChunk copy = chunks.front();
            copy.bytes[3] = 0x01;
            copy.delay += 0.0003;
            chunks.push_back(copy);
        } else {
            chunks.front().delay += 0.0004;
        }
    };
    aFirmware_Update(link);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_TRUE(panel.messages[0].startsWith("Kommunikationsfehler bei Zeile 8 der Datei"))
        << panel.messages[0].toStdString();
    EXPECT_EQ(board.lastUpdate().storedImages, 0);
}

} // namespace
