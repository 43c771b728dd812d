// Opening the files the user names: regular files only, and the cause in German words.
#include "FileAccess.h"

#include "FileName.h"
#include "KestavonError.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kestavon;

namespace {

// Turns the outcome of an open into text: the description of the KestavonError, or an empty string
// when the file opens. No row of the table below expects an empty text, so a path that is wrongly
// accepted fails there as well. An exception of another type is not caught here and fails the test
// itself.
QString openFailure(const QString& path) {
    try {
        openFileForReading(path);
    } catch (const KestavonError& e) {
        return e.description();
    }
    return {};
}

} // namespace

TEST(FileAccess, OnlyRegularFilesAreOpenedAndEachCauseHasItsWords) {
    QTemporaryDir dir;
    const QString regular = dir.filePath("firmware.h86");
    test::writeFile(regular, ":00000001FF\r\n");
    EXPECT_TRUE(openFileForReading(regular)->isOpen());
#ifndef _WIN32
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("link.h86");
    ASSERT_TRUE(QFile::link(regular, link));
    EXPECT_TRUE(openFileForReading(link)->isOpen()) << "a link to a regular file is read";
#endif

    struct Case {
        QString path;
        QString text;
    };
    const Case cases[] = {
        {"", "Es ist kein Dateiname angegeben."},
        {dir.filePath("missing.h86"),
         QStringLiteral("Die Datei \"%1\" gibt es nicht.").arg(dir.filePath("missing.h86"))},
        {dir.path(), QStringLiteral("\"%1\" ist ein Ordner, keine Datei.").arg(dir.path())},
#ifndef _WIN32
        // A FIFO without a writer would block the open for ever.
        {fifo, QStringLiteral("\"%1\" ist keine gewöhnliche Datei, sondern ein Gerät, eine "
                              "Pipe oder ein Socket.")
                   .arg(fifo)},
        {"/dev/zero", QStringLiteral("\"/dev/zero\" ist keine gewöhnliche Datei, sondern ein "
                                     "Gerät, eine Pipe oder ein Socket.")},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openFailure(c.path), c.text) << c.path.toStdString();
    }
}

// A file rewritten in place after its check (a "cp" of the next build over it): the bytes read
// are still the bytes checked, also behind the first buffer's worth.
TEST(FileAccess, ACheckedFileReadsAsCheckedWhateverIsWrittenOverIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("firmware.h86");
    const QByteArray checked(100 * 1024, 'A');
    const QByteArray later(checked.size(), 'B');
    kestavon::test::writeFile(path, checked);
    qint64 seen = 0;
    const std::unique_ptr<QFile> file =
        openCheckedFile(path, [&](QIODevice& f) { seen = f.readAll().size(); });
    EXPECT_EQ(seen, checked.size());

    test::writeFile(path, later); // truncates the same file

    EXPECT_EQ(file->size(), checked.size());
    EXPECT_TRUE(file->readAll() == checked) << "the bytes read are not the bytes checked";
}

// The checked copy of a file on a full disk: /dev/full answers every write as a full disk
// does. The copy is refused, naming the folder, and nothing of it is checked or read.
#ifndef _WIN32
TEST(FileAccess, ACheckedCopyOnAFullDiskSaysSoAndNamesTheFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.ksf");
    // A short file waits in the copy's buffer and fails when it is flushed; a long one is
    // written at once.
    for (const qsizetype size : {10, 100 * 1024}) {
        test::writeFile(path, QByteArray(size, 'A'));
        auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full->open(QIODevice::ReadWrite));
        bool checked = false;
        try {
            openCheckedFile(
                path, [&](QIODevice&) { checked = true; }, std::move(full), "/var/tmp");
            ADD_FAILURE() << size << " bytes: a copy on a full disk was taken";
        } catch (const KestavonError& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("Die Datei \"%1\" lässt sich nicht zwischenspeichern: im "
                                     "Ordner \"/var/tmp\" ist kein Platz mehr frei (der "
                                     "Datenträger ist voll).")
                          .arg(path))
                << size;
        }
        EXPECT_FALSE(checked) << size;
    }
}

// Where the temporary folder is no folder, the copy is refused naming it and the cause.
TEST(FileAccess, ACheckedCopyNamesATemporaryFolderThatIsNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.h86");
    test::writeFile(path, "data");
    const QString plainFile = dir.filePath("tmp-file");
    test::writeFile(plainFile, QByteArray());
    const QByteArray before = qgetenv("TMPDIR");
    const auto failure = [&](const QString& tmpdir) {
        qputenv("TMPDIR", QFile::encodeName(tmpdir));
        QString text;
        try {
            openCheckedFile(path, [](QIODevice&) {});
        } catch (const KestavonError& e) {
            text = e.description();
        }
        if (before.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", before);
        }
        return text;
    };
    EXPECT_EQ(failure(dir.filePath("missing")),
              QStringLiteral("Die Datei \"%1\" lässt sich nicht zwischenspeichern: den Ordner für "
                             "Zwischendateien \"%2\" (TMPDIR) gibt es nicht.")
                  .arg(path, dir.filePath("missing")));
    const QString notAFolder = failure(plainFile);
    EXPECT_TRUE(notAFolder.startsWith(
        QStringLiteral("Die Datei \"%1\" lässt sich nicht im Ordner \"%2\" zwischenspeichern: ")
            .arg(path, plainFile)))
        << notAFolder.toStdString();
    EXPECT_FALSE(notAFolder.endsWith(": ")) << "with the system's cause";
}

TEST(FileAccess, AFileWithoutReadPermissionSaysSo) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may read any file";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.h86");
    test::writeFile(path, QByteArray());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    EXPECT_EQ(openFailure(path),
              QStringLiteral("Die Datei \"%1\" darf nicht gelesen werden: keine Berechtigung.")
                  .arg(path));
}
#endif

TEST(FileAccess, WriteFailuresNameTheFolderOrThePermission) {
    QTemporaryDir dir;
    const QString inMissingFolder = dir.filePath("nowhere/records.ksf");
    EXPECT_EQ(fileErrorText(inMissingFolder, FileUse::Write, "No such file or directory"),
              QStringLiteral("Die Datei \"%1\" lässt sich nicht anlegen: den Ordner \"%2\" gibt "
                             "es nicht.")
                  .arg(inMissingFolder, QDir::toNativeSeparators(dir.filePath("nowhere"))));
    EXPECT_EQ(fileErrorText(dir.path(), FileUse::Write, "Is a directory"),
              QStringLiteral("\"%1\" ist ein Ordner, keine Datei.").arg(dir.path()));
    // A name ending in a separator is no file to write, on Linux as on Windows.
    const QString folderName = dir.filePath("neu") + "\\";
    EXPECT_EQ(fileErrorText(folderName, FileUse::Write, {}),
              QStringLiteral("\"%1\" ist ein Ordnername, kein Dateiname.").arg(folderName));
    // The rare rest keeps the system's own text.
    EXPECT_EQ(fileErrorText(dir.filePath("a.ksf"), FileUse::Write, "No space left on device"),
              QStringLiteral("Die Datei \"%1\" lässt sich nicht schreiben: No space left on device")
                  .arg(dir.filePath("a.ksf")));
}

#ifndef _WIN32
TEST(FileAccess, AWriteWithoutPermissionNamesTheFileOrItsFolder) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write anywhere";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    const QString path = folder + "/records.ksf";
    ASSERT_TRUE(QDir().mkdir(folder));
    test::writeFile(path, QByteArray());
    // The file may be written, but it is replaced through a new file beside it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(fileErrorText(path, FileUse::Write, "Permission denied"),
              QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine "
                             "Schreibberechtigung im Ordner \"%2\".")
                  .arg(path, folder));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    EXPECT_EQ(fileErrorText(path, FileUse::Write, "Permission denied"),
              QStringLiteral("Die Datei \"%1\" darf nicht geschrieben werden: keine Berechtigung.")
                  .arg(path));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
#endif

#ifndef _WIN32
// A name from a Latin-1 system: Qt would read and write "b\uFFFDr.ksf", another file.
TEST(FileAccess, ANameThatIsNoUtf8IsReadListedAndReplacedByItsBytes) {
    using test::rawNamesIn;
    using test::readRawFile;
    test::RawNamesDir dir;
    const QByteArray folder = dir.bytes();
    const QByteArray latin1 = folder + "/b\xe4r.ksf";
    const QByteArray replacement = folder + "/b\xef\xbf\xbdr.ksf"; // where Qt would go
    test::writeRawFile(latin1, "old\r\n");
    test::writeRawFile(replacement, "other\r\n");
    const QString name = fileNameFromBytes(latin1);
    const QByteArrayList both{"b\xe4r.ksf", "b\xef\xbf\xbdr.ksf"};

    EXPECT_TRUE(isRegularFile(name));
    EXPECT_EQ(openFileForReading(name)->readAll(), "old\r\n");
    EXPECT_EQ(openCheckedFile(name, [](QIODevice&) {})->readAll(), "old\r\n");
    QStringList listed = regularFilesIn(dir.path());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{fileNameFromBytes(both[0]), fileNameFromBytes(both[1])}));

    {
        FileReplacement dropped(name);
        dropped.device().write("dropped\r\n");
    }
    EXPECT_EQ(readRawFile(latin1), "old\r\n");
    EXPECT_EQ(rawNamesIn(folder), both) << "the temporary file is gone";
    FileReplacement kept(name);
    kept.device().write("new\r\n");
    kept.commit();
    EXPECT_EQ(readRawFile(latin1), "new\r\n");
    EXPECT_EQ(readRawFile(replacement), "other\r\n");
    EXPECT_EQ(rawNamesIn(folder), both);

    // The messages show the byte as people can read it.
    const QString missing = fileNameFromBytes(folder + "/n\xe4.ksf");
    EXPECT_EQ(openFailure(missing),
              QStringLiteral("Die Datei \"%1/n\\xE4.ksf\" gibt es nicht.").arg(dir.path()));
    EXPECT_EQ(fileErrorText(fileNameFromBytes(folder + "/\xe4/a.ksf"), FileUse::Write, {}),
              QStringLiteral("Die Datei \"%1/\\xE4/a.ksf\" lässt sich nicht anlegen: den Ordner "
                             "\"%1/\\xE4\" gibt es nicht.")
                  .arg(dir.path()));
}

// The desktop's file dialog gives a chosen name as Qt reads it, each byte that is no UTF-8 as
// U+FFFD: the one file that Qt reads so is the one meant.
TEST(FileAccess, ANameFromQtMeansTheOneFileThatQtReadsSo) {
    test::RawNamesDir dir;
    ASSERT_EQ(::mkdir(dir.bytes("\xe4").constData(), 0700), 0);
    for (const char* name :
         {"b\xe4r.ksf", "\xe4/x.ksf", "c\xe4.ksf", "c\xfc.ksf", "d\xef\xbf\xbd.ksf"}) {
        test::writeRawFile(dir.bytes(name), name);
    }
    const auto fromQt = [&](const char* name) {
        return fileNameBytes(fileNameFromQt(QString::fromUtf8(dir.bytes(name))));
    };
    EXPECT_EQ(fromQt("b\xef\xbf\xbdr.ksf"), dir.bytes("b\xe4r.ksf"));
    EXPECT_EQ(fromQt("\xef\xbf\xbd/x.ksf"), dir.bytes("\xe4/x.ksf"));
    EXPECT_EQ(fromQt("c\xef\xbf\xbd.ksf"), dir.bytes("c\xef\xbf\xbd.ksf")) << "two are read so";
    EXPECT_EQ(fromQt("d\xef\xbf\xbd.ksf"), dir.bytes("d\xef\xbf\xbd.ksf")) << "it is there";
    EXPECT_EQ(fromQt("neu\xef\xbf\xbd.ksf"), dir.bytes("neu\xef\xbf\xbd.ksf"));
}
#endif
