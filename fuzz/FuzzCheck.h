// What every fuzz target needs: a check that stops the run with the condition that failed
// (libFuzzer then keeps the input that made it fail), the input as Qt bytes, and a scratch
// folder for inputs that must be files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace kestavon::fuzz {

// The input, copied (libFuzzer's buffer must not outlive the call).
inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A path in a folder of this run, for the parsers that read files by name. In memory where
// the system offers a folder for it: a file system on disk would be most of the time.
inline QString scratchPath(const QString& name) {
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/kestavon-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kestavon-fuzz-XXXXXX"));
    return dir.filePath(name);
}

} // namespace kestavon::fuzz
