// Files for the tests: the fixtures a program is to read, what a board or a program stored.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#endif

namespace kestavon::test {

// The whole file, or nothing when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a fixture file: `data` is its whole content afterwards. Fails the test when the file
// cannot be written whole.
inline void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        << path.toStdString() << ": " << f.errorString().toStdString();
    ASSERT_EQ(f.write(data), data.size()) << path.toStdString();
    ASSERT_TRUE(f.flush()) << path.toStdString() << ": " << f.errorString().toStdString();
}

inline void writeFile(const QString& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())));
}

// The files of both DDC downloads in `dir`: "edid.bin", 300 bytes that differ from their
// neighbours, and the folder "blocks" with the block file x01_panel.bin of its first 128.
// Returns the 300 bytes.
inline QByteArray writeDdcFiles(const QTemporaryDir& dir) {
    QByteArray data(300, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 13);
    }
    writeFile(dir.filePath(QStringLiteral("edid.bin")), data);
    QDir(dir.path()).mkdir(QStringLiteral("blocks"));
    writeFile(dir.filePath(QStringLiteral("blocks/x01_panel.bin")), data.left(128));
    return data;
}

#ifndef _WIN32
// Files by the bytes of their names, past Qt, which cannot name a file whose name is no UTF-8
// ("b\xE4r.ksf" from a Latin-1 system).
inline QByteArray readRawFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "(missing)";
    }
    QByteArray content;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
        content.append(chunk, n);
    }
    ::close(fd);
    return content;
}

inline void writeRawFile(const QByteArray& path, const QByteArray& data) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, data.constData(), static_cast<size_t>(data.size())), data.size());
    ::close(fd);
}

// A temporary folder that may hold such names: QTemporaryDir cannot remove them.
class RawNamesDir : public QTemporaryDir {
public:
    RawNamesDir() = default;
    RawNamesDir(const RawNamesDir&) = delete;
    RawNamesDir& operator=(const RawNamesDir&) = delete;
    ~RawNamesDir() {
        ::nftw(
            QFile::encodeName(path()).constData(),
            [](const char* name, const struct stat*, int, FTW*) { return std::remove(name); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    // The folder's path as bytes, and `name` (bytes) in it.
    QByteArray bytes(const QByteArray& name = {}) const {
        return QFile::encodeName(path()) + (name.isEmpty() ? QByteArray() : "/" + name);
    }
};

// Every name in the folder but "." and "..", sorted.
inline QByteArrayList rawNamesIn(const QByteArray& folder) {
    QByteArrayList names;
    DIR* const dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names << name;
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
#endif

} // namespace kestavon::test
