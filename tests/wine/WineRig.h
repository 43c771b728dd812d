// The Windows programs of the windows build (build/windows) under Wine, against zeko-sim's
// boards on pseudo-terminals that the Wine prefix has as its COM ports: the prefix's COM<n> is
// whatever wine/ports/com<n> links to (scripts/wine-run.sh), and zeko-sim makes that link.
#pragma once

#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestavon::test {

struct WineResult {
    int status = -1;
    QString out; // line ends as on Linux: Windows writes CR LF
    QString err;
};

class WineRig : public testing::Test {
protected:
    static QString windowsBuild() { return QStringLiteral(KESTAVON_WINDOWS_BUILD); }
    static QString prefix() { return windowsBuild() + QStringLiteral("/wine"); }

    // What a Windows program calls the Linux path `path` (drive Z: is the root).
    static QString windowsPath(const QString& path) {
        return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace('/', '\\');
    }

    // zeko-sim with `arguments`, each of its --com N boards on the prefix's COMN.
    SimProcess boards(const QStringList& arguments) {
        QStringList linked;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            linked << arguments[i];
            if (arguments[i] == QLatin1String("--com") && i + 1 < arguments.size()) {
                const QString link = prefix() + QStringLiteral("/ports/com") + arguments[i + 1];
                QFile::remove(link); // left by a run that was stopped
                linked << arguments[++i] << QStringLiteral("--link") << link;
            }
        }
        return SimProcess(QStringLiteral(ZEKO_SIM_PATH), linked);
    }

    // Four boards in their bootstrap mode on COM1 to COM4, each writing its image to
    // bootImage(k).
    SimProcess bootBoards() {
        QStringList arguments = {QStringLiteral("--quiet")};
        for (int k = 1; k <= 4; ++k) {
            arguments << QStringLiteral("--com") << QString::number(k)
                      << QStringLiteral("--bootstrap") << QStringLiteral("--image") << bootImage(k);
        }
        return boards(arguments);
    }
    QString bootImage(int k) const { return dir.filePath(QStringLiteral("board%1.bin").arg(k)); }
    // Every board of bootBoards() stored `expected`.
    void expectBootImages(SimProcess& board, const QByteArray& expected) {
        for (int k = 1; k <= 4; ++k) {
            EXPECT_TRUE(
                board.waitForLine(QStringLiteral("COM%1 image %2").arg(k).arg(bootImage(k))));
            QFile f(bootImage(k));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == expected) << "COM" << k;
        }
    }

    // Ends every program of the prefix and its Wine server.
    static void stopWine() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), prefix());
        QProcess server;
        server.setProcessEnvironment(env);
        server.start(QStringLiteral("/usr/lib/wine/wineserver64"), {QStringLiteral("-k")});
        server.waitForFinished();
        server.start(QStringLiteral("/usr/lib/wine/wineserver64"), {QStringLiteral("-w")});
        server.waitForFinished();
    }

    // Runs the build's `program` (such as "cli/kestavon-cli.exe") under Wine.
    WineResult run(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Wine's ports on pseudo-terminals need modem lines that a pseudo-terminal lacks.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PTYMODEM_PATH));
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.start(windowsBuild() + QStringLiteral("/wine-run"),
                QStringList{windowsBuild() + '/' + program} + arguments);
        EXPECT_TRUE(p.waitForFinished(120000)) << arguments.join(' ').toStdString();
        const auto text = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).remove(QLatin1Char('\r'));
        };
        return {p.exitCode(), text(p.readAllStandardOutput()), text(p.readAllStandardError())};
    }

    QTemporaryDir dir;
};

} // namespace kestavon::test
