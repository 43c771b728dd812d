// Filesystem > Upload: two passes over the board's records, the first counting them for the
// progress bar, the second reading each whole (32 words) and writing its three lines.

#include "FileAccess.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "NumberText.h"
#include "RecordCommand.h"
#include "ShownText.h"

#include <algorithm>
#include <memory>

namespace kestavon {

namespace {

// A rejected command without which the file would not hold the board's records.
struct CommunicationFailure {};

// The file to write: a temporary file beside the target (beside the file a symbolic link
// points to) that replaces it on commit. A write-protected target is refused here, before
// the port is opened: the replacement must not get round its protection.
std::unique_ptr<FileReplacement> openForUpload(const QString& path) {
    const PathState state = pathState(path);
    if (endsInSeparator(path) || (state.exists && !state.isFile)) {
        throwFileError(path, FileUse::Write, {}); // a folder, a device: never replaced
    }
    if (state.exists && isWriteProtected(path)) {
        throw KestavonError(
            QStringLiteral("Die Datei \"%1\" ist schreibgeschützt; sie bleibt, wie sie ist.")
                .arg(shownName(path)));
    }
    return std::make_unique<FileReplacement>(path);
}

void upload(CommLink& link, Outcome& outcome) {
    Panel& panel = link.panel();
    std::unique_ptr<FileReplacement> file;
    QString path;
    bool hadFile = true;
    int32_t written = 0;
    float progressMax = 1;
    // Whatever happens, the port is closed and a previous file stays as it was. Where there
    // was none, the records read so far are kept in a new one (nothing is replaced by it),
    // and the message says so.
    const auto giveUp = [&](QString message) {
        link.closeMainPort();
        if (file && !hadFile && written > 0 && !pathState(path).exists) {
            try {
                file->commit();
                message += QStringLiteral(". Die Datei \"%1\" gab es vorher nicht; sie enthält "
                                          "die %2 bis dahin gelesenen Datensätze, nicht alle der "
                                          "Platine.")
                               .arg(shownName(path), QString::number(written));
            } catch (const KestavonError& e) {
                message += QStringLiteral(". ") + e.description();
            }
        }
        file.reset(); // an uncommitted temporary file goes, the target is untouched
        showMessage(panel, outcome, message);
        panel.setProgressRange(0, progressMax);
        panel.setProgressValue(0);
    };
    try {
        path = fileNameIn(panel, Field::FileSystem_Filename);
        hadFile = pathState(path).exists;
        file = openForUpload(path);
        openCommandLink(link);

        // Counting pass.
        int32_t counter = 0;
        if (!sendRecordCommand(link, cmdFsRewind, 0)) {
            throw CommunicationFailure{};
        }
        while (sendRecordCommand(link, cmdFsFind, 0) && link.RxDValue != noFurtherRecord) {
            if (++counter > maxRecordsPerScan) {
                throw CommunicationFailure{};
            }
        }
        if (link.RxDStatus != status::correct) {
            throw CommunicationFailure{};
        }
        progressMax = static_cast<float>(std::max(counter, 1));
        panel.setProgressRange(0, progressMax);
        panel.setProgressValue(0);
        showTerm(panel, outcome, QStringLiteral("File System Einträge: ") + numberText(counter));

        // Reading pass. Every record the board has found is read whole; a rejection
        // anywhere means the file would not hold what the board holds.
        counter = 0;
        if (!sendRecordCommand(link, cmdFsRewind, 0)) {
            throw CommunicationFailure{};
        }
        for (;;) {
            if (!sendRecordCommand(link, cmdFsFind, 0)) {
                throw CommunicationFailure{};
            }
            if (link.RxDValue == noFurtherRecord) {
                break;
            }
            BoardRecord record{};
            for (uint16_t& word : record) {
                if (!sendRecordCommand(link, cmdFsReadWord, readWordValue)) {
                    throw CommunicationFailure{};
                }
                word = static_cast<uint16_t>(link.RxDValue);
            }
            if (++counter > maxRecordsPerScan) {
                throw CommunicationFailure{};
            }
            const QString heading = recordHeading(record);
            if (counter > progressMax) {
                // More records than counted: the bar grows rather than overflowing.
                progressMax = static_cast<float>(counter);
                panel.setProgressRange(0, progressMax);
            }
            panel.setProgressValue(static_cast<float>(counter));
            file->device().write(recordLines(record));
            ++written;
            showTerm(panel, outcome, heading);
        }
        sendRecordCommand(link, cmdFsRewind, 0); // leaves the board at its first record

        link.closeMainPort();
        file->commit();
        file.reset();
        outcome.records = counter;
        panel.setProgressValue(0);
    } catch (const CommunicationFailure&) {
        giveUp(communicationFailureText());
    } catch (const KestavonError& e) {
        giveUp(e.description());
    }
}

} // namespace

Outcome aFileSystem_Upload(CommLink& link) {
    return runOperation(link, [&](Outcome& outcome) { upload(link, outcome); });
}

} // namespace kestavon
