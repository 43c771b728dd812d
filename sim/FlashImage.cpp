/*
 * Keeps written bytes in fixed-size pages created on demand, and flat() joins them into one block
 * with the gaps filled as erased.
 */
#include "FlashImage.h"

#include <algorithm>

namespace kestavon::sim {

FlashImage::FlashImage(const std::vector<uint8_t>& bytes) {
    write(0, bytes.data(), bytes.size());
}

void FlashImage::write(uint64_t address, const uint8_t* data, size_t length) {
    if (length == 0) {
        return;
    }
    size_ = std::max(size_, address + length);
    while (length > 0) {
        // A write is split at page borders: 16 bytes at 4090 put 6 in page 0 and 10 in page 1.
        const uint64_t offset = address % pageSize;
        const size_t part = std::min<uint64_t>(length, pageSize - offset);
        auto [page, fresh] = pages_.try_emplace(address / pageSize);
        // A new page starts zeroed; without the fill its gaps would read 0.
        if (fresh) {
            page->second.fill(erased);
        }
        std::copy(data, data + part, page->second.begin() + static_cast<std::ptrdiff_t>(offset));
        address += part;
        data += part;
        length -= part;
    }
}

std::vector<uint8_t> FlashImage::flat() const {
    std::vector<uint8_t> bytes(size_, erased);
    for (const auto& [number, page] : pages_) {
        const uint64_t start = number * pageSize;
        // Cuts the last page at size_.
        const uint64_t end = std::min(start + pageSize, size_);
        std::copy(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(end - start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return bytes;
}

} // namespace kestavon::sim
