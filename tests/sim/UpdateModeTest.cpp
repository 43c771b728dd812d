// The board's side of the firmware update: how it answers each record, what it counts and
// stores, how it enters and leaves the update, and how its update faults spoil the answers.
#include "UpdateMode.h"

#include "CommandFrame.h"
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::allOutput;
using kestavon::test::hex;
using kestavon::test::hexRecord;
using kestavon::test::safetyLine;

namespace {

using K = LineEvent::Kind;

// Keeps the Note texts of the frame log in the order they were logged, so back() is the latest
// one. The tests that call back() rely on startUpdate having logged its own note, such as "update
// 115200 addressed", which means the list is not empty by then.
std::vector<std::string> notes(const BoardModel& board) {
    std::vector<std::string> texts;
    for (const LineEvent& e : board.frameLog()) {
        if (e.kind == K::Note) {
            texts.push_back(e.text);
        }
    }
    return texts;
}

// A record is its data length, two address bytes with the high one first, a type, the data and a
// checksum that brings the sum to 0 modulo 256. Here the type is 80 and the data, low byte first,
// is the length 0x7FFFFFFF. The bytes before the checksum already add up to 0x400, so it is 00.
const std::vector<uint8_t> opening = hex("04 00 00 80 FF FF FF 7F 00");
const std::vector<uint8_t> endRecord = hex("00 00 00 01 FF");
// The byte before FF is the sum of the five bytes after AA 55: 01 + 8B + 20 + 00 + 00 = AC. The
// reply has FE in place of FF and keeps the checksum, because that byte lies outside the sum.
const char* const keyUp = "AA 55 01 8B 20 00 00 AC FF 00";
const char* const keyUpReply = "AA 55 01 8B 20 00 00 AC FE 00";

// A board with device number 1 that waits for an update at 115200 baud.
struct UpdateBoard : ::testing::Test {
    BoardModel board{1};

    // The default settings match the rate given to startUpdate; at another rate the records would
    // be unreadable. The update begins without a start command on the line, so no command reply
    // stands in front of the first record's answer.
    void start(UpdateAck ack, const char* settings = "115200,e,8,1") {
        board.setLineSettings(LineSettings::parse(settings));
        startUpdate(board, 115200, ack);
    }
    // The result is the answer to these bytes alone as long as earlier answers were taken too. A
    // test that ignores an answer still has to take it, or it would turn up in front of the next
    // one.
    std::vector<uint8_t> send(const std::vector<uint8_t>& bytes) {
        board.receive(bytes);
        return allOutput(board);
    }
};

TEST_F(UpdateBoard, WorkedExampleAddressed) {
    start(UpdateAck::Addressed);
    EXPECT_STREQ(board.modeName(), "update");
    // Three bytes for address 0x0030. The sum 03 + 00 + 30 + 00 + 02 + 33 + 7A is E2, and the
    // checksum 1E brings it to 0x100.
    const std::vector<uint8_t> data = hex("03 00 30 00 02 33 7A 1E");
    // The length 1F 00 00 00 is 31, low byte first: 9 bytes of opening line, 8 of data record, 9
    // of this line itself and 5 of the end record, which is still to come.
    const std::vector<uint8_t> closing = hex("04 00 00 80 1F 00 00 00 5D");

    EXPECT_EQ(send(opening), hex("FF"));
    EXPECT_EQ(send(data), hex("FF"));
    EXPECT_EQ(send(closing), hex("FF"));
    EXPECT_TRUE(board.storedImage().empty()); // only the end record stores
    EXPECT_EQ(send(endRecord), hex("FF"));

    // The image runs from address 0 to the highest address written, 0x32, so it is 0x33 = 51 bytes
    // long. The 48 addresses below the data were written by no record and read FF.
    std::vector<uint8_t> image(0x33, 0xFF);
    image[0x30] = 0x02;
    image[0x31] = 0x33;
    image[0x32] = 0x7A;
    EXPECT_EQ(board.storedImage(), image);

    const UpdateReport& report = board.lastUpdate();
    EXPECT_EQ(report.baudRate, 115200);
    EXPECT_EQ(report.ack, UpdateAck::Addressed);
    EXPECT_TRUE(report.opened);
    // The two safety lines and the end record count as accepted records just as the data record
    // does.
    EXPECT_EQ(report.acceptedRecords, 4);
    EXPECT_EQ(report.rejectedRecords, 0);
    EXPECT_EQ(report.closingLength, 31u);
    EXPECT_EQ(report.closingExpected, 31u);
    EXPECT_TRUE(report.closingMatched);
    EXPECT_EQ(report.byteCount, 31u);
    EXPECT_EQ(report.storedImages, 1);

    board.lineIdle();
    EXPECT_STREQ(board.modeName(), "command");
    // A note stands between the record that caused it and the answer to that record. The final
    // note comes from lineIdle, which leaves the update because the end record has been taken.
    const std::vector<LineEvent> expected = {
        {K::Note, {}, 0.0, "update 115200 addressed"},
        {K::Received, opening},
        {K::Sent, hex("FF")},
        {K::Received, data},
        {K::Sent, hex("FF")},
        {K::Received, closing},
        {K::Note, {}, 0.0, "closing length 31 matches"},
        {K::Sent, hex("FF")},
        {K::Received, endRecord},
        {K::Note, {}, 0.0, "stored 51 bytes"},
        {K::Sent, hex("FF")},
        {K::Note, {}, 0.0, "command"},
    };
    EXPECT_EQ(board.frameLog(), expected);
}

TEST_F(UpdateBoard, ClosingSafetyLineOfAnotherLengthIsAnsweredAndRemembered) {
    start(UpdateAck::Addressed);
    send(opening);
    send(hex("03 00 30 00 02 33 7A 1E"));
    // The record itself is well formed, so it gets FF although its length is one short of 9 + 8 +
    // 9 + 5 = 31. The mismatch shows in the report and the note, not in the answer, so the PC
    // cannot learn of it from the line.
    EXPECT_EQ(send(safetyLine(30)), hex("FF"));
    EXPECT_FALSE(board.lastUpdate().closingMatched);
    EXPECT_EQ(board.lastUpdate().closingLength, 30u);
    EXPECT_EQ(board.lastUpdate().closingExpected, 31u);
    EXPECT_EQ(notes(board).back(), "closing length 30, counted 31");
}

struct AnswerCase {
    const char* name;
    UpdateAck ack;
    std::vector<uint8_t> before; // taken first, answers ignored
    std::vector<uint8_t> record;
    std::vector<uint8_t> answer;
};

TEST_F(UpdateBoard, AnswersEachRecordByItsChecksumAndAckMode) {
    const auto A = UpdateAck::Addressed;
    const auto R = UpdateAck::Ring;
    // An addressed board answers with one byte, FF or FE. In a ring the record comes back, and a
    // rejection overwrites the type at index 3 with FF while the old checksum stays. The last row
    // has a correct checksum but still gets FE: linear address 0x0100 puts the base at 0x1000000,
    // outside the memory.
    const std::vector<AnswerCase> cases = {
        {"addressed, good", A, opening, hex("03 00 30 00 02 33 7A 1E"), hex("FF")},
        {"addressed, bad checksum", A, opening, hex("03 00 30 00 02 33 7A 1F"), hex("FE")},
        {"ring, good: echo", R, opening, hex("03 00 30 00 02 33 7A 1E"),
         hex("03 00 30 00 02 33 7A 1E")},
        {"ring, bad checksum: FF for the type", R, opening, hex("03 00 30 00 02 33 7A 1F"),
         hex("03 00 30 FF 02 33 7A 1F")},
        {"ring, opening safety line", R, {}, opening, opening},
        {"ring, bad end record", R, opening, hex("00 00 00 01 FE"), hex("00 00 00 FF FE")},
        {"a record type the board ignores", A, opening, hexRecord(0x03, 0, {0x12, 0x34, 0, 0}),
         hex("FF")},
        {"data beyond the board's memory", A, hexRecord(0x04, 0, {0x01, 0x00}),
         hexRecord(0x00, 0, {0x55}), hex("FE")},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel fresh(1);
        fresh.setLineSettings(LineSettings::parse("115200,e,8,1"));
        startUpdate(fresh, 115200, c.ack);
        fresh.receive(c.before);
        // Drops the answer to the records sent beforehand, so that the comparison below sees the
        // answer to c.record and nothing else.
        fresh.takeOutput();
        fresh.receive(c.record);
        EXPECT_EQ(allOutput(fresh), c.answer);
    }
}

struct PartialCase {
    UpdateAck ack;
    const char* partial;
    const char* answer;
};

TEST_F(UpdateBoard, PartialRecordIsRejectedWhenTheLineGoesQuiet) {
    // The ring answer is whatever arrived, with index 3 set to FF if it got that far. Four bytes
    // 03 00 30 00 come back as 03 00 30 FF, but three bytes hold no type yet and come back
    // unchanged, so there the missing length is the sole sign of a rejection.
    const std::vector<PartialCase> cases = {
        {UpdateAck::Addressed, "03 00 30 00 02", "FE"},
        {UpdateAck::Ring, "03 00 30 00 02", "03 00 30 FF 02"},
        {UpdateAck::Ring, "03 00 30 00", "03 00 30 FF"},
        {UpdateAck::Ring, "03 00 30", "03 00 30"},
        {UpdateAck::Ring, "03", "03"},
    };
    const std::vector<uint8_t> data = hex("03 00 30 00 02 33 7A 1E");
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.partial);
        BoardModel fresh(1);
        fresh.setLineSettings(LineSettings::parse("115200,e,8,1"));
        startUpdate(fresh, 115200, c.ack);
        fresh.receive(opening);
        fresh.takeOutput();

        fresh.receive(hex(c.partial));
        EXPECT_TRUE(fresh.takeOutput().empty()); // still waiting for the rest
        fresh.lineIdle();
        EXPECT_EQ(allOutput(fresh), hex(c.answer));
        fresh.lineIdle(); // nothing half received any more
        EXPECT_TRUE(fresh.takeOutput().empty());

        // The rest of the broken line does not linger: the line sent again is taken whole.
        fresh.receive(data);
        EXPECT_EQ(allOutput(fresh), c.ack == UpdateAck::Addressed ? hex("FF") : data);
        // The broken-off record counts as one rejection. The second lineIdle and the complete
        // record after it must not add another.
        EXPECT_EQ(fresh.lastUpdate().rejectedRecords, 1);
        EXPECT_STREQ(fresh.modeName(), "update"); // no end record yet
    }
}

struct StartCase {
    const char* name;
    uint8_t device;
    uint16_t value;
    const char* fault; // nullptr: none
    bool replies;
    const char* mode;
    int32_t rate;
    UpdateAck ack;
};

TEST(UpdateStart, FirmwareStartCommandPutsTheBoardIntoUpdateMode) {
    const auto A = UpdateAck::Addressed;
    const auto R = UpdateAck::Ring;
    // Codes 0, 4, 8 and 12 choose the rate, and the device number chooses the way of answering: 1
    // gives an addressed update, 0 a ring. A refused code or another board's number gets no reply
    // and leaves the report at rate 0, which also marks the rows whose ack is not compared.
    const std::vector<StartCase> cases = {
        {"code 0", 1, 0, nullptr, true, "update", 9600, A},
        {"code 4", 1, 4, nullptr, true, "update", 19200, A},
        {"code 8", 1, 8, nullptr, true, "update", 38400, A},
        {"code 12", 1, 12, nullptr, true, "update", 115200, A},
        {"to every board: ring", 0, 12, nullptr, true, "update", 115200, R},
        {"unknown code", 1, 5, nullptr, false, "command", 0, A},
        {"code 16", 1, 16, nullptr, false, "command", 0, A},
        {"for another board", 2, 0, nullptr, false, "command", 0, A},
        {"silent reply, update all the same", 1, 4, "silent", false, "update", 19200, A},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel board(1);
        if (c.fault) {
            ASSERT_TRUE(board.setFault(c.fault));
        }
        board.setLineSettings(LineSettings::parse("9600,e,8,1"));
        const Frame request = buildRequest(c.device, cmdFirmwareStart, c.value);
        board.receive(std::vector<uint8_t>(request.begin(), request.end()));
        // The reply carries the board's own number 1 even when the request went to device 0.
        const Frame reply = buildReply(1, cmdFirmwareStart, 0);
        EXPECT_EQ(allOutput(board), c.replies ? std::vector<uint8_t>(reply.begin(), reply.end())
                                              : std::vector<uint8_t>{});
        EXPECT_STREQ(board.modeName(), c.mode);
        EXPECT_EQ(board.lastUpdate().baudRate, c.rate);
        if (c.rate == 0) {
            continue;
        }
        EXPECT_EQ(board.lastUpdate().ack, c.ack);
        // The very next bytes, at the new rate, are update records.
        board.setLineSettings(LineSettings{c.rate, 'e', 8, 1});
        board.receive(opening);
        // The row with the "silent" fault gets its FF here as well: that fault holds back the
        // command reply, not the answers to update records.
        EXPECT_EQ(allOutput(board), c.ack == A ? hex("FF") : opening);
    }
}

TEST_F(UpdateBoard, BytesAtAnotherRateOrFormatAreUnreadable) {
    // The update needs the right rate, 8 data bits and 1 stop bit. Even parity and no parity are
    // both readable, odd parity is not.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"115200,e,8,1", true},  {"115200,n,8,1", true},  {"9600,e,8,1", false},
        {"38400,e,8,1", false},  {"115200,e,7,1", false}, {"115200,e,8,2", false},
        {"115200,o,8,1", false},
    };
    for (const auto& [settings, readable] : cases) {
        SCOPED_TRACE(settings);
        BoardModel fresh(1);
        startUpdate(fresh, 115200, UpdateAck::Addressed);
        fresh.setLineSettings(LineSettings::parse(settings));
        // Removes the note that startUpdate logged, so that the log compared below holds just the
        // unreadable bytes.
        fresh.takeEvents();
        fresh.receive(opening);
        fresh.lineIdle();
        if (readable) {
            EXPECT_EQ(allOutput(fresh), hex("FF"));
            continue;
        }
        EXPECT_TRUE(fresh.takeOutput().empty());
        // Unreadable bytes are counted and logged as one unframed run of 9. They are not a
        // rejected record: even after the line goes quiet no FE is sent, and the update goes on.
        EXPECT_EQ(fresh.lastUpdate().unreadableBytes, 9);
        const std::vector<LineEvent> unframed = {{K::Unframed, opening}};
        EXPECT_EQ(fresh.frameLog(), unframed);
        EXPECT_STREQ(fresh.modeName(), "update");

        // Once the PC opens at the right settings the same line is read.
        fresh.setLineSettings(LineSettings::parse("115200,e,8,1"));
        fresh.receive(opening);
        EXPECT_EQ(allOutput(fresh), hex("FF"));
    }
}

TEST_F(UpdateBoard, LinesAfterTheEndRecordAreTakenUntilTheLineGoesQuiet) {
    start(UpdateAck::Addressed);
    send(opening);
    send(hexRecord(0x00, 0x0000, {0x11}));
    board.lineIdle(); // a pause in the middle changes nothing
    EXPECT_STREQ(board.modeName(), "update");
    // The data record with one byte is 5 + 1 = 6 long, so the count is 29: opening line, data
    // record, this line and the end record.
    send(safetyLine(9 + 6 + 9 + 5));
    EXPECT_EQ(send(endRecord), hex("FF"));
    EXPECT_EQ(board.storedImage(), hex("11"));

    // Lines after the end record: answered, written, and a second end record stores again.
    EXPECT_EQ(send(hexRecord(0x00, 0x0002, {0x22})), hex("FF"));
    EXPECT_EQ(send(endRecord), hex("FF"));
    // The memory is kept after the first store, so 11 is still at address 0 and address 1, which
    // was not written, reads FF. A store in the same update therefore adds to the image before it.
    EXPECT_EQ(board.storedImage(), hex("11 FF 22"));
    EXPECT_EQ(board.storeCount(), 2);
    EXPECT_STREQ(board.modeName(), "update");

    board.lineIdle();
    EXPECT_STREQ(board.modeName(), "command");
    board.setLineSettings(LineSettings::parse("9600,e,8,1"));
    EXPECT_EQ(send(hex(keyUp)), hex(keyUpReply));
    EXPECT_EQ(board.storedImage(), hex("11 FF 22")); // kept for the tests
}

TEST_F(UpdateBoard, SegmentAndLinearAddressesSetTheBase) {
    start(UpdateAck::Addressed);
    send(opening);
    // A segment counts in steps of 16 and a linear address in steps of 0x10000. A new base
    // replaces the old one of either kind: A3 lands at 0x20003, with nothing left of 0x10010, and
    // segment 0 also clears the linear base, so A4 lands at 0.
    const std::vector<std::vector<uint8_t>> lines = {
        hexRecord(0x00, 0x0001, {0xA0}),
        hexRecord(0x02, 0x0000, {0x10, 0x01}), // segment 0x1001: base 0x10010
        hexRecord(0x00, 0x0002, {0xA1, 0xA2}),
        hexRecord(0x04, 0x0000, {0x00, 0x02}), // linear 0x0002: base 0x20000
        hexRecord(0x00, 0x0003, {0xA3}),
        hexRecord(0x02, 0x0000, {0x00, 0x00}), // back to 0
        hexRecord(0x00, 0x0000, {0xA4}),
    };
    for (const auto& line : lines) {
        ASSERT_EQ(send(line), hex("FF"));
    }
    send(endRecord);

    // The highest address written is 0x20003, which makes 0x20004 = 131076 bytes, the number in
    // the note.
    std::vector<uint8_t> image(0x20004, 0xFF);
    image[0x00000] = 0xA4;
    image[0x00001] = 0xA0;
    image[0x10012] = 0xA1;
    image[0x10013] = 0xA2;
    image[0x20003] = 0xA3;
    EXPECT_EQ(board.storedImage(), image);
    EXPECT_EQ(notes(board).back(), "stored 131076 bytes");
}

TEST_F(UpdateBoard, EveryUpdateStartsWithAnEmptyMemory) {
    start(UpdateAck::Addressed);
    send(opening);
    send(hexRecord(0x00, 0x0004, {0x44}));
    send(endRecord);
    board.lineIdle();

    start(UpdateAck::Ring);
    EXPECT_EQ(board.lastUpdate().storedImages, 0); // a new report
    send(opening);
    // Starting an update empties the working memory but not the stored image. The old image stays
    // readable until the next end record replaces it.
    EXPECT_EQ(board.storedImage(), hex("FF FF FF FF 44")); // until this update ends
    send(hexRecord(0x00, 0x0001, {0x11}));
    send(endRecord);
    // Two bytes, not five: the length follows the highest address of this update, and the 44 at
    // address 4 is gone with the earlier memory.
    EXPECT_EQ(board.storedImage(), hex("FF 11"));
}

// The PC gave up on a transfer (no answer in time) and starts it again: the board, still in
// its update, takes the opening line as the start of a new transfer.
TEST_F(UpdateBoard, AnOpeningLineStartsTheTransferAfresh) {
    start(UpdateAck::Addressed);
    ASSERT_TRUE(board.setFault("reject-always=1")); // the first data line, not the opening one
    send(opening);
    EXPECT_EQ(send(hexRecord(0x00, 0x0000, {0x11, 0x22, 0x33, 0x44})), hex("FE"));

    // "reject-always=1" is still on here. If the board went on counting from the broken-off
    // transfer, this line would be number 1 and get FE, so the FF shows that the numbering starts
    // again at 0.
    EXPECT_EQ(send(opening), hex("FF")) << "the opening line is line 0 again";
    ASSERT_TRUE(board.setFault("reject-always=1", false));
    const std::vector<uint8_t> data = hexRecord(0x00, 0x0001, {0x55});
    send(data);
    // The 29 bytes cover the new transfer alone. If the 9 bytes of the first opening line were
    // still in the count, closingMatched below would be false.
    send(safetyLine(9 + 6 + 9 + 5)); // opening, the data line, itself, the end record
    send(endRecord);
    EXPECT_TRUE(board.lastUpdate().closingMatched) << notes(board).back();
    EXPECT_EQ(board.storedImage(), hex("FF 55")) << "the broken-off transfer's bytes stay out";
}

// The PC's side in short: each record sent until it is accepted (at most three times),
// stopping when no answer comes. Returns every answer in order.
std::vector<std::vector<uint8_t>> transfer(BoardModel& board, UpdateAck ack,
                                           const std::vector<std::vector<uint8_t>>& records) {
    std::vector<std::vector<uint8_t>> answers;
    for (const auto& rec : records) {
        for (int sending = 0; sending < 3; ++sending) {
            board.receive(rec);
            answers.push_back(allOutput(board));
            // The answer is stored before it is judged, so the empty or rejected one that ends a
            // transfer is the last entry of the result.
            const std::vector<uint8_t>& a = answers.back();
            if (a.empty()) {
                return answers;
            }
            // In a ring a rejection shows as FF at index 3. An echo of three bytes or fewer has no
            // type to look at and passes as accepted, which is why the "echo-short" ring transfer
            // runs to its end.
            const bool accepted =
                ack == UpdateAck::Addressed ? a[0] == 0xFF : !(a.size() > 3 && a[3] == 0xFF);
            if (accepted) {
                break;
            }
            if (sending == 2) {
                return answers;
            }
        }
    }
    return answers;
}

struct UpdateFaultCase {
    const char* fault;
    UpdateAck ack;
    std::vector<const char*> answers;
    bool completes; // the image is stored and the closing length matched
};

TEST(UpdateFaults, EachFaultSpoilsTheAnswersItNames) {
    // Lines 1 to 3 write 01 02 03 04 05 06; the closing safety line is line 4, the end
    // record line 5.
    const auto A = UpdateAck::Addressed;
    const auto R = UpdateAck::Ring;
    // Each of the three data records is 5 + 2 = 7 bytes long, and 44 is 2C in the closing line.
    // The same list serves the faulty transfers, since a record that is sent again counts once.
    const std::vector<std::vector<uint8_t>> records = {
        opening,
        hex("02 00 00 00 01 02 FB"),
        hex("02 00 02 00 03 04 F5"),
        hex("02 00 04 00 05 06 EF"),
        hex("04 00 00 80 2C 00 00 00 50"), // 9 + 3 * 7 + 9 + 5 = 44
        endRecord,
    };
    const char* const ff = "FF";
    const std::vector<UpdateFaultCase> cases = {
        {nullptr, A, {ff, ff, ff, ff, ff, ff}, true},
        {"reject-once=2", A, {ff, ff, "FE", ff, ff, ff, ff}, true},
        {"reject-once=0", A, {"FE", ff, ff, ff, ff, ff, ff}, true},
        {"reject-always=2", A, {ff, ff, "FE", "FE", "FE"}, false},
        {"silent-after=2", A, {ff, ff, ff, ""}, false},
        {"silent-after=0", A, {ff, ""}, false},
        {"answer-twice", A, {"FF FF", "FF FF", "FF FF", "FF FF", "FF FF", "FF FF"}, true},
        {"echo-short", A, {ff, ff, ff, ff, ff, ff}, true},
        {"reject-once=2",
         R,
         {"04 00 00 80 FF FF FF 7F 00", "02 00 00 00 01 02 FB", "02 00 02 FF 03 04 F5",
          "02 00 02 00 03 04 F5", "02 00 04 00 05 06 EF", "04 00 00 80 2C 00 00 00 50",
          "00 00 00 01 FF"},
         true},
        {"echo-short",
         R,
         {"04 00 00", "02 00 00", "02 00 02", "02 00 04", "04 00 00", "00 00 00"},
         true},
        {"answer-twice",
         R,
         {"04 00 00 80 FF FF FF 7F 00 04 00 00 80 FF FF FF 7F 00",
          "02 00 00 00 01 02 FB 02 00 00 00 01 02 FB", "02 00 02 00 03 04 F5 02 00 02 00 03 04 F5",
          "02 00 04 00 05 06 EF 02 00 04 00 05 06 EF",
          "04 00 00 80 2C 00 00 00 50 04 00 00 80 2C 00 00 00 50", "00 00 00 01 FF 00 00 00 01 FF"},
         true},
    };
    for (const UpdateFaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.fault ? c.fault : "no fault") +
                     (c.ack == A ? ", addressed" : ", ring"));
        BoardModel board(1);
        if (c.fault) {
            // The fault is set before the update starts and has to survive startUpdate.
            ASSERT_TRUE(board.setFault(c.fault));
        }
        board.setLineSettings(LineSettings::parse("38400,e,8,1"));
        startUpdate(board, 38400, c.ack);

        std::vector<std::vector<uint8_t>> expected;
        for (const char* answer : c.answers) {
            expected.push_back(hex(answer));
        }
        EXPECT_EQ(transfer(board, c.ack, records), expected);
        if (c.completes) {
            EXPECT_EQ(board.storedImage(), hex("01 02 03 04 05 06"));
            EXPECT_TRUE(board.lastUpdate().closingMatched); // rejected sendings not counted
        } else {
            EXPECT_TRUE(board.storedImage().empty());
        }
    }
}

} // namespace
