// What the tests of both DDC downloads share: the length message, and the rig with the
// board in the mode the download talks to.
#pragma once

#include "BoardRig.h"
#include "TestFiles.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace kestavon::test {

using Bytes = std::vector<uint8_t>;

inline const QString lengthMessage = QStringLiteral("Fehlerhafte Anzahl an Bytes übertragen");

// The board in the mode `start` hands it, behind the link's port.
class BoardLink : public ::testing::Test, public BoardRig {
protected:
    explicit BoardLink(void (*start)(sim::BoardModel&)) { start(board); }
};

} // namespace kestavon::test
