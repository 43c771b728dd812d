#include "FileAccess.h"

#include "FileName.h"
#include "KestavonError.h"
#include "ShownText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestavon {

namespace {
constexpr qint64 copyChunkSize = 64 * 1024;

#ifndef Q_OS_WIN
QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file that a write to `path` reaches: the end of a chain of symbolic links, also where
// that end is not there yet. A relative link counts from the link's own folder.
QByteArray linkTarget(QByteArray path) {
    constexpr int maxLinks = 40; // as the kernel follows them
    for (int n = 0; n < maxLinks; ++n) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        QByteArray to(PATH_MAX, Qt::Uninitialized);
        const ssize_t length =
            ::readlink(path.constData(), to.data(), static_cast<size_t>(to.size()));
        if (length <= 0 || length >= to.size()) {
            break;
        }
        to.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        path = to.startsWith('/') || slash < 0 ? to : path.left(slash + 1) + to;
    }
    return path;
}
#endif
} // namespace

PathState pathState(const QString& path) {
    PathState state;
    if (path.isEmpty()) {
        return state;
    }
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    state.exists = info.exists();
    state.isDir = info.isDir();
    state.isFile = info.isFile();
    state.readable = info.isReadable();
    state.writable = info.isWritable();
    state.searchable = info.isDir() && info.isExecutable();
    state.size = info.size();
#else
    const QByteArray native = fileNameBytes(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        return state;
    }
    state.exists = true;
    state.isDir = S_ISDIR(st.st_mode);
    state.isFile = S_ISREG(st.st_mode);
    state.readable = ::access(native.constData(), R_OK) == 0;
    state.writable = ::access(native.constData(), W_OK) == 0;
    state.searchable = state.isDir && ::access(native.constData(), X_OK) == 0;
    state.size = st.st_size;
#endif
    return state;
}

bool isRegularFile(const QString& path) {
    return pathState(path).isFile;
}

QString wholePath(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).absoluteFilePath();
#else
    // QFileInfo would spoil a name that is no UTF-8; the working folder's name may be one too.
    if (path.startsWith(u'/')) {
        return QDir::cleanPath(path);
    }
    char* const working = ::getcwd(nullptr, 0);
    const QString folder = working != nullptr ? fileNameFromBytes(working) : QString();
    std::free(working);
    return QDir::cleanPath(folder + u'/' + path);
#endif
}

QString folderOf(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).absolutePath();
#else
    const QString whole = wholePath(path);
    const qsizetype slash = whole.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : whole.left(slash);
#endif
}

namespace {
// Every name in `folder` but "." and "..", as Qt cannot list them all.
QStringList namesIn(const QString& folder) {
    QStringList names;
#ifdef Q_OS_WIN
    names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot);
#else
    DIR* const entries = ::opendir(fileNameBytes(folder).constData());
    if (entries == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names << fileNameFromBytes(name);
        }
    }
    ::closedir(entries);
#endif
    return names;
}
} // namespace

QStringList regularFilesIn(const QString& folder) {
    QStringList names;
    const QDir dir(folder);
#ifdef Q_OS_WIN
    // Hidden files are those of the hidden attribute; QDir::Files leaves them out.
    const QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
#else
    QStringList entries = namesIn(folder);
    entries.removeIf([](const QString& name) { return name.startsWith(u'.'); });
#endif
    for (const QString& name : entries) {
        if (isRegularFile(dir.filePath(name))) {
            names << name;
        }
    }
    return names;
}

QString fileNameFromQt(const QString& name) {
    if (!name.contains(QChar::ReplacementCharacter) || pathState(name).exists) {
        return name;
    }
    const QStringList parts = name.split(u'/');
    QString resolved = parts.front();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = resolved + u'/' + part;
        if (part.contains(QChar::ReplacementCharacter) && !pathState(next).exists) {
            QStringList meant;
            for (const QString& entry :
                 namesIn(resolved.isEmpty() ? QStringLiteral("/") : resolved)) {
                if (QString::fromUtf8(fileNameBytes(entry)) == part) {
                    meant << entry;
                }
            }
            if (meant.size() != 1) {
                return name;
            }
            next = resolved + u'/' + meant.front();
        }
        resolved = next;
    }
    return resolved;
}

bool endsInSeparator(const QString& path) {
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

QString fileErrorText(const QString& path, FileUse use, const QString& systemText) {
    if (path.isEmpty()) {
        return QStringLiteral("Es ist kein Dateiname angegeben.");
    }
    const QString shown = shownName(path);
    const PathState state = pathState(path);
    if (state.isDir) {
        return QStringLiteral("\"%1\" ist ein Ordner, keine Datei.").arg(shown);
    }
    if (state.exists && !state.isFile) {
        return QStringLiteral("\"%1\" ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe "
                              "oder ein Socket.")
            .arg(shown);
    }
    if (use == FileUse::Read) {
        if (!state.exists) {
            return QStringLiteral("Die Datei \"%1\" gibt es nicht.").arg(shown);
        }
        if (!state.readable) {
            return QStringLiteral("Die Datei \"%1\" darf nicht gelesen werden: keine Berechtigung.")
                .arg(shown);
        }
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht lesen: %2").arg(shown, systemText);
    }
    if (endsInSeparator(path)) {
        return QStringLiteral("\"%1\" ist ein Ordnername, kein Dateiname.").arg(shown);
    }
    const QString folder = folderOf(path);
    const QString shownFolder = shownName(QDir::toNativeSeparators(folder));
    const PathState folderState = pathState(folder);
    if (!folderState.isDir) {
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht anlegen: den Ordner \"%2\" gibt "
                              "es nicht.")
            .arg(shown, shownFolder);
    }
    if (state.exists && !state.writable) {
        return QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine Berechtigung.")
            .arg(shown);
    }
    if (!folderState.writable) {
        // A file is replaced through a new file beside it, so the folder must take one.
        return QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine "
                              "Schreibberechtigung im Ordner \"%2\".")
            .arg(shown, shownFolder);
    }
    return QStringLiteral("Die Datei \"%1\" lässt sich nicht schreiben: %2").arg(shown, systemText);
}

void throwFileError(const QString& path, FileUse use, const QString& systemText) {
    throw KestavonError(fileErrorText(path, use, systemText));
}

std::unique_ptr<QFile> openFileForReading(const QString& path) {
    if (!isRegularFile(path)) {
        throwFileError(path, FileUse::Read, {});
    }
#ifdef Q_OS_WIN
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throwFileError(path, FileUse::Read, file->errorString());
    }
#else
    // Opened by its bytes, and without waiting: a name that has become a FIFO since the look
    // above must not block the open until some program writes to it.
    const int fd =
        ::open(fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throwFileError(path, FileUse::Read, systemErrorText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throwFileError(path, FileUse::Read, {});
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throwFileError(path, FileUse::Read, file->errorString());
    }
#endif
    return file;
}

namespace {

// Why the copy in `folder` could not be made.
[[noreturn]] void refuseCopy(const QString& path, const QString& folder, const QFileDevice& copy) {
    const QString where = shownName(QDir::toNativeSeparators(folder));
    if (copy.error() == QFileDevice::ResourceError) {
        // What the system says of a full disk is its own wording ("No space left on device"),
        // in English where Qt's German texts are missing.
        throw KestavonError(
            QStringLiteral("Die Datei \"%1\" lässt sich nicht zwischenspeichern: im Ordner "
                           "\"%2\" ist kein Platz mehr frei (der Datenträger ist voll).")
                .arg(shownName(path), where));
    }
    throw KestavonError(
        QStringLiteral("Die Datei \"%1\" lässt sich nicht im Ordner \"%2\" zwischenspeichern: %3")
            .arg(shownName(path), where, copy.errorString()));
}

} // namespace

std::unique_ptr<QFile> openCheckedFile(const QString& path,
                                       const std::function<void(QIODevice&)>& check) {
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        // TMPDIR names a folder that is not there; the copy would land in the working folder.
        throw KestavonError(
            QStringLiteral("Die Datei \"%1\" lässt sich nicht zwischenspeichern: den Ordner "
                           "für Zwischendateien \"%2\" (TMPDIR) gibt es nicht.")
                .arg(shownName(path), shownName(qEnvironmentVariable("TMPDIR"))));
    }
    auto copy =
        std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("kestavon-XXXXXX")));
    if (!copy->open()) {
        refuseCopy(path, folder, *copy);
    }
    return openCheckedFile(path, check, std::move(copy), folder);
}

std::unique_ptr<QFile> openCheckedFile(const QString& path,
                                       const std::function<void(QIODevice&)>& check,
                                       std::unique_ptr<QFile> copy, const QString& folder) {
    // The file is copied first and the copy is checked and read: the file itself may be
    // rewritten in place meanwhile (a "cp" of the next build over it), and an open file shows
    // the new bytes behind what it has buffered.
    {
        const std::unique_ptr<QFile> file = openFileForReading(path);
        QByteArray chunk(copyChunkSize, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file->read(chunk.data(), chunk.size());
            if (n < 0) {
                throwFileError(path, FileUse::Read, file->errorString());
            }
            if (n == 0) {
                break;
            }
            // A disk that fills up takes part of a chunk without a failure; the failure, and
            // its cause, come with the write of the rest.
            for (qint64 written = 0; written < n;) {
                const qint64 w = copy->write(chunk.constData() + written, n - written);
                if (w <= 0) {
                    refuseCopy(path, folder, *copy);
                }
                written += w;
            }
        }
    }
    if (!copy->flush() || !copy->seek(0)) {
        refuseCopy(path, folder, *copy);
    }
    check(*copy);
    if (!copy->seek(0)) {
        refuseCopy(path, folder, *copy);
    }
    return copy;
}

#ifdef Q_OS_WIN

struct FileReplacement::Parts {
    QString path;
    QSaveFile file;
};

FileReplacement::FileReplacement(const QString& path) : parts_(std::make_unique<Parts>()) {
    parts_->path = path;
    parts_->file.setFileName(path);
    if (!parts_->file.open(QIODevice::WriteOnly)) {
        throwFileError(path, FileUse::Write, parts_->file.errorString());
    }
}

FileReplacement::~FileReplacement() = default; // QSaveFile drops an uncommitted file

QIODevice& FileReplacement::device() {
    return parts_->file;
}

void FileReplacement::commit() {
    if (!parts_->file.commit()) {
        throwFileError(parts_->path, FileUse::Write, parts_->file.errorString());
    }
}

#else

struct FileReplacement::Parts {
    QString path;         // as named, for the messages
    QByteArray target;    // the file replaced: where any links lead
    QByteArray temporary; // the new content until commit()
    QFile file;
    bool committed = false;
};

FileReplacement::FileReplacement(const QString& path) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.path = path;
    p.target = linkTarget(fileNameBytes(path));
    struct stat old {};
    const bool replacing = ::stat(p.target.constData(), &old) == 0;
    if (replacing && (!S_ISREG(old.st_mode) || ::access(p.target.constData(), W_OK) != 0)) {
        throwFileError(path, FileUse::Write, systemErrorText(EACCES));
    }
    // A short name of its own beside the target: the target's name may be as long as a name
    // may be. Until it has the old file's permissions, the new file is its owner's alone.
    const qsizetype slash = p.target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : p.target.left(slash + 1);
    const mode_t mode = replacing ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        p.temporary = folder + "kestavon-" +
                      QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(p.temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throwFileError(path, FileUse::Write, systemErrorText(errno));
    }
    if (!p.file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(p.temporary.constData());
        throwFileError(path, FileUse::Write, p.file.errorString());
    }
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        const int error = errno;
        p.file.close();
        ::unlink(p.temporary.constData());
        throwFileError(path, FileUse::Write, systemErrorText(error));
    }
}

FileReplacement::~FileReplacement() {
    if (!parts_->committed) {
        parts_->file.close();
        ::unlink(parts_->temporary.constData());
    }
}

QIODevice& FileReplacement::device() {
    return parts_->file;
}

void FileReplacement::commit() {
    Parts& p = *parts_;
    // A write that failed on the way (a full disk) is remembered by the file.
    if (!p.file.flush() || p.file.error() != QFileDevice::NoError) {
        throwFileError(p.path, FileUse::Write, p.file.errorString());
    }
    if (::fsync(p.file.handle()) != 0) {
        throwFileError(p.path, FileUse::Write, systemErrorText(errno));
    }
    p.file.close();
    if (::rename(p.temporary.constData(), p.target.constData()) != 0) {
        throwFileError(p.path, FileUse::Write, systemErrorText(errno));
    }
    p.committed = true;
}

#endif

} // namespace kestavon
