// What every fuzz target needs: a check that stops the run with the condition that failed
// (libFuzzer then keeps the input that made it fail), the input as Qt bytes, and a scratch
// folder for inputs that must be files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

// Writes `content` as the whole file at `path` (a scratch path), with plain system calls: a
// QFile per input costs its engine and a 16 KiB buffer, many times the parse of a small file.
inline void writeScratchFile(const QString& path, const QByteArray& content) {
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        FUZZ_CHECK(n > 0);
        done += n;
    }
    FUZZ_CHECK(::close(fd) == 0);
}

} // namespace kestavon::fuzz
