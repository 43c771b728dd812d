// A board's flash as an update or a bootstrap download writes it: only the pages written
// are held, so a record at a high address costs a page, not the memory below it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestavon::sim {

class FlashImage {
public:
    static constexpr uint8_t erased = 0xFF; // what a byte never written reads

    FlashImage() = default;
    // An image written from address 0 with `bytes`.
    explicit FlashImage(const std::vector<uint8_t>& bytes);

    void write(uint64_t address, const uint8_t* data, size_t length);
    // The highest address written, plus one; 0 when nothing has been written.
    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Flat from address 0 up to size(), bytes never written `erased`.
    std::vector<uint8_t> flat() const;

private:
    static constexpr uint64_t pageSize = 4096;
    using Page = std::array<uint8_t, pageSize>;

    std::map<uint64_t, Page> pages_; // by page number
    uint64_t size_ = 0;
};

} // namespace kestavon::sim
