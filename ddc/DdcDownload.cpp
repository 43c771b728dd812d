#include "DdcDownload.h"

#include "FileAccess.h"
#include "KestavonError.h"
#include "LinkFields.h"

#include <QFile>
#include <memory>

namespace kestavon {

namespace {

// The next byte of the file; false at its end. A file that fails to read throws.
bool nextByte(QFile& file, const QString& path, uint8_t& byte) {
    char c = 0;
    if (!file.getChar(&c)) {
        if (file.error() != QFileDevice::NoError) {
            throwFileError(path, FileUse::Read, file.errorString());
        }
        return false;
    }
    byte = static_cast<uint8_t>(c);
    return true;
}

} // namespace

namespace {

void ddcDownload(CommLink& link, Outcome& outcome) {
    Panel& panel = link.panel();
    std::unique_ptr<QFile> file;
    try {
        const QString path = fileNameIn(panel, Field::FileSystem_Filename);
        // A name that names no file is refused here, before the port opens or a byte leaves.
        file = openFileForReading(path);
        openCommandLink(link);
        SerialPort& port = link.Serialcomm();

        const qint64 fileLength = file->size();
        panel.setProgressRange(0, static_cast<float>(fileLength));
        panel.setProgressValue(0);
        bool goOn = true;
        // Counted in 64 bits: a file of any length can be sent whole.
        qint64 count = 0;
        const auto show = [&](const QString& text) {
            outcome.bytesAcknowledged = count;
            showMessage(panel, outcome, text);
        };

        uint8_t byte = 0;
        bool haveByte = nextByte(*file, path, byte);
        while (haveByte && goOn) {
            const double sentAt = link.steadyNow();
            port.writeByte(byte);
            link.Serialcomm_Timer_Start(timeoutField(link.panel()));
            // An echo that came before the byte can have crossed the line is a second echo of
            // an earlier byte: like two bytes in answer to one, it ends the transfer.
            const bool early =
                !link.takeEarlyBytes(port, sentAt, 1, CommLink::Then::AwaitAnswer).empty();
            link.waitForBytes(port, 1);
            if (early || port.bytesWaiting() != 1) {
                // Nothing in time, or more than the one echo: the waiting bytes stay where
                // they are.
                goOn = false;
                show(QStringLiteral("Timeout"));
            } else if (port.readByte() == byte) {
                ++count;
            } else {
                goOn = false;
                show(QStringLiteral("Kommunikationsfehler"));
            }
            haveByte = nextByte(*file, path, byte);
            panel.setProgressValue(static_cast<float>(count));
        }
        if (goOn && count > 0 &&
            !link.takeEarlyBytes(port, link.steadyNow(), 1, CommLink::Then::Return).empty()) {
            // A second echo of the last byte: the transfer's echoes are in doubt.
            --count;
            show(QStringLiteral("Timeout"));
        }
        if (count != fileLength) {
            show(QStringLiteral("Fehlerhafte Anzahl an Bytes übertragen"));
        }
        outcome.bytesAcknowledged = count;

        panel.setProgressValue(0);
        link.closeMainPort();
        file.reset();
    } catch (const KestavonError& e) {
        // Port and file are released before the user reads why.
        link.closeMainPort();
        file.reset();
        panel.setProgressValue(0);
        showMessage(panel, outcome, e.description());
    }
}

} // namespace

Outcome aFileSystem_DDCDownload(CommLink& link) {
    return runOperation(link, [&](Outcome& outcome) { ddcDownload(link, outcome); });
}

} // namespace kestavon
