// The low-latency request on devices that do not know it: it is refused quietly, and the
// line works as before.
#include "LowLatency.h"

#include <QTemporaryFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace kestavon;

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>

TEST(LowLatency, DevicesWithoutTheRequestAreLeftAsTheyAre) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    // A pseudo-terminal has no serial driver.
    EXPECT_EQ(requestLowLatency(slave), LowLatency::unknown);
    ASSERT_EQ(::write(slave, "\xAA\x55", 2), 2);
    char got[2] = {};
    ASSERT_EQ(::read(master, got, 2), 2);
    EXPECT_EQ(got[0], '\xAA');
    EXPECT_EQ(got[1], '\x55');

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    EXPECT_EQ(requestLowLatency(file.handle()), LowLatency::unknown);
    EXPECT_EQ(requestLowLatency(-1), LowLatency::unknown);
    ::close(slave);
    ::close(master);
}
#endif
