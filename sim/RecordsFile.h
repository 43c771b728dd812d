// zeko-sim's boards and the file-system file: records loaded at start and written back, in
// the layout the program's upload writes.
#pragma once

#include "RecordFileSystem.h"

#include <string>
#include <vector>

namespace kestavon::sim {

// The records of a file-system file, in its order. Throws std::runtime_error with a German
// description naming the file, also when it holds more than `capacity` records: a board
// loaded with part of a file would not be the board the file describes.
std::vector<Record> loadRecords(const std::string& path, size_t capacity);

// Writes the records to `path` through a temporary file beside it. Throws std::runtime_error.
void saveRecords(const std::string& path, const std::vector<Record>& records);

} // namespace kestavon::sim
