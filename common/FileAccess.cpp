#include "FileAccess.h"

#include "KestavonError.h"
#include "ShownText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace kestavon {

namespace {
constexpr qint64 copyChunkSize = 64 * 1024;
} // namespace

bool isRegularFile(const QString& path) {
    // QFileInfo::isFile() follows links and is true only for a regular file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool endsInSeparator(const QString& path) {
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

QString fileErrorText(const QString& path, FileUse use, const QString& systemText) {
    if (path.isEmpty()) {
        return QStringLiteral("Es ist kein Dateiname angegeben.");
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("\"%1\" ist ein Ordner, keine Datei.").arg(shownName(path));
    }
    if (info.exists() && !info.isFile()) {
        return QStringLiteral("\"%1\" ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe "
                              "oder ein Socket.")
            .arg(shownName(path));
    }
    if (use == FileUse::Read) {
        if (!info.exists()) {
            return QStringLiteral("Die Datei \"%1\" gibt es nicht.").arg(shownName(path));
        }
        if (!info.isReadable()) {
            return QStringLiteral("Die Datei \"%1\" darf nicht gelesen werden: keine Berechtigung.")
                .arg(shownName(path));
        }
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht lesen: %2")
            .arg(shownName(path), systemText);
    }
    if (endsInSeparator(path)) {
        return QStringLiteral("\"%1\" ist ein Ordnername, kein Dateiname.").arg(shownName(path));
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht anlegen: den Ordner \"%2\" gibt "
                              "es nicht.")
            .arg(shownName(path), shownName(QDir::toNativeSeparators(folder.filePath())));
    }
    if (info.exists() && !info.isWritable()) {
        return QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine Berechtigung.")
            .arg(shownName(path));
    }
    if (!folder.isWritable()) {
        // A file is replaced through a new file beside it, so the folder must take one.
        return QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine "
                              "Schreibberechtigung im Ordner \"%2\".")
            .arg(shownName(path), shownName(QDir::toNativeSeparators(folder.filePath())));
    }
    return QStringLiteral("Die Datei \"%1\" lässt sich nicht schreiben: %2")
        .arg(shownName(path), systemText);
}

void throwFileError(const QString& path, FileUse use, const QString& systemText) {
    throw KestavonError(fileErrorText(path, use, systemText));
}

std::unique_ptr<QFile> openFileForReading(const QString& path) {
    if (!isRegularFile(path)) {
        throwFileError(path, FileUse::Read, {});
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throwFileError(path, FileUse::Read, file->errorString());
    }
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

} // namespace kestavon
