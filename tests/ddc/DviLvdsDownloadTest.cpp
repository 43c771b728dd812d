// The DVI/LVDS download: the block file search, and whole downloads against the board model
// in its DVI/LVDS mode over the in-memory port.
#include "DviLvdsDownload.h"

#include "DdcTestUtil.h"
#include "DviLvdsMode.h"
#include "FileName.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::RecordingPanel;

namespace {

using test::Bytes;
using test::lengthMessage;
using test::writeFile;

// The number counts blocks sent from files of the right length, not records: 32 records for two
// whole files give 2.
QString summary(int count) {
    return QStringLiteral("Übertragene DDC Datensätze:  %1").arg(count);
}

// Block contents that differ from block to block and from the erased 0xFF.
Bytes blockBytes(int block, size_t size = dvi::blockLength) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The cast keeps the low byte. Byte 96 of block 1 is 7 + 96 = 103. The highest value in
        // the first 128 bytes of blocks 0 to 3 is 3 * 7 + 127 = 148, so a byte the board never
        // received, still 0xFF, is seen at once.
        bytes[i] = static_cast<uint8_t>(block * 7 + i);
    }
    return bytes;
}

TEST(BlockFileSearch, TakesTheFirstOrdinaryMatchingFileInNameOrder) {
    QTemporaryDir dir;
    // A matching name is an x in either case, two hexadecimal digits, an underscore and the ending
    // .bin, with any text or none before the ending. "x+4_a.bin" is there because a number
    // conversion would read "+4" as 4 although it is no pair of digits.
    const QStringList files = {"x00_monitor.bin", "X01_UPPER.BIN", "x0a_lower.bin", "xFF_panel.bin",
                               // Two for block 3: case does not decide the order.
                               "x03_b.bin", "X03_a.bin",
                               // Names that do not match.
                               "x02_a.bin.txt", "x04.bin", "x4_a.bin", "x+4_a.bin", "y05_a.bin",
                               "x005_a.bin", "x06_", ".x07_hidden.bin",
                               // The shortest name that matches.
                               "x08_.bin"};
    for (const QString& name : files) {
        // One byte is enough, since the search goes by name and kind of file. The length of a
        // block file matters later, in the download.
        writeFile(dir.filePath(name), {1});
    }
    // The folder here and the pipe below have names that match, for blocks 9 and 11. Both blocks
    // must still come out empty, because neither is an ordinary file; opening the pipe could also
    // block the download.
    ASSERT_TRUE(QDir(dir.path()).mkdir("x09_folder.bin"));
#ifndef _WIN32
    ASSERT_EQ(mkfifo(dir.filePath("x0B_pipe.bin").toLocal8Bit().constData(), 0600), 0);
#endif

    const std::map<int, QString> expected = {{0x00, "x00_monitor.bin"}, {0x01, "X01_UPPER.BIN"},
                                             {0x03, "X03_a.bin"},       {0x08, "x08_.bin"},
                                             {0x0A, "x0a_lower.bin"},   {0xFF, "xFF_panel.bin"}};
    // The folder text as the folder choice leaves it, with a final separator, and without.
    for (const QString& folder : {dir.path() + "/", dir.path()}) {
        const auto found = findBlockFiles(folder);
        // Goes through every block number and not just the expected ones, so a name that is
        // wrongly accepted shows up at whatever block it was taken for.
        for (int n = 0; n < dvi::blockCount; ++n) {
            const auto it = expected.find(n);
            // The result is the full path, and it must be the same for both forms of the folder
            // text, without a doubled separator for the first. A block without a file has an empty
            // string.
            EXPECT_EQ(found[static_cast<size_t>(n)],
                      it == expected.end() ? QString() : QDir(dir.path()).filePath(it->second))
                << folder.toStdString() << " block " << n;
        }
    }
}

class DviLvdsDownload : public test::BoardLink {
protected:
    // The base class sets up board, port and link first, then the temporary folder is created, and
    // the body can use its path. The folder text ends in a separator here; later tests also set it
    // without one.
    DviLvdsDownload() : BoardLink(startDviLvds) {
        panel.fields[Field::DDCFiles_Pathname] = dir.path() + "/";
    }

    // Runs the download; then the line goes quiet and the board stores its memory.
    void run() {
        outcome = aDVILVDS_Download(link);
        board.lineIdle();
    }

    Outcome outcome;

    // The 12-byte records on the wire.
    std::vector<Bytes> records() const {
        std::vector<Bytes> all;
        const Bytes& w = port->written();
        // written() holds the bytes of all runs since the port was made, so the records of a
        // second run would follow those of the first. The std::min below keeps an incomplete last
        // record as a shorter entry and stops the copy at the end of the data.
        for (size_t at = 0; at < w.size(); at += dvi::recordLength) {
            all.emplace_back(w.begin() + static_cast<std::ptrdiff_t>(at),
                             w.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(at + dvi::recordLength, w.size())));
        }
        return all;
    }

    // The board's memory of block n.
    Bytes stored(int block) const {
        // Both iterators below must point into the same vector, hence the local copy. The image
        // must reach to the end of the wanted block: block 1 is bytes 128 to 255.
        const Bytes image = board.storedImage();
        const auto at = image.begin() + block * dvi::blockLength;
        return Bytes(at, at + dvi::blockLength);
    }

    // The download took blocks 0 and 1 and said so.
    void expectBlocksZeroAndOneStored() const {
        EXPECT_EQ(panel.term, summary(2));
        EXPECT_TRUE(outcome.ok());
        EXPECT_EQ(outcome.blocks, 2);
        EXPECT_EQ(outcome.term, summary(2));
        EXPECT_EQ(stored(0), blockBytes(0));
        EXPECT_EQ(stored(1), blockBytes(1));
    }

    QTemporaryDir dir;
};

TEST_F(DviLvdsDownload, BlocksZeroAndOneGoAsThirtyTwoRecordsAtNineSixHundredWithoutParity) {
    writeFile(dir.filePath("x00_a.bin"), blockBytes(0));
    writeFile(dir.filePath("x01_b.bin"), blockBytes(1));
    // The parity box is not ticked: the command link would run with even parity.
    panel.setCheck(CheckBox::SerialComm_ParityNone, 0);
    run();

    ASSERT_EQ(port->opens().size(), 1u);
    EXPECT_EQ(port->opens()[0].toString(), "9600,n,8,1");
    const std::vector<Bytes> sent = records();
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 3), (Bytes{0x3A, 0x00, 0x00}));
    EXPECT_EQ(Bytes(sent[16].begin(), sent[16].begin() + 3), (Bytes{0x3A, 0x00, 0x80}));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(panel.progressMax, 255);
    EXPECT_EQ(panel.progressHistory, (std::vector<float>{0, 0, 1, 0}));
    expectBlocksZeroAndOneStored();
    EXPECT_FALSE(port->isOpen());
}

#ifndef _WIN32
// Files and a folder from a Latin-1 system: a listing by Qt leaves such a file out.
TEST_F(DviLvdsDownload, BlockFilesWhoseNamesAreNoUtf8AreFoundAndSent) {
    test::RawNamesDir raw;
    const QByteArray folder = raw.bytes("DDC-\xe4");
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const auto put = [&](const QByteArray& name, const Bytes& bytes) {
        test::writeRawFile(folder + "/" + name,
                           QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size())));
    };
    put("x00_b\xe4r.bin", blockBytes(0));
    put("x01_a.bin", blockBytes(1));
    panel.fields[Field::DDCFiles_Pathname] = fileNameFromBytes(folder + "/");
    run();
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    expectBlocksZeroAndOneStored();
}
#endif

TEST_F(DviLvdsDownload, FolderWithoutBlockFilesSendsNothing) {
    writeFile(dir.filePath("readme.txt"), {1, 2, 3});
    run();
    EXPECT_TRUE(port->written().empty());
    EXPECT_TRUE(panel.messages.isEmpty());
    // A folder without block files is no failure: the summary still appears, with the count 0,
    // whereas a missing folder ends in "Fehler".
    EXPECT_EQ(panel.term, summary(0));
}

TEST_F(DviLvdsDownload, FileOfAnotherLengthIsSentAsOneBlockAndNotCounted) {
    writeFile(dir.filePath("x00_long.bin"), blockBytes(0, 256));
    writeFile(dir.filePath("x01_short.bin"), blockBytes(1, 100));
    writeFile(dir.filePath("x02_whole.bin"), blockBytes(2));
    run();

    EXPECT_EQ(panel.messages, (QStringList{lengthMessage, lengthMessage}));
    EXPECT_EQ(outcome.messages, panel.messages);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.blocks, 1);
    EXPECT_EQ(records().size(), 48u) << "the next block follows each length message";
    EXPECT_EQ(panel.term, summary(1));
    EXPECT_EQ(stored(0), blockBytes(0)) << "the first 128 bytes of the long file";
    // The short file's missing 28 bytes go as erased bytes.
    Bytes shortBlock = blockBytes(1, 100);
    shortBlock.resize(dvi::blockLength, 0xFF);
    EXPECT_EQ(stored(1), shortBlock);
    const Bytes record13 = records()[16 + 12];
    EXPECT_EQ(Bytes(record13.begin() + 3, record13.begin() + 11),
              (Bytes{blockBytes(1)[96], blockBytes(1)[97], blockBytes(1)[98], blockBytes(1)[99],
                     0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(stored(2), blockBytes(2));
}

TEST_F(DviLvdsDownload, AFailedAnswerAtTheFifthRecordOfBlockTwoEndsTheDownload) {
    struct Case {
        const char* fault;
        QString message;
    };
    // Record 37 is the fifth of block 2, after the 16 of blocks 0 and 1.
    const Case cases[] = {
        {"nak=37", "Negativ Acknowledge"},
        {"no-answer=37", "Timeout"},
        {"two-answers=37", "Kommunikationsfehler"},
        {"other-answer=37", "Kommunikationsfehler"},
    };
    for (int block : {0, 1, 2, 3}) {
        // The number is written with two decimal digits, which read the same in hexadecimal for
        // blocks 0 to 3.
        writeFile(dir.filePath(QStringLiteral("x%1_b.bin").arg(block, 2, 10, QChar('0'))),
                  blockBytes(block));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Takes away the fault of the case before, so that one fault at a time acts on the
        // transfer.
        board.clearFaults();
        ASSERT_TRUE(board.setFault(c.fault));
        // Assigned in place, because the link keeps working on this same panel object. The fresh
        // panel has lost the folder that the constructor entered, so the field must be filled
        // again before the run.
        panel = RecordingPanel();
        panel.fields[Field::DDCFiles_Pathname] = dir.path();
        const size_t before = port->written().size();
        run();

        EXPECT_EQ(panel.messages, QStringList{c.message});
        // 37 records of 12 bytes are 444 bytes. Block 3 has a file too, so this also shows that a
        // failed answer ends the whole download, unlike a wrong file length, after which the next
        // block follows.
        EXPECT_EQ(port->written().size() - before, 37u * dvi::recordLength)
            << "no record after the fifth of block 2";
        // Blocks 0 and 1 were complete and are counted, block 2 is not. The summary appears
        // although the download broke off.
        EXPECT_EQ(panel.term, summary(2));
        EXPECT_EQ(panel.progressHistory, (std::vector<float>{0, 0, 1, 2, 0}));
        EXPECT_EQ(port->bytesWaiting(), 0) << "every answer byte is taken";
        EXPECT_FALSE(port->isOpen());
    }
}

// An answer that comes before the board can have heard the whole record belongs to an earlier
// one: like two answers at once it is surplus, and the block it came in is not counted. After
// the last record the line must stay quiet as long as another record would take.
TEST_F(DviLvdsDownload, AnAnswerThatComesTwiceIsNeverChargedToTheNextRecord) {
    writeFile(dir.filePath("x00_a.bin"), blockBytes(0));
    ASSERT_TRUE(board.setFault("answer-twice"));
    run();
    EXPECT_EQ(panel.messages, QStringList{"Kommunikationsfehler"});
    EXPECT_EQ(records().size(), 2u) << "the second FA of record 1 came while record 2 left";
    EXPECT_EQ(panel.term, summary(0));
    EXPECT_FALSE(port->isOpen());

    board.clearFaults();
    clock.advance(1.0); // what the board still sent is lost while the port is closed
    panel = RecordingPanel();
    panel.fields[Field::DDCFiles_Pathname] = dir.path();
    port->written().clear();
    port->onWrite = [this](const Bytes& written) {
        if (written.size() == size_t{dvi::recordsPerBlock} * dvi::recordLength) {
            port->answerAfterLine({dvi::ack}, 0.001); // a second FA to the last record
        }
    };
    run();
    EXPECT_EQ(panel.messages, QStringList{"Kommunikationsfehler"});
    EXPECT_EQ(records().size(), 16u);
    EXPECT_EQ(panel.term, summary(0));
}

TEST_F(DviLvdsDownload, ABlockWhoseLastAnswerCameFromALeftOverIsNotCounted) {
    // The board refuses block 0's last record, but its F5 is 5 ms late, and a stray FA comes
    // just before it: taken for the answer, the F5 then comes while block 1's first record is
    // on its way.
    writeFile(dir.filePath("x00_a.bin"), blockBytes(0));
    writeFile(dir.filePath("x01_b.bin"), blockBytes(1));
    ASSERT_TRUE(board.setFault("nak=16"));
    port->onBoardOutput = [](std::vector<sim::OutputChunk>& chunks) {
        if (chunks.front().bytes == Bytes{dvi::nak}) {
            chunks.front().delay = 0.005;
        }
    };
    port->onWrite = [this](const Bytes& written) {
        if (written.size() == 16 * dvi::recordLength) {
            port->injectInputAt(port->lineFree() + 0.001, {dvi::ack});
        }
    };
    run();
    EXPECT_EQ(panel.messages, QStringList{"Kommunikationsfehler"});
    EXPECT_EQ(records().size(), 17u);
    EXPECT_NE(stored(0), blockBytes(0));
    EXPECT_EQ(panel.term, summary(0));
}

TEST_F(DviLvdsDownload, GeneralFailureShowsFehlerAndNoSummary) {
    struct Case {
        const char* name;
        QString folder;
        QString timeout;
        QString messageContains;
        size_t recordsSent;
    };
    // The first three cases fail before anything is sent. In the last one a single record has gone
    // out when the bad time-out is noticed, since the text is read for the wait that follows the
    // record.
    const Case cases[] = {
        {"missing folder", dir.filePath("nowhere"), "3", "nowhere\" gibt es nicht", 0},
        {"a file for the folder", dir.filePath("x00_a.bin"), "3",
         "x00_a.bin\" ist eine Datei, kein Ordner", 0},
        {"empty folder text", "", "3", "DDC-Ordner", 0},
        {"time-out no number", dir.path(), "x", "\"x\"", 1},
    };
    // This file serves two cases: it is the file given in place of a folder, and it is the block
    // whose first record goes out in the time-out case. The table above holds just its path, so
    // writing it here is early enough.
    writeFile(dir.filePath("x00_a.bin"), blockBytes(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel = RecordingPanel();
        panel.fields[Field::DDCFiles_Pathname] = c.folder;
        panel.fields[Field::SerialComm_Timeout] = c.timeout;
        const size_t before = port->written().size();
        run();
        // The whole history is compared, not the last text alone, so a summary shown before or
        // after "Fehler" would be noticed.
        EXPECT_EQ(panel.termHistory, QStringList{"Fehler"});
        ASSERT_EQ(panel.messages.size(), 1);
        EXPECT_TRUE(panel.messages[0].contains(c.messageContains))
            << panel.messages[0].toStdString();
        EXPECT_EQ(port->written().size() - before, c.recordsSent * dvi::recordLength);
        EXPECT_EQ(panel.progressValue, 0);
        EXPECT_FALSE(port->isOpen());
    }
}

} // namespace
