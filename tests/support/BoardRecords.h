// Records of a board's file system for the tests: one from its words, and a small board of
// four records with the file that holds them.
#pragma once

#include "FileSystemFile.h"

#include <QByteArray>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace kestavon::test {

// The record of these words, the rest 0.
inline BoardRecord record(std::initializer_list<uint16_t> words) {
    BoardRecord r{};
    std::copy(words.begin(), words.end(), r.begin());
    return r;
}

// A board with a mode record for input 0, a factory global-settings record, input settings
// for input 3 and an analog video mode record.
inline const std::vector<BoardRecord>& fourRecords() {
    static const std::vector<BoardRecord> records = {record({0x00AE, 525, 7875, 0, 640, 480}),
                                                     record({0x00BD, 1}), record({0x03A8}),
                                                     record({0x11AF, 800})};
    return records;
}

// The file of those four records.
inline QByteArray fourRecordsFile() {
    QByteArray file;
    for (const BoardRecord& r : fourRecords()) {
        file += recordLines(r);
    }
    return file;
}

} // namespace kestavon::test
