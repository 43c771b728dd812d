#include "FileProtection.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <windows.h>
#else
#include "FileName.h"

#include <sys/stat.h>
#endif

namespace kestavon {

#ifdef Q_OS_WIN

namespace {
// The pointer borrows the string's own buffer, so callers keep the QString in a named local until
// the system call returns.
const wchar_t* nativePath(const QString& native) {
    return reinterpret_cast<const wchar_t*>(native.utf16());
}

// The attributes of the file itself, not of a symbolic link to it.
QString target(const QString& path) {
    // Empty when the path doesn't exist; the raw path then goes on and the attribute query fails
    // on it.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return QDir::toNativeSeparators(resolved.isEmpty() ? path : resolved);
}
} // namespace

std::optional<bool> readWriteProtection(const QString& path) {
    const QString native = target(path);
    const DWORD attributes = GetFileAttributesW(nativePath(native));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool switchWriteProtection(const QString& path) {
    const std::optional<bool> protectedNow = readWriteProtection(path);
    if (!protectedNow) {
        return false;
    }
    const QString native = target(path);
    // The whole set is replaced: hidden, system and archive go as well.
    return SetFileAttributesW(nativePath(native),
                              *protectedNow ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY) != 0;
}

#else

namespace {
constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// Drops the file type bits of st_mode but keeps setuid, setgid and sticky for chmod.
constexpr mode_t permissionBits = 07777;

std::optional<mode_t> fileMode(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(fileNameBytes(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_mode;
}
} // namespace

std::optional<bool> readWriteProtection(const QString& path) {
    const std::optional<mode_t> mode = fileMode(path);
    if (!mode) {
        return std::nullopt;
    }
    return (*mode & anyWrite) == 0;
}

bool switchWriteProtection(const QString& path) {
    const std::optional<mode_t> mode = fileMode(path);
    if (!mode) {
        return false;
    }
    const mode_t bits = *mode & permissionBits;
    const mode_t changed = (bits & anyWrite) == 0 ? (bits | S_IWUSR) : (bits & ~anyWrite);
    return ::chmod(fileNameBytes(path).constData(), changed) == 0;
}

#endif

} // namespace kestavon
