// Four boards on COM1 to COM4 over in-memory ports on one manual clock, the port group
// around them, and a main file of a small image.
#pragma once

#include "BoardModel.h"
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "BootstrapMode.h"
#include "IntelHex.h"
#include "LoopbackPort.h"
#include "RecordingPanel.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <memory>

namespace kestavon::test {

struct BootRig {
    explicit BootRig(RecordingPanel* customPanel = nullptr)
        : panel(customPanel != nullptr ? *customPanel : ownPanel) {
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        writeMainFile(intelHex(image));
        auto first = std::make_unique<sim::LoopbackPort>(boards[0], clock, 9);
        ports[1] = first.get();
        link = std::make_unique<CommLink>(panel, clock, std::move(first));
        int next = 2;
        group = std::make_unique<BootGroup>(*link, [&]() -> std::unique_ptr<SerialPort> {
            auto port = std::make_unique<sim::LoopbackPort>(boards[static_cast<size_t>(next - 1)],
                                                            clock, 9);
            ports[static_cast<size_t>(next++)] = port.get();
            return port;
        });
        for (sim::BoardModel& board : boards) {
            startBootstrap(board);
        }
    }

    void writeMainFile(const QByteArray& text) {
        QFile f(mainFile);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        panel.fields[Field::Firmware_Update_FileName] = mainFile;
    }

    void download(const SecondaryLoader& loader = boot_LoadSecondary()) {
        outcome = aBootstrab_Download(*group, loader);
    }

    Outcome outcome;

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
    ManualClock clock;
    RecordingPanel ownPanel;
    RecordingPanel& panel;
    std::array<sim::BoardModel, 4> boards;
    std::array<sim::LoopbackPort*, 5> ports{}; // indexed by slot
    std::unique_ptr<CommLink> link;
    std::unique_ptr<BootGroup> group;
};

} // namespace kestavon::test
