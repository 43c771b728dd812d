// Filesystem > Erase and the write protection of the file-system file.

#include "FileAccess.h"
#include "FileProtection.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "KestavonError.h"
#include "NumberText.h"
#include "RecordCommand.h"

namespace kestavon {

bool aFileSystem_Erase(CommLink& link) {
    Panel& panel = link.panel();
    try {
        link.SerialCommPort(true);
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
        link.SerialCommPort(false);
        if (link.RxDStatus != status::correct || count == maxRecordsPerScan) {
            panel.ShowErrMsg(communicationFailureText());
            return false;
        }
        panel.setTerm(QStringLiteral("File System Einträge gelöscht: ") + numberText(count));
        return allAnswered;
    } catch (const KestavonError& e) {
        link.SerialCommPort(false);
        panel.ShowErrMsg(e.description());
        return false;
    }
}

bool isWriteProtected(const QString& path) {
    return readWriteProtection(path).value_or(false);
}

void aFileSystem_ProtectFile(Panel& panel, bool loadonly) {
    const QString path = panel.fieldText(Field::FileSystem_Filename);
    // Only a file can be protected; an empty name or a folder leaves the entry off.
    if (!isRegularFile(path) || (!loadonly && !switchWriteProtection(path))) {
        panel.setWriteProtectEntry(false, false);
        return;
    }
    const std::optional<bool> protectedNow = readWriteProtection(path);
    panel.setWriteProtectEntry(protectedNow.has_value(), protectedNow.value_or(false));
}

} // namespace kestavon
