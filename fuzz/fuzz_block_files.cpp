// The DDC block file search: the input's lines are file names, each tried on the name
// matcher, and those that stand for a block made as empty files in a scratch folder that the
// search then reads. A name stands for block 0 to 255 or none, and for the same block
// whatever text stands between the "_" and ".bin"; the search names for each block a file of
// the folder that stands for it, and finds one for every block some file stands for. Names
// that stand for no block are left out of the folder: the search passes over them by the same
// matcher, and making and removing them was most of a run's time.
#include "DviLvdsDownload.h"
#include "FuzzCheck.h"
#include "KestavonError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kestavon;

namespace {
constexpr int namesMax = 16;

const QString& folder() {
    static const QString path = [] {
        const QString p = fuzz::scratchPath(QStringLiteral("ddc"));
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

// The files the last input made, removed before the next one makes its own.
QStringList& madeFiles() {
    static QStringList paths;
    return paths;
}

void emptyFolder() {
    for (const QString& path : madeFiles()) {
        FUZZ_CHECK(QFile::remove(path));
    }
    madeFiles().clear();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines = QString::fromUtf8(fuzz::bytes(data, size)).split(u'\n');
    emptyFolder();
    std::array<bool, dvi::blockCount> made{};
    for (qsizetype i = 0; i < lines.size() && i < namesMax; ++i) {
        const QString& name = lines[i];
        const std::optional<int> block = blockOfFileName(name);
        if (block) {
            FUZZ_CHECK(*block >= 0 && *block < dvi::blockCount);
            const QString other = name.left(4) + QStringLiteral("other") + name.right(4);
            FUZZ_CHECK(blockOfFileName(other) == block);
        }
        if (!block || name.contains(u'/') || name.contains(QChar(0))) {
            continue;
        }
        const QString path = QDir(folder()).filePath(name);
        if (madeFiles().contains(path)) {
            continue; // the same name twice
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            madeFiles().append(path);
            made[static_cast<size_t>(*block)] = true;
        }
    }

    const auto found = findBlockFiles(folder());
    for (size_t n = 0; n < found.size(); ++n) {
        FUZZ_CHECK(found[n].isEmpty() != made[n]);
        if (!found[n].isEmpty()) {
            const QFileInfo info(found[n]);
            FUZZ_CHECK(info.absolutePath() == QFileInfo(folder()).absoluteFilePath());
            FUZZ_CHECK(blockOfFileName(info.fileName()) == static_cast<int>(n));
            FUZZ_CHECK(info.isFile());
        }
    }
    return 0;
}
