// The DVI/LVDS record byte for byte: its mark, the address of block and record, the data and
// the check byte, from worked examples.
#include "DviLvdsRecord.h"

#include <gtest/gtest.h>

using namespace kestavon;

namespace {

TEST(DviLvdsRecord, CarriesMarkAddressDataAndCheckByte) {
    struct Case {
        int block, record;
        DviData data;
        DviRecord bytes;
    };
    const DviData edidStart = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    const Case cases[] = {
        // 3A + 00 00 + 00 FF*6 00: the sum is 634, FF - 34 = CB.
        {0, 0, edidStart, {0x3A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xCB}},
        {0, 1, edidStart, {0x3A, 0, 0x08, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xC3}},
        {1, 0, {}, {0x3A, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x45}},
        {255, 15, {1, 2, 3, 4, 5, 6, 7, 8}, {0x3A, 0x7F, 0xF8, 1, 2, 3, 4, 5, 6, 7, 8, 0x2A}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dviLvdsRecord(dviLvdsAddress(c.block, c.record), c.data), c.bytes)
            << "block " << c.block << " record " << c.record;
    }
}

} // namespace
