// Four boards on COM1 to COM4 over in-memory ports on one manual clock, the port group
// around them, and a main file of a small image.
#pragma once

#include "BoardRig.h"
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "BootstrapMode.h"
#include "IntelHex.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <array>
#include <memory>

namespace kestavon::test {

struct BootRig : BoardRig {
    explicit BootRig(RecordingPanel* customPanel = nullptr)
        : BoardRig({.boards = 4, .commPort = 9, .panel = customPanel}) {
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        writeMainFile(intelHex(image));
        // The group asks for the ports of slots 2 to 4 in turn.
        group = std::make_unique<BootGroup>(
            link, [this]() -> std::unique_ptr<SerialPort> { return nextPort(9); });
        for (sim::BoardModel& board : boards) {
            startBootstrap(board);
        }
    }

    void writeMainFile(const QByteArray& text) {
        writeFile(mainFile, text);
        panel.fields[Field::Firmware_Update_FileName] = mainFile;
    }

    void download(const SecondaryLoader& loader = boot_LoadSecondary()) {
        outcome = aBootstrab_Download(*group, loader);
    }

    Outcome outcome;

    // The port of slot k, 1 to 4.
    sim::LoopbackPort* slot(int k) const { return ports.at(static_cast<size_t>(k - 1)); }

    // The image as the boards store it (flat from address 0).
    std::vector<uint8_t> storedImage(int k) {
        return boards[static_cast<size_t>(k - 1)].storedImage();
    }
    // The four fields' texts after the state texts, as " OK ", " ERR ".
    std::array<QString, 4> states() const {
        std::array<QString, 4> s;
        for (size_t i = 0; i < 4; ++i) {
            s[i] = panel.bootText[i].mid(5); // after "COM k"
        }
        return s;
    }

    QTemporaryDir dir;
    QString mainFile = dir.filePath("main.h86");
    std::vector<uint8_t> image = std::vector<uint8_t>(40); // three data lines and the end
    std::unique_ptr<BootGroup> group;
};

} // namespace kestavon::test
