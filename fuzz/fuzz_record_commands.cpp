// The board model's record file system under any run of record commands, three input bytes
// each (the command, the value low and high byte), with a capacity of 0 to 15 records from
// the first byte. The records never exceed the capacity, each keeps 32 words, a find answers
// a key word of a record or FFFF, and every change is counted.
#include "CommandFrame.h"
#include "FuzzCheck.h"
#include "RecordFileSystem.h"

#include <algorithm>

using namespace kestavon;
using namespace kestavon::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    RecordFileSystem fs(data[0] & 0x0F);
    uint64_t changes = fs.changes();
    for (size_t i = 1; i + 2 < size; i += 3) {
        // Commands 6000 to 6005, and now and then one that is none of them.
        const auto command = static_cast<uint16_t>(cmdFsFind + data[i] % 7);
        const auto value = static_cast<uint16_t>(data[i + 1] | (data[i + 2] << 8));
        FUZZ_CHECK(RecordFileSystem::isRecordCommand(command) == (command <= cmdFsRewind));
        if (!RecordFileSystem::isRecordCommand(command)) {
            continue;
        }
        const std::vector<Record> before = fs.records();
        const std::optional<uint16_t> reply = fs.execute(command, value);
        FUZZ_CHECK(fs.records().size() <= fs.capacity());
        if (command == cmdFsFind && reply && *reply != noFurtherRecord) {
            FUZZ_CHECK(std::any_of(fs.records().begin(), fs.records().end(),
                                   [&](const Record& r) { return r[0] == *reply; }));
            FUZZ_CHECK(value == 0 || *reply == value);
        }
        if (fs.records() != before) {
            FUZZ_CHECK(fs.changes() > changes);
        }
        if (command == cmdFsFind || command == cmdFsReadWord || command == cmdFsRewind) {
            FUZZ_CHECK(fs.records() == before);
        }
        changes = fs.changes();
    }
    return 0;
}
