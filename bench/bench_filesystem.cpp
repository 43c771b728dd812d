// The board's file system from the main window over a pseudo-terminal against zeko-sim, which
// paces every byte at 9600 baud (11 bits a byte): an upload of the board's records, a
// download of them into the emptied board, and the same download once more into the board
// that holds them (each record then found, compared, deleted and written anew). Each is compared
// with its wire-time bound, every command frame and its reply back to back (20 bytes an exchange).
// Then the operations run alone on a panel that only records (what painting costs), and a minimal
// client (plain POSIX write, poll, read) does the same exchanges on the same line (what the line
// and zeko-sim cost).
//
//   bench_filesystem [records]      (default: 50 records, at most 255; about four minutes)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "CommandFrame.h"
#include "DeviceSerialPort.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "MinimalClient.h"
#include "RecordingPanel.h"
#include "SimProcess.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestavon;
using bench::Measure;
using bench::report;
using bench::timed;

namespace {

constexpr double exchangeSeconds = 2 * frameLength * 11.0 / 9600.0;
constexpr int replyTimeoutMs = 3000;

// The file system's exchanges on the minimal client: one command to board 1 at a time.
class FileSystemClient {
public:
    explicit FileSystemClient(const QString& path) : client_(path, 9600) {}

    // One command to board 1; false unless a correct reply came. Its value goes to `value`.
    bool send(uint16_t cmdItem, uint16_t commandValue, uint16_t& value) {
        const Frame request = buildRequest(1, cmdItem, commandValue);
        Frame reply{};
        if (client_.exchange(request.data(), request.size(), reply.data(), reply.size(),
                             replyTimeoutMs) != reply.size()) {
            return false;
        }
        value = static_cast<uint16_t>(replyValue(reply));
        return checkReply(reply, request) == status::correct;
    }

    // The upload's exchanges: a counting pass, then each record read whole.
    bool upload(std::vector<BoardRecord>& records) {
        uint16_t value = 0;
        if (!send(cmdFsRewind, 0, value)) {
            return false;
        }
        do {
            if (!send(cmdFsFind, 0, value)) {
                return false;
            }
        } while (value != noFurtherRecord);
        if (!send(cmdFsRewind, 0, value)) {
            return false;
        }
        for (;;) {
            if (!send(cmdFsFind, 0, value)) {
                return false;
            }
            if (value == noFurtherRecord) {
                break;
            }
            BoardRecord record{};
            for (uint16_t& word : record) {
                if (!send(cmdFsReadWord, 0xFFFF, word)) {
                    return false;
                }
            }
            records.push_back(record);
        }
        return send(cmdFsRewind, 0, value);
    }

    // The download's exchanges into an empty board: per record a rewind, a find that finds
    // nothing, the creation and 31 words, a rewind; then the pair of the file's last line.
    bool download(const std::vector<BoardRecord>& records) {
        uint16_t value = 0;
        for (const BoardRecord& record : records) {
            if (!send(cmdFsRewind, 0, value) || !send(cmdFsFind, record[0], value) ||
                value != noFurtherRecord || !create(record)) {
                return false;
            }
        }
        return send(cmdFsRewind, 0, value) && send(cmdFsRewind, 0, value);
    }

    // The download's exchanges into a board that holds the same mode records: per record a
    // rewind, the find of its copy and four reads to compare its timing, the deletion, a find
    // that finds nothing more, the creation and 31 words, a rewind; then the pair of the
    // file's last line.
    bool replace(const std::vector<BoardRecord>& records) {
        uint16_t value = 0;
        for (const BoardRecord& record : records) {
            if (!send(cmdFsRewind, 0, value) || !send(cmdFsFind, record[0], value) ||
                value != record[0]) {
                return false;
            }
            for (int read = 0; read < 4; ++read) {
                if (!send(cmdFsReadWord, 0xFFFF, value)) {
                    return false;
                }
            }
            if (!send(cmdFsDelete, record[0], value) || !send(cmdFsFind, record[0], value) ||
                value != noFurtherRecord || !create(record)) {
                return false;
            }
        }
        return send(cmdFsRewind, 0, value) && send(cmdFsRewind, 0, value);
    }

private:
    // The creation of `record`, its 31 words and the rewind after them.
    bool create(const BoardRecord& record) {
        uint16_t value = 0;
        if (!send(cmdFsCreate, record[0], value)) {
            return false;
        }
        for (size_t k = 1; k < record.size(); ++k) {
            if (!send(cmdFsWriteWord, record[k], value)) {
                return false;
            }
        }
        return send(cmdFsRewind, 0, value);
    }

    bench::MinimalClient client_;
};

std::vector<BoardRecord> boardRecords(int count) {
    std::vector<BoardRecord> records;
    for (int i = 0; i < count; ++i) {
        BoardRecord r{};
        // Mode records, each with a key word of its own: a download into the emptied board
        // then finds no record to compare with, so every record costs the same exchanges.
        r[0] = static_cast<uint16_t>((i << 8) | recordKey::typeMode);
        for (size_t k = 1; k < r.size(); ++k) {
            r[k] = static_cast<uint16_t>(i * 131 + static_cast<int>(k) * 17);
        }
        records.push_back(r);
    }
    return records;
}

QByteArray fileOf(const std::vector<BoardRecord>& records) {
    QByteArray file;
    for (const BoardRecord& r : records) {
        file += recordLines(r);
    }
    return file;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks zeko-sim to write board 1's records to a new file beside `path` and reads them back.
QByteArray boardFile(test::SimProcess& sim, const QString& path) {
    static int saves = 0;
    const QString file = path + QString::number(++saves);
    sim.process().write(("COM1 records save " + file + "\n").toLocal8Bit());
    return sim.waitForLine("COM1 records " + file + " ") ? readFile(file)
                                                         : QByteArray("(not saved)");
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(atoi(argv[1]), 1, 255) : 50;

    QTemporaryDir dir;
    const std::vector<BoardRecord> records = boardRecords(count);
    const QByteArray expected = fileOf(records);
    const QString start = dir.filePath("start.ksf");
    const QString uploaded = dir.filePath("upload.ksf");
    const QString saved = dir.filePath("saved.ksf");
    {
        QFile f(start);
        if (!f.open(QIODevice::WriteOnly) || f.write(expected) != expected.size()) {
            std::fprintf(stderr, "bench_filesystem: %s cannot be written\n", qPrintable(start));
            return 1;
        }
    }

    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--pace", "--com", "1", "--records", start});
    SystemClock clock;
    bench::BenchWindow window(dir.filePath("Kestavon.conf"), clock, sim.ports());
    window.setField("FileSystem_Filename", uploaded);
    const QStringList& messages = window.messages;
    QApplication::processEvents();

    test::RecordingPanel panel;
    panel.fields[Field::FileSystem_Filename] = uploaded;
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    FileSystemClient client(sim.ports().at(1));

    const double uploadBound = (34.0 * count + 5) * exchangeSeconds;
    const double downloadBound = (35.0 * count + 2) * exchangeSeconds;
    const double replaceBound = (40.0 * count + 2) * exchangeSeconds;
    std::printf("File system, %d records at 9600 baud\n", count);

    std::printf("Upload\n");
    bool ok = true;
    const auto check = [&ok](Measure m, bool content) {
        m.ok = m.ok && content;
        ok = ok && m.ok;
        return m;
    };
    const Measure upWindow = timed([&] { return window.trigger("mnuFileSystem_Upload"); });
    report("main window",
           {upWindow.seconds, upWindow.cpu, upWindow.ok && readFile(uploaded) == expected},
           uploadBound);
    QFile::remove(uploaded);
    const Measure upOperation = timed([&] {
        aFileSystem_Upload(link);
        return panel.messages.isEmpty();
    });
    report("operation", check(upOperation, readFile(uploaded) == expected), uploadBound);
    std::vector<BoardRecord> read;
    const Measure upClient = timed([&] { return client.upload(read); });
    report("minimal", check(upClient, read == records), uploadBound);

    // Each download goes into an emptied board (the erase is not measured).
    std::printf("Download\n");
    const bool erased1 = window.trigger("mnuFilesystem_Erase");
    const Measure downWindow = timed([&] { return window.trigger("mnuFileSystem_Download"); });
    report("main window", check(downWindow, erased1 && boardFile(sim, saved) == expected),
           downloadBound);
    aFileSystem_Erase(link);
    const Measure downOperation = timed([&] {
        aFileSystem_Download(link);
        return panel.messages.isEmpty();
    });
    report("operation", check(downOperation, boardFile(sim, saved) == expected), downloadBound);
    aFileSystem_Erase(link);
    const Measure downClient = timed([&] { return client.download(records); });
    report("minimal", check(downClient, boardFile(sim, saved) == expected), downloadBound);

    // Each download once more into the board that holds the same records: every record is
    // replaced.
    std::printf("Download replacing every record\n");
    const Measure againWindow = timed([&] { return window.trigger("mnuFileSystem_Download"); });
    report("main window", check(againWindow, boardFile(sim, saved) == expected), replaceBound);
    const Measure againOperation = timed([&] {
        aFileSystem_Download(link);
        return panel.messages.isEmpty();
    });
    report("operation", check(againOperation, boardFile(sim, saved) == expected), replaceBound);
    const Measure againClient = timed([&] { return client.replace(records); });
    report("minimal", check(againClient, boardFile(sim, saved) == expected), replaceBound);

    for (const QString& m : messages + panel.messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }
    return ok && messages.isEmpty() && panel.messages.isEmpty() ? 0 : 1;
}
