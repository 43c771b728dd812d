// The DDC block file search: the input's lines are file names, each tried on the name
// matcher and made as an empty file in a scratch folder that the search then reads. A name
// stands for block 0 to 255 or none, and for the same block whatever text stands between the
// "_" and ".bin"; the search names for each block a file of the folder that stands for it,
// and finds one for every block some file stands for.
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

void emptyFolder() {
    QDir dir(folder());
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        FUZZ_CHECK(dir.remove(name));
    }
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
        if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(0)) ||
            name == QStringLiteral(".") || name == QStringLiteral("..")) {
            continue;
        }
        QFile file(QDir(folder()).filePath(name));
        if (file.open(QIODevice::WriteOnly) && block) {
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
