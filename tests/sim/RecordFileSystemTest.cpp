// The board model's record file system over the command link: what each record command
// does and answers, when the board refuses one, and the record faults by name.
#include "BoardRecords.h"
#include "BoardRig.h"
#include "LinkFields.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::record;

namespace {

// Board 1 with three records, two of them of key word 00AE, on an open port.
struct Board : ::testing::Test, test::BoardRig {
    void SetUp() override {
        board.records().setRecords(
            {record({0x00AE, 1, 2}), record({0x00BD, 5}), record({0x00AE, 3, 4})});
        openCommandLink(link);
    }

    // The reply value of an accepted command; -1 for a refused one.
    int32_t send(uint16_t cmdItem, int32_t value = 0) {
        // A refusal cannot be mistaken for a find without a match, which is accepted and gives
        // 0xFFFF, that is 65535 and not -1.
        return link.SendTxDBuffer(1, cmdItem, value) ? link.RxDValue : -1;
    }
};

TEST_F(Board, FindVisitsTheRecordsInOrderAndByKeyWord) {
    EXPECT_EQ(send(cmdFsRewind), 0);
    EXPECT_EQ(send(cmdFsFind, 0xAE), 0xAE);
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), 0xAE); // word 1 first
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), 1);
    EXPECT_EQ(send(cmdFsFind, 0xAE), 0xAE); // the second one, behind the 00BD record
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), 0xAE);
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), 3);
    EXPECT_EQ(send(cmdFsFind, 0xAE), 0xFFFF);
    EXPECT_EQ(send(cmdFsRewind), 0);
    // With value 0 a find takes the next record whatever its key word.
    EXPECT_EQ(send(cmdFsFind), 0xAE);
    EXPECT_EQ(send(cmdFsFind), 0xBD);
}

TEST_F(Board, DeleteRemovesTheFoundRecordAndFindGoesOnBehindIt) {
    send(cmdFsRewind);
    send(cmdFsFind);
    EXPECT_EQ(send(cmdFsDelete, 0xAE), 0xAE);
    EXPECT_EQ(send(cmdFsFind), 0xBD);
    EXPECT_EQ(board.records().records(),
              (std::vector<Record>{record({0x00BD, 5}), record({0x00AE, 3, 4})}));
}

TEST_F(Board, CreateAppendsARecordThatTheWritesFillFromWordTwo) {
    EXPECT_EQ(send(cmdFsCreate, 0x03A8), 0x03A8);
    EXPECT_EQ(send(cmdFsWriteWord, 7), 7);
    EXPECT_EQ(send(cmdFsWriteWord, 8), 8);
    EXPECT_EQ(board.records().records().back(), record({0x03A8, 7, 8}));
}

TEST_F(Board, RefusesWhatItCannotDo) {
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), -1) << "nothing found";
    EXPECT_EQ(link.RxDStatus, 0x000D) << "a whole frame without the command's echo";
    EXPECT_EQ(send(cmdFsWriteWord, 1), -1) << "nothing created";
    send(cmdFsRewind);
    send(cmdFsFind);
    EXPECT_EQ(send(cmdFsDelete, 0xBD), -1) << "not the record found";
    for (int i = 0; i < 32; ++i) {
        send(cmdFsReadWord, 0xFFFF);
    }
    EXPECT_EQ(send(cmdFsReadWord, 0xFFFF), -1) << "beyond word 32";
    send(cmdFsCreate, 0x00AD);
    // The create has filled word 1 with the key word, so 31 writes reach word 32.
    for (int i = 0; i < 31; ++i) {
        EXPECT_NE(send(cmdFsWriteWord, i), -1);
    }
    EXPECT_EQ(send(cmdFsWriteWord, 1), -1) << "beyond word 32";

    BoardModel full(1);
    // One record too many is handed over; the surplus is dropped, which leaves no room for the
    // create.
    full.records().setRecords(std::vector<Record>(RecordFileSystem::defaultCapacity + 1));
    EXPECT_EQ(full.records().records().size(), RecordFileSystem::defaultCapacity);
    EXPECT_FALSE(full.records().execute(cmdFsCreate, 0x00AD).has_value()) << "full";
}

TEST_F(Board, FaultsCountTheirCommandsFromWhenTheyAreSwitchedOn) {
    send(cmdFsFind); // not counted: before the fault
    ASSERT_TRUE(board.setFault("reject-find=2"));
    // The find before the fault took the first record, so this one, the first counted, gives the
    // second.
    EXPECT_EQ(send(cmdFsFind), 0xBD);
    EXPECT_EQ(send(cmdFsFind), -1);
    EXPECT_EQ(send(cmdFsFind), 0xAE) << "the refused find did not move on";

    ASSERT_TRUE(board.setFault("mute-after=1"));
    EXPECT_EQ(send(cmdFsRewind), 0);
    EXPECT_EQ(send(cmdFsRewind), -1);
    EXPECT_EQ(link.RxDStatus, 0) << "no reply at all";
    board.setFault("mute-after", false);
    EXPECT_EQ(send(cmdFsRewind), 0);
}

} // namespace
