/*
 * Computes where a record lies in the board's memory and packs address and data into the record,
 * closed by its check byte.
 */
#include "DviLvdsRecord.h"

#include <algorithm>

namespace kestavon {

uint16_t dviLvdsAddress(int block, int record) {
    return static_cast<uint16_t>(block * dvi::blockLength + record * dvi::dataLength);
}

DviRecord dviLvdsRecord(uint16_t address, const DviData& data) {
    DviRecord record{};
    record[0] = dvi::recordMark;
    record[dvi::posAddressHigh] = static_cast<uint8_t>(address >> 8);
    record[dvi::posAddressLow] = static_cast<uint8_t>(address & 0xFF);
    std::copy(data.begin(), data.end(), record.begin() + dvi::posData);
    unsigned sum = 0;
    for (int i = 0; i < dvi::posCheck; ++i) {
        sum += record[static_cast<size_t>(i)];
    }
    // For address 0x0088 (block 1, record 1) and eight zero bytes the sum is 3A + 00 + 88 = C2, so
    // the check byte is FF - C2 = 3D.
    record[dvi::posCheck] = static_cast<uint8_t>(dvi::checkBase - (sum & 0xFF));
    return record;
}

} // namespace kestavon
