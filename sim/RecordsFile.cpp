/*
 * Loads a board's records from a file, turning the reader's exceptions into std::runtime_error,
 * and saves them so that the target is replaced only when everything has been written.
 */
#include "RecordsFile.h"

#include "FileSystemFile.h"
#include "KestavonError.h"

#include <QSaveFile>
#include <stdexcept>

namespace kestavon::sim {

std::vector<Record> loadRecords(const std::string& path, size_t capacity) {
    std::vector<Record> records;
    try {
        records = readRecordFile(QString::fromStdString(path));
    } catch (const KestavonError& e) {
        // zeko-sim ends its messages with a full stop of its own.
        QString text = e.description();
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
        throw std::runtime_error(text.toStdString());
    }
    // setRecords() would silently cut the surplus, so the size is checked here.
    if (records.size() > capacity) {
        throw std::runtime_error(path + " hält " + std::to_string(records.size()) +
                                 " Datensätze, die Platine fasst " + std::to_string(capacity));
    }
    return records;
}

void saveRecords(const std::string& path, const std::vector<Record>& records) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            path + " lässt sich nicht schreiben: " + file.errorString().toStdString());
    }
    for (const Record& record : records) {
        // The result needs no check here: QSaveFile remembers a failed write, and commit() then
        // returns false and leaves the old file in place.
        file.write(recordLines(record));
    }
    if (!file.commit()) {
        throw std::runtime_error(path +
                                 " lässt sich nicht ersetzen: " + file.errorString().toStdString());
    }
}

} // namespace kestavon::sim
