// Filesystem > Erase and the write protection of the file-system file.

#include "FileAccess.h"
#include "FileProtection.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "NumberText.h"
#include "RecordCommand.h"
#include "ShownText.h"

#include <chrono>

namespace kestavon {

namespace {

void erase(CommLink& link, Outcome& outcome) {
    Panel& panel = link.panel();
    try {
        openCommandLink(link);
        // Every deletion sent counts; the window does not look at the board's replies to them.
        int32_t count = 0;
        bool allAnswered = true;
        if (sendRecordCommand(link, cmdFsRewind, 0)) {
            while (sendRecordCommand(link, cmdFsFind, 0) && link.RxDValue != noFurtherRecord &&
                   count < maxRecordsPerScan) {
                allAnswered = sendRecordCommand(link, cmdFsDelete, link.RxDValue) && allAnswered;
                ++count;
            }
        }
        link.closeMainPort();
        outcome.reply = link.lastReply();
        if (link.RxDStatus != status::correct || count == maxRecordsPerScan) {
            showMessage(panel, outcome, communicationFailureText());
            return;
        }
        outcome.records = count;
        showTerm(panel, outcome,
                 QStringLiteral("File System Einträge gelöscht: ") + numberText(count));
        if (!allAnswered) {
            outcome.fail();
        }
    } catch (const KestavonError& e) {
        link.closeMainPort();
        showMessage(panel, outcome, e.description());
    }
}

} // namespace

Outcome aFileSystem_Erase(CommLink& link) {
    return runOperation(link, [&](Outcome& outcome) { erase(link, outcome); });
}

bool isWriteProtected(const QString& path) {
    return readWriteProtection(path).value_or(false);
}

namespace {
// The write protection works on the file alone, with no link and its clock.
double steadySecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

Outcome aFileSystem_ProtectFile(Panel& panel, bool loadonly) {
    Outcome outcome;
    OutcomeTimer timer(outcome, steadySecondsNow());
    const QString path = panel.fieldText(Field::FileSystem_Filename);
    // Only a file can be protected; an empty name or a folder leaves the entry off.
    if (!isRegularFile(path) || (!loadonly && !switchWriteProtection(path))) {
        panel.setWriteProtectEntry(false, false);
        outcome.fail();
    } else {
        outcome.writeProtected = readWriteProtection(path);
        panel.setWriteProtectEntry(outcome.writeProtected.has_value(),
                                   outcome.writeProtected.value_or(false));
        if (!outcome.writeProtected) {
            outcome.fail();
        }
    }
    timer.finish(steadySecondsNow());
    return outcome;
}

Outcome setFileProtection(Panel& panel, bool wanted) {
    // The file's state first, as the window shows it; switched only when it differs.
    Outcome outcome = aFileSystem_ProtectFile(panel, true);
    if (outcome.writeProtected && *outcome.writeProtected != wanted) {
        const double before = outcome.seconds;
        const auto started = outcome.started;
        outcome = aFileSystem_ProtectFile(panel, false);
        outcome.seconds += before;
        outcome.started = started;
    }
    if (outcome.writeProtected == wanted) {
        return outcome;
    }
    const QString path = panel.fieldText(Field::FileSystem_Filename);
    showMessage(panel, outcome,
                !isRegularFile(path)
                    ? fileErrorText(path, FileUse::Read, {})
                    : QStringLiteral("Der Schreibschutz der Datei \"%1\" ließ sich nicht ändern.")
                          .arg(shownName(path)));
    return outcome;
}

} // namespace kestavon
