// The file-system operations against the board model over the in-memory port: the records
// the board holds, the record commands on the line, and what the user saw.
#pragma once

#include "BoardModel.h"
#include "CommLink.h"
#include "FileSystemFile.h"
#include "LoopbackPort.h"
#include "RecordingPanel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kestavon::test {

inline BoardRecord record(std::initializer_list<uint16_t> words) {
    BoardRecord r{};
    std::copy(words.begin(), words.end(), r.begin());
    return r;
}

class BoardFixture : public ::testing::Test {
public:
    BoardFixture() {
        auto loopback = std::make_unique<sim::LoopbackPort>(board, clock);
        port = loopback.get();
        link = std::make_unique<CommLink>(panel, clock, std::move(loopback));
        panel.fields[Field::FileSystem_Filename] = path;
    }

    void putOnBoard(const std::vector<BoardRecord>& records) {
        board.records().setRecords({records.begin(), records.end()});
    }
    std::vector<BoardRecord> boardRecords() const {
        const auto& records = board.records().records();
        return {records.begin(), records.end()};
    }

    void writeFile(const QByteArray& content, const QString& file = {}) {
        QFile f(file.isEmpty() ? path : file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray fileContent(const QString& file = {}) const {
        QFile f(file.isEmpty() ? path : file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // The record commands the board received, in order, repeats counted:
    // "rewind, find x3, rewind, find, read x32, find, rewind".
    std::string lineLog() const {
        std::string log;
        std::string last;
        int repeats = 0;
        const auto flush = [&] {
            if (repeats == 0) {
                return;
            }
            log += (log.empty() ? "" : ", ") + last;
            if (repeats > 1) {
                log += " x" + std::to_string(repeats);
            }
        };
        for (const auto& command : board.commandLog()) {
            const std::string name = commandName(command.cmdItem);
            if (name != last) {
                flush();
                last = name;
                repeats = 0;
            }
            ++repeats;
        }
        flush();
        return log;
    }

    static std::string commandName(uint16_t cmdItem) {
        switch (cmdItem) {
        case cmdFsRewind:
            return "rewind";
        case cmdFsFind:
            return "find";
        case cmdFsReadWord:
            return "read";
        case cmdFsWriteWord:
            return "write";
        case cmdFsDelete:
            return "delete";
        case cmdFsCreate:
            return "create";
        default:
            return "other";
        }
    }

    std::string messages() const { return panel.messages.join('\n').toStdString(); }

    QTemporaryDir dir;
    QString path = dir.filePath("board.ksf");
    sim::BoardModel board{1};
    ManualClock clock;
    RecordingPanel panel;
    sim::LoopbackPort* port = nullptr;
    std::unique_ptr<CommLink> link;
};

// A board with a mode record for input 0, a factory global-settings record, input settings
// for input 3 and an analog video mode record, and its file.
inline const std::vector<BoardRecord>& fourRecords() {
    static const std::vector<BoardRecord> records = {record({0x00AE, 525, 7875, 0, 640, 480}),
                                                     record({0x00BD, 1}), record({0x03A8}),
                                                     record({0x11AF, 800})};
    return records;
}

inline QByteArray fourRecordsFile() {
    QByteArray file;
    for (const BoardRecord& r : fourRecords()) {
        file += recordLines(r);
    }
    return file;
}

} // namespace kestavon::test
