// What the tests of both DDC downloads share: a file written from bytes, the length message,
// and a fixture with the board model behind the in-memory port and the command link on it.
#pragma once

#include "BoardModel.h"
#include "CommLink.h"
#include "LoopbackPort.h"
#include "RecordingPanel.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kestavon::test {

using Bytes = std::vector<uint8_t>;

inline const QString lengthMessage = QStringLiteral("Fehlerhafte Anzahl an Bytes übertragen");

inline void writeFile(const QString& path, const Bytes& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// The board in the mode `start` hands it, on a link whose port is the in-memory loopback.
class BoardLink : public ::testing::Test {
protected:
    explicit BoardLink(void (*start)(sim::BoardModel&)) {
        start(board);
        auto loopback = std::make_unique<sim::LoopbackPort>(board, clock);
        port = loopback.get();
        link = std::make_unique<CommLink>(panel, clock, std::move(loopback));
    }

    sim::BoardModel board;
    ManualClock clock;
    RecordingPanel panel;
    sim::LoopbackPort* port = nullptr;
    std::unique_ptr<CommLink> link;
};

} // namespace kestavon::test
