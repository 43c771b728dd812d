// Filesystem > Download: each data line of the file becomes a record of the board. Before
// it is created, the board's records of its key word that it replaces are deleted: every one
// for most kinds, for mode and video mode records only those whose timing matches, so a mode
// the board has learnt beside it stays.

#include "FileAccess.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "RecordCommand.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <memory>

namespace kestavon {

namespace {

// The line end that follows every item of the file, counted as read.
constexpr int32_t lineEndLength = 2;

// Word k (from 1) of the data line.
int32_t field(const QString& line, int k) {
    return LineVal(line, static_cast<int16_t>(k));
}

// Reads `count` words of the record found; the reply of the last read is what counts. A
// rejected read leaves RxDValue as the last full reply left it, so the word compared is a
// stale one: it clears `answered`.
int32_t wordAfterReads(CommLink& link, int count, bool& answered) {
    for (int i = 0; i < count; ++i) {
        answered = sendRecordCommand(link, cmdFsReadWord, readWordValue) && answered;
    }
    return link.RxDValue;
}

// Whether the board's record just found, of key word `key`, is the one `line` replaces.
// Mode records match when the lines per frame differ by at most one, the line frequency by
// at most 1/64 and word 4 not at all; video mode records when word 2 differs by at most one.
bool replaces(CommLink& link, uint16_t key, const QString& line, bool& answered) {
    const uint16_t type = key & 0xFF;
    if (type == recordKey::typeMode || type == (recordKey::typeMode | recordKey::factoryFlag)) {
        wordAfterReads(link, 1, answered); // word 1, the key
        const int32_t b2 = wordAfterReads(link, 1, answered);
        const int32_t b3 = wordAfterReads(link, 1, answered);
        const int32_t b4 = wordAfterReads(link, 1, answered);
        const int32_t f2 = field(line, 2);
        const int32_t f3 = field(line, 3);
        const int32_t f4 = field(line, 4);
        return f2 - 1 <= b2 && b2 <= f2 + 1 && f3 - f3 / 64 <= b3 && b3 <= f3 + f3 / 64 && b4 == f4;
    }
    if (type == recordKey::typeVideoMode ||
        type == (recordKey::typeVideoMode | recordKey::factoryFlag)) {
        const int32_t b2 = wordAfterReads(link, 2, answered);
        const int32_t f2 = field(line, 2);
        return f2 - 1 <= b2 && b2 <= f2 + 1;
    }
    return true;
}

// Writes one data line into the board: the records it replaces go, then it is created and
// its words 2 to 32 follow until the board rejects one. Returns whether the record went in
// whole and replaced the old ones: a rejected search, a rejected read of an old copy's timing
// or an unanswered deletion may leave them beside it. (The download itself goes on after a
// deletion whatever the board answered.)
bool writeRecord(CommLink& link, const QString& line) {
    Panel& panel = link.panel();
    const int32_t key = field(line, 1);
    bool searched = true;
    bool answered = true;
    for (int32_t found = 0; found < maxRecordsPerScan; ++found) {
        if (!sendRecordCommand(link, cmdFsFind, key)) {
            searched = false;
            break;
        }
        if (link.RxDValue != key) {
            // A find with 0 visits the records of every key word: for key word 0 the search
            // passes the others over, so an old copy behind them goes as well.
            if (key == 0 && link.RxDValue != noFurtherRecord) {
                continue;
            }
            break;
        }
        if (replaces(link, static_cast<uint16_t>(key), line, answered)) {
            // Later finds go on behind it.
            answered = sendRecordCommand(link, cmdFsDelete, key) && answered;
        }
    }
    if (!sendRecordCommand(link, cmdFsCreate, key)) {
        return false;
    }
    panel.setProgressRange(1, recordWords);
    panel.setProgressValue(1);
    for (int k = 2; k <= recordWords; ++k) {
        const bool accepted = sendRecordCommand(link, cmdFsWriteWord, field(line, k));
        panel.setProgressValue(static_cast<float>(k));
        if (!accepted) {
            return false;
        }
    }
    return searched && answered;
}

void download(CommLink& link, FileWithoutRecords withoutRecords, Outcome& outcome) {
    Panel& panel = link.panel();
    std::unique_ptr<TextItemReader> file;
    float fileLength = 0;
    try {
        const QString path = fileNameIn(panel, Field::FileSystem_Filename);
        // The whole file is read once before the port opens: a line that is no record (a
        // firmware file chosen by mistake) would land in the board's records. What was read
        // is what is sent: the checked copy of the file, from its start again.
        std::unique_ptr<QFile> source = openCheckedFile(path, [&](QIODevice& f) {
            if (readRecordFile(f, path).empty() && withoutRecords == FileWithoutRecords::Refused) {
                throw KestavonError(
                    QStringLiteral("Die Datei \"%1\" enthält keine Datensätze (keine Zeile beginnt "
                                   "mit \":\"); es wurde nichts gesendet.")
                        .arg(shownName(path)));
            }
        });
        fileLength = static_cast<float>(source->size());
        file = std::make_unique<TextItemReader>(std::move(source), path);
        openCommandLink(link);
        // A file the upload wrote for a board of some hundred records passes 32767 characters.
        int64_t charsRead = 0;
        panel.setProgressRange(0, fileLength);

        bool goOn = true;
        bool allAccepted = true;
        while (!file->atEnd() && goOn) {
            bool accepted = sendRecordCommand(link, cmdFsRewind, 0);
            if (accepted) {
                QString item;
                do {
                    item = file->next();
                    charsRead += item.size() + lineEndLength;
                    if (isHeading(item)) {
                        showTerm(panel, outcome, shownText(item, wholeText));
                    }
                } while (!isDataLine(item) && !file->atEnd());
                if (isDataLine(item)) {
                    allAccepted = writeRecord(link, item) && allAccepted;
                    outcome.records = outcome.records.value_or(0) + 1;
                }
                accepted = sendRecordCommand(link, cmdFsRewind, 0);
            }
            panel.setProgressRange(0, fileLength);
            panel.setProgressValue(static_cast<float>(charsRead));
            goOn = accepted;
            allAccepted = allAccepted && accepted;
        }
        panel.setProgressValue(0);
        link.closeMainPort();
        file.reset();
        outcome.reply = link.lastReply();
        if (!allAccepted) {
            outcome.fail();
        }
    } catch (const KestavonError& e) {
        link.closeMainPort();
        file.reset();
        showMessage(panel, outcome, e.description());
        panel.setProgressRange(0, fileLength);
        panel.setProgressValue(0);
    }
}

} // namespace

Outcome aFileSystem_Download(CommLink& link, FileWithoutRecords withoutRecords) {
    return runOperation(link, [&](Outcome& outcome) { download(link, withoutRecords, outcome); });
}

} // namespace kestavon
