// The board's record file system as the command link reaches it: records of 32 words, word 1
// the key word, kept in the order they were created. cmdFsFind walks them from a cursor that
// cmdFsRewind puts back to the first; cmdFsCreate appends a record whose words 2 to 32 the
// following cmdFsWriteWord commands fill.
#pragma once

#include "Faults.h"
#include "FileSystemFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon::sim {

// A record as the file-system file holds it (recordWords words, noFurtherRecord at the end).
using Record = BoardRecord;

// A board refuses a record command by answering with this in place of the command's echo.
constexpr uint16_t refusedCommand = 0x0000;

// How the board refuses record commands: the N-th command of its kind, counted from when
// the fault was switched on, is not carried out and answered without the command's echo.
enum class RecordFault {
    RejectRewind,
    RejectFind,
    RejectRead,
    RejectWrite,
    RejectDelete,
    RejectCreate,
    MuteAfter, // no reply to any command after the N-th (nor carried out), of any kind
};
extern const FaultTable recordFaults;
inline const FaultTable& faultTable(RecordFault) {
    return recordFaults;
}
// The fault that refuses the N-th command of this kind; nullopt for other commands.
std::optional<RecordFault> refusingFault(uint16_t cmdItem);

class RecordFileSystem {
public:
    // The records a board's flash holds at most.
    static constexpr size_t defaultCapacity = 1024;

    explicit RecordFileSystem(size_t capacity = defaultCapacity) : capacity_(capacity) {}

    static bool isRecordCommand(uint16_t cmdItem);

    // Carries out one record command and returns the reply value, or nullopt when the board
    // refuses it: a read beyond word 32 or without a record found, a delete whose key word
    // is not the found record's, a write beyond word 32 or without a record created, a create
    // when the file system is full.
    std::optional<uint16_t> execute(uint16_t cmdItem, uint16_t value);

    const std::vector<Record>& records() const { return records_; }
    // Replaces every record; the cursor goes back to the first. Records beyond the capacity
    // are dropped.
    void setRecords(std::vector<Record> records);
    size_t capacity() const { return capacity_; }

    // Counts each change of the records (create, word written, delete, setRecords).
    uint64_t changes() const { return changes_; }

private:
    std::optional<uint16_t> find(uint16_t key);
    std::optional<uint16_t> readWord();
    std::optional<uint16_t> remove(uint16_t key);
    std::optional<uint16_t> create(uint16_t key);
    std::optional<uint16_t> writeWord(uint16_t word);

    size_t capacity_;
    std::vector<Record> records_;
    size_t next_ = 0;               // the record the next find looks at first
    std::optional<size_t> found_;   // the record the last find found
    int wordsRead_ = 0;             // of the found record
    std::optional<size_t> writing_; // the record the last create started
    int wordsWritten_ = 0;          // of that record, its key word included
    uint64_t changes_ = 0;
};

} // namespace kestavon::sim
