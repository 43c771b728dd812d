// The board's flash image: held in pages, read back flat.
#include "FlashImage.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using kestavon::sim::FlashImage;

namespace {

// Each write sequence is applied twice, to a FlashImage and to a plain vector that serves as the
// reference, and the two must agree in contents, size and emptiness. Gaps read as 0xFF, and the
// size is the highest written address plus one. Two further tests take the image to a high address
// and build it from an existing flat vector.
struct Write {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

// The reference: the same writes into a flat vector that grows with 0xFF.
std::vector<uint8_t> flatReference(const std::vector<Write>& writes) {
    std::vector<uint8_t> flat;
    for (const Write& w : writes) {
        // Without this skip the empty write at 70000 would grow the reference to 70000 bytes,
        // while the image has to stay empty.
        if (w.bytes.empty()) {
            continue;
        }
        // The vector grows but never shrinks: after 9000 and then 3 it still has 9001 bytes.
        if (flat.size() < w.address + w.bytes.size()) {
            flat.resize(w.address + w.bytes.size(), 0xFF);
        }
        std::copy(w.bytes.begin(), w.bytes.end(), flat.begin() + static_cast<long>(w.address));
    }
    return flat;
}

} // namespace

TEST(FlashImage, ReadsBackFlatWhateverPagesTheWritesTouch) {
    const std::vector<uint8_t> run(5000, 0x5A); // longer than a page
    const struct {
        const char* what;
        std::vector<Write> writes;
    } cases[] = {
        {"nothing", {}},
        {"an empty write", {{70000, {}}}},
        {"one byte at 0", {{0, {0x11}}}},
        {"a gap below", {{10, {0x11, 0x22}}}},
        {"across a page boundary", {{4094, {1, 2, 3, 4}}}},
        {"the last byte of a page", {{4095, {0x77}}}},
        {"a run over three pages", {{4000, run}}},
        {"a later write overwrites part", {{4090, {1, 2, 3, 4, 5, 6, 7, 8}}, {4093, {0xAA, 0xBB}}}},
        {"a lower write after a higher one", {{9000, {0x99}}, {3, {0x33}}}},
        {"a written 0xFF counts toward the length", {{8191, {0xFF}}}},
    };
    for (const auto& c : cases) {
        FlashImage image;
        for (const Write& w : c.writes) {
            image.write(w.address, w.bytes.data(), w.bytes.size());
        }
        const std::vector<uint8_t> expected = flatReference(c.writes);
        EXPECT_EQ(image.flat(), expected) << c.what;
        EXPECT_EQ(image.size(), expected.size()) << c.what;
        EXPECT_EQ(image.empty(), expected.empty()) << c.what;
    }
}

TEST(FlashImage, AByteAtTheTopOfSixteenMebibytesHoldsOnePage) {
    FlashImage image;
    const uint8_t byte = 0x42;
    image.write((16u << 20) - 1, &byte, 1);
    EXPECT_EQ(image.size(), 16u << 20);
    const std::vector<uint8_t> flat = image.flat();
    ASSERT_EQ(flat.size(), 16u << 20);
    EXPECT_EQ(flat.back(), 0x42);
    // One byte differs from the 0xFF fill. std::count returns a signed number, hence 16 here and
    // 16u for the sizes.
    EXPECT_EQ(std::count(flat.begin(), flat.end(), uint8_t{0xFF}), (16 << 20) - 1);
}

TEST(FlashImage, AFlatImageReadsBackAsItWas) {
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x10, 0xFF};
    EXPECT_EQ(FlashImage(bytes).flat(), bytes);
    EXPECT_TRUE(FlashImage(std::vector<uint8_t>{}).empty());
}
