#include "FileAccess.h"

#include "KestavonError.h"

#include <QDir>
#include <QFileInfo>

namespace kestavon {

bool isRegularFile(const QString& path) {
    // QFileInfo::isFile() follows links and is true only for a regular file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString fileErrorText(const QString& path, FileUse use, const QString& systemText) {
    if (path.isEmpty()) {
        return QStringLiteral("Es ist kein Dateiname angegeben.");
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("\"%1\" ist ein Ordner, keine Datei.").arg(path);
    }
    if (info.exists() && !info.isFile()) {
        return QStringLiteral("\"%1\" ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe "
                              "oder ein Socket.")
            .arg(path);
    }
    if (use == FileUse::Read) {
        if (!info.exists()) {
            return QStringLiteral("Die Datei \"%1\" gibt es nicht.").arg(path);
        }
        if (!info.isReadable()) {
            return QStringLiteral("Die Datei \"%1\" darf nicht gelesen werden: keine Berechtigung.")
                .arg(path);
        }
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht lesen: %2").arg(path, systemText);
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("Die Datei \"%1\" lässt sich nicht anlegen: den Ordner \"%2\" gibt "
                              "es nicht.")
            .arg(path, QDir::toNativeSeparators(folder.filePath()));
    }
    if (!folder.isWritable() || (info.exists() && !info.isWritable())) {
        return QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine Berechtigung.")
            .arg(path);
    }
    return QStringLiteral("Die Datei \"%1\" lässt sich nicht schreiben: %2").arg(path, systemText);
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

} // namespace kestavon
