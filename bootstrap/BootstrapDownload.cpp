#include "BootstrapDownload.h"

#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "TextItemReader.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kestavon {

namespace {

using boot::identification;
using boot::posLastHigh;
using boot::posLastLow;
using boot::primaryLength;
using boot::smallestAccept;
using boot::startByte;
using boot::zeroByte;

constexpr uint8_t sendOnly = 1;
constexpr uint8_t receiveOnly = 2;
constexpr uint8_t sendAndReceive = 3;

constexpr std::array<uint8_t, primaryLength> primaryTemplate = {
    0x76, 0x89, 0x04, 0x00, 0xE6, 0xF0, 0x10, 0xE1, 0x9A, 0xB7, 0xFE, 0x70, 0xA4, 0x00, 0xB2, 0xFE,
    0x7E, 0xB7, 0xB4, 0x00, 0xB0, 0xFE, 0x86, 0xF0, 0xB3, 0xE4, 0x3D, 0xF6, 0xEA, 0x00, 0x10, 0xE1};

// The ports of boards whose answer is not `good` drop out with "<text> <k>"; their ports stay
// open until the end.
template <typename Good> void checkAnswers(BootGroup& group, const QString& text, Good good) {
    for (int k = 1; k <= BootGroup::slotCount; ++k) {
        const auto slot = static_cast<size_t>(k);
        if (group.BootActive[slot] == -1 && !good(group.BootRxByte[slot])) {
            group.show(QStringLiteral("%1 %2").arg(text).arg(k));
            group.BootActive[slot] = 0;
        }
    }
}

// The boards still being loaded.
int runningBoards(const BootGroup& group) {
    int running = 0;
    for (int k = 1; k <= BootGroup::slotCount; ++k) {
        running += group.BootActive[static_cast<size_t>(k)] == -1 ? 1 : 0;
    }
    return running;
}

struct Aborted {};

} // namespace

std::array<uint8_t, primaryLength> bootPrimary(const SecondaryLoader& loader) {
    std::array<uint8_t, primaryLength> primary = primaryTemplate;
    const uint32_t last =
        uint32_t{boot::loadStart} + static_cast<uint32_t>(loader.BootSecondaryLast);
    primary[posLastLow] = static_cast<uint8_t>(last & 0xFF);
    primary[posLastHigh] = static_cast<uint8_t>((last >> 8) & 0xFF);
    return primary;
}

namespace {

void download(BootGroup& group, const SecondaryLoader& loader) {
    Panel& panel = group.panel();
    // The whole main file is checked before any port opens: a broken line found only when it
    // is due would leave the boards half loaded.
    QString path;
    std::unique_ptr<QFile> source;
    try {
        path = fileNameIn(panel, Field::Firmware_Update_FileName);
        source = openIntelHexFile(path, EndRecord::AnyCase);
    } catch (const KestavonError& e) {
        group.show(e.description());
        return;
    }

    for (int k = 1; k <= BootGroup::slotCount; ++k) {
        group.boot_OpenPort(group.port(k), static_cast<uint8_t>(k),
                            group.BootActive[static_cast<size_t>(k)]);
    }
    // From here a failure (a file that cannot be read, a port that fails, a time-out field
    // that is no number) ends the download with its description; open ports stay open and the
    // display keeps its last state.
    std::unique_ptr<TextItemReader> file;
    const auto release = [&] {
        file.reset();
        source.reset();
    };
    try {
        group.boot_ClearBuffer();
        group.boot_SetStatus(bootIdle, -1, 0);
        group.boot_SetStatus(bootOpened, bootIdle, -1);
        group.boot_ShowStatus();
        const std::array<uint8_t, primaryLength> primary = bootPrimary(loader);

        group.boot_SetErrMsg({}, {});
        if (group.boot_Sendbyte(zeroByte, sendAndReceive)) {
            release();
            group.show(QStringLiteral("No First Byte"));
            return;
        }
        group.boot_SetStatus(bootSilent, bootOpened, 0);
        group.boot_SetStatus(bootRunning, bootOpened, -1);
        group.boot_ShowStatus();

        checkAnswers(group, QStringLiteral("Wrong first byte on COM"),
                     [](uint8_t b) { return b == identification; });
        group.boot_SetStatus(bootFailed, bootRunning, 0);
        group.boot_ShowStatus();

        try {
            for (uint8_t b : primary) {
                group.boot_Sendbyte(b, sendOnly);
            }

            group.boot_SetErrMsg(QStringLiteral("Send Bootstrap Loader: Wrong Echo"),
                                 QStringLiteral("Send Bootstrap Loader: No Echo"));
            panel.setProgressRange(0, static_cast<float>(loader.BootSecondaryLast));
            showTerm(panel, group.outcome(), QStringLiteral("Send BootStrap"));
            for (int i = 0; i <= loader.BootSecondaryLast; ++i) {
                if (group.boot_Sendbyte(loader.BootSecondary[static_cast<size_t>(i)],
                                        sendAndReceive)) {
                    throw Aborted{};
                }
                panel.setProgressValue(static_cast<float>(i));
            }

            group.boot_SetErrMsg({}, QStringLiteral("No Bootstrap Start Byte"));
            const int runningBefore = runningBoards(group);
            const auto noteTheLoader = [&] {
                if (loader.builtIn && runningBoards(group) < runningBefore) {
                    group.show(builtInLoaderNote);
                }
            };
            if (group.boot_Sendbyte(zeroByte, receiveOnly)) {
                noteTheLoader();
                throw Aborted{};
            }
            checkAnswers(group, QStringLiteral("Wrong Bootstrap Start Byte on COM"),
                         [](uint8_t b) { return b == startByte; });
            noteTheLoader();
            group.boot_SetStatus(bootFailed, bootRunning, 0);
            group.boot_ShowStatus();

            const qint64 fileLength = source->size();
            file = std::make_unique<TextItemReader>(std::move(source), path);
            panel.setProgressRange(0, static_cast<float>(fileLength));
            qint64 lineNumber = 0;

            group.boot_SetErrMsg({}, QStringLiteral("Send Main: No Ack"));
            int longestLine = 0; // bytes
            while (!file->atEnd()) {
                const QString item = file->next();
                ++lineNumber;
                panel.setProgressValue(static_cast<float>(file->position()));
                showTerm(panel, group.outcome(), sentLineText(lineNumber, item));
                if (isBlankItem(item)) {
                    continue;
                }
                const QString line = withoutTrailingBlanks(item);
                // Positions count from 1 and the record mark at 1 is not sent: the pair at p
                // is line[p - 1], line[p].
                for (int p = 2; p < line.size(); p += 2) {
                    if (group.boot_Sendbyte(hexPair(line[p - 1], line[p]), sendOnly)) {
                        throw Aborted{};
                    }
                }
                longestLine = std::max(longestLine, static_cast<int>(line.size() / 2));
                if (group.boot_Sendbyte(zeroByte, receiveOnly)) {
                    throw Aborted{};
                }
                checkAnswers(group, QStringLiteral("Send Main: NACK on COM"),
                             [](uint8_t b) { return b >= smallestAccept; });
            }
            // A board that answers once more after the last line, within the time the longest
            // line takes, may have had one of its answers charged to the wrong line.
            group.boot_CheckQuiet(longestLine);
            // Every character the file holds has been read, whatever its line ends are.
            if (file->position() != fileLength) {
                group.show(QStringLiteral("File not complete Transmitted"));
            }

            group.boot_SetStatus(bootFailed, bootRunning, 0);
            group.boot_SetStatus(bootDone, bootRunning, -1);
            group.boot_ShowStatus();
            release();
            panel.setProgressValue(0);
            group.boot_ClosePorts();
        } catch (const Aborted&) {
            release();
            group.boot_ClosePorts();
            group.boot_SetStatus(bootFailed, bootRunning, 0);
            group.boot_ShowStatus();
            group.show(QStringLiteral("Abbruch"));
        }
    } catch (const KestavonError& e) {
        // The file is released before the user reads why.
        release();
        group.show(e.description());
    }
}

} // namespace

Outcome aBootstrab_Download(BootGroup& group, const SecondaryLoader& loader) {
    group.outcome() = Outcome{};
    OutcomeTimer timer(group.outcome(), group.link().steadyNow());
    download(group, loader);
    Outcome& outcome = group.outcome();
    outcome.builtInLoader = loader.builtIn;
    bool anyDone = false;
    bool anyFailed = false;
    for (int k = 1; k <= BootGroup::slotCount; ++k) {
        outcome.boards.push_back({k, group.state(k), group.shownStatus(k)});
        anyDone = anyDone || group.state(k) == bootDone;
        anyFailed = anyFailed || group.state(k) == bootFailed;
    }
    // A production bench needs every board that took part loaded, and one at least.
    if (!anyDone || anyFailed) {
        outcome.fail();
    }
    timer.finish(group.link().steadyNow());
    return std::exchange(outcome, Outcome{});
}

} // namespace kestavon
