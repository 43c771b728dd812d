// The operations' test bench: board models behind in-memory ports on one manual clock, a
// recording panel, and the command link over the first port. Time-outs cost no real time and
// every byte on the line, every message and every state of the board is there to check.
//
// BoardRig: board models answer as a board does. LinkRig: no board; the port only records
// what is written, and the test answers through the port's hooks.
#pragma once

#include "BoardModel.h"
#include "Clock.h"
#include "CommLink.h"
#include "LoopbackPort.h"
#include "RecordingPanel.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kestavon::test {

struct RigSetup {
    int boards = 1;   // board models, one behind each port in the order the ports are made
    int zekoNo = 1;   // the boards' device number
    int commPort = 1; // the COM port the link's port starts on
    RecordingPanel* panel = nullptr; // another panel than the rig's own (a derived one)
};

class BoardRig {
public:
    explicit BoardRig(RigSetup setup = {})
        : panel(setup.panel != nullptr ? *setup.panel : ownPanel), boards(makeBoards(setup)),
          board(boards.front()), link(panel, clock, makePort(setup.commPort)) {}
    BoardRig(const BoardRig&) = delete;
    BoardRig& operator=(const BoardRig&) = delete;

    // A further port with the next board behind it, as a port group asks for one.
    std::unique_ptr<SerialPort> nextPort(int commPort = 1) { return makePort(commPort); }

    // Every message the user saw, one a line.
    std::string messages() const { return panel.messages.join('\n').toStdString(); }

    ManualClock clock;
    RecordingPanel ownPanel;
    RecordingPanel& panel;
    std::deque<sim::BoardModel> boards;
    sim::BoardModel& board;                // the first, behind the link's port
    std::vector<sim::LoopbackPort*> ports; // in the order they were made
    sim::LoopbackPort* port = nullptr;     // the link's
    CommLink link;

private:
    static std::deque<sim::BoardModel> makeBoards(const RigSetup& setup) {
        std::deque<sim::BoardModel> made;
        for (int i = 0; i < std::max(setup.boards, 1); ++i) {
            made.emplace_back(static_cast<uint8_t>(setup.zekoNo));
        }
        return made;
    }
    std::unique_ptr<SerialPort> makePort(int commPort) {
        auto made = std::make_unique<sim::LoopbackPort>(boards.at(ports.size()), clock, commPort);
        ports.push_back(made.get());
        if (port == nullptr) {
            port = made.get();
        }
        return made;
    }
};

class LinkRig {
public:
    explicit LinkRig(RecordingPanel* otherPanel = nullptr)
        : panel(otherPanel != nullptr ? *otherPanel : ownPanel), link(panel, clock, makePort()) {}
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;

    std::string messages() const { return panel.messages.join('\n').toStdString(); }

    ManualClock clock;
    RecordingPanel ownPanel;
    RecordingPanel& panel;
    sim::LoopbackPort* port = nullptr;
    CommLink link;

private:
    std::unique_ptr<SerialPort> makePort() {
        auto made = std::make_unique<sim::LoopbackPort>(clock);
        port = made.get();
        return made;
    }
};

} // namespace kestavon::test
