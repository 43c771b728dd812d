#include "RecordFileSystem.h"

#include "CommandFrame.h"

#include <utility>

namespace kestavon::sim {

namespace {

constexpr FaultName recordFaultNames[] = {
    {"reject-rewind", "N-tes cmdFsRewind abweisen", true},
    {"reject-find", "N-tes cmdFsFind abweisen", true},
    {"reject-read", "N-tes cmdFsReadWord abweisen", true},
    {"reject-write", "N-tes cmdFsWriteWord abweisen", true},
    {"reject-delete", "N-tes cmdFsDelete abweisen", true},
    {"reject-create", "N-tes cmdFsCreate abweisen", true},
    {"mute-after", "nach dem N-ten Kommando jeder Art keine Antwort mehr", true},
};
static_assert(std::size(recordFaultNames) == static_cast<size_t>(RecordFault::MuteAfter) + 1);

} // namespace

const FaultTable recordFaults = {
    "Fehler der Datensatz-Kommandos (N: das N-te Kommando, gezählt ab dem Einschalten\n"
    "des Fehlers):",
    recordFaultNames};

std::optional<RecordFault> refusingFault(uint16_t cmdItem) {
    static constexpr std::pair<uint16_t, RecordFault> refusals[] = {
        {cmdFsRewind, RecordFault::RejectRewind}, {cmdFsFind, RecordFault::RejectFind},
        {cmdFsReadWord, RecordFault::RejectRead}, {cmdFsWriteWord, RecordFault::RejectWrite},
        {cmdFsDelete, RecordFault::RejectDelete}, {cmdFsCreate, RecordFault::RejectCreate}};
    for (const auto& [command, fault] : refusals) {
        if (command == cmdItem) {
            return fault;
        }
    }
    return std::nullopt;
}

bool RecordFileSystem::isRecordCommand(uint16_t cmdItem) {
    return cmdItem >= cmdFsFind && cmdItem <= cmdFsRewind;
}

void RecordFileSystem::setRecords(std::vector<Record> records) {
    if (records.size() > capacity_) {
        records.resize(capacity_);
    }
    records_ = std::move(records);
    next_ = 0;
    found_.reset();
    writing_.reset();
    ++changes_;
}

std::optional<uint16_t> RecordFileSystem::execute(uint16_t cmdItem, uint16_t value) {
    switch (cmdItem) {
    case cmdFsRewind:
        next_ = 0;
        found_.reset();
        writing_.reset();
        return 0;
    case cmdFsFind:
        return find(value);
    case cmdFsReadWord:
        return readWord();
    case cmdFsDelete:
        return remove(value);
    case cmdFsCreate:
        return create(value);
    case cmdFsWriteWord:
        return writeWord(value);
    default:
        return std::nullopt;
    }
}

// Key 0 matches any record. With keys 5, 7, 5, two finds of 5 give records 0 and 2; a third leaves
// the cursor at the end, where only newly appended records can be found until it is put back.
std::optional<uint16_t> RecordFileSystem::find(uint16_t key) {
    found_.reset();
    for (size_t i = next_; i < records_.size(); ++i) {
        if (key == 0 || records_[i][0] == key) {
            found_ = i;
            next_ = i + 1;
            wordsRead_ = 0;
            return records_[i][0];
        }
    }
    next_ = records_.size();
    return noFurtherRecord;
}

// The first read after a find gives the key word once more.
std::optional<uint16_t> RecordFileSystem::readWord() {
    if (!found_ || wordsRead_ >= recordWords) {
        return std::nullopt;
    }
    return records_[*found_][static_cast<size_t>(wordsRead_++)];
}

std::optional<uint16_t> RecordFileSystem::remove(uint16_t key) {
    if (!found_ || records_[*found_][0] != key) {
        return std::nullopt;
    }
    const size_t gone = *found_;
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(gone));
    found_.reset();
    next_ = gone; // the record behind it has moved up into its place
    if (writing_ && *writing_ == gone) {
        writing_.reset();
    } else if (writing_ && *writing_ > gone) {
        // With record 1 deleted, a record being written at 3 now stands at 2.
        --*writing_;
    }
    ++changes_;
    return key;
}

std::optional<uint16_t> RecordFileSystem::create(uint16_t key) {
    if (records_.size() >= capacity_) {
        return std::nullopt;
    }
    Record record{};
    record[0] = key;
    records_.push_back(record);
    writing_ = records_.size() - 1;
    // The key word counts as written, so the next writeWord() fills index 1.
    wordsWritten_ = 1;
    ++changes_;
    return key;
}

std::optional<uint16_t> RecordFileSystem::writeWord(uint16_t word) {
    if (!writing_ || wordsWritten_ >= recordWords) {
        return std::nullopt;
    }
    records_[*writing_][static_cast<size_t>(wordsWritten_++)] = word;
    ++changes_;
    return word;
}

} // namespace kestavon::sim
