#pragma once
// Every test process gets user folders of its own (settings, data, cache, state), removed
// when it ends: no test reads or writes the user's own files, such as the file dialog's
// history in QtProject.conf, and no test sees what another left there.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace kestavon::test {

inline void useOwnUserFolders() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kestavon-test-home-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "no folder for the test's own settings in %s\n",
                     qPrintable(QDir::tempPath()));
        std::exit(1);
    }
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
}

} // namespace kestavon::test
