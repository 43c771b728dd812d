// The file-system operations against the board model over the in-memory port: the records
// the board holds, the record commands on the line, and what the user saw.
#pragma once

#include "BoardRecords.h"
#include "BoardRig.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace kestavon::test {

class BoardFixture : public ::testing::Test, public BoardRig {
public:
    BoardFixture() { panel.fields[Field::FileSystem_Filename] = path; }

    void putOnBoard(const std::vector<BoardRecord>& records) {
        board.records().setRecords({records.begin(), records.end()});
    }
    std::vector<BoardRecord> boardRecords() const {
        const auto& records = board.records().records();
        return {records.begin(), records.end()};
    }

    void writeFile(const QByteArray& content, const QString& file = {}) {
        test::writeFile(file.isEmpty() ? path : file, content);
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

    QTemporaryDir dir;
    QString path = dir.filePath("board.ksf");
};

} // namespace kestavon::test
