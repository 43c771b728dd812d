// The secondary loader that the primary loader takes into each board's memory from 0xE110 on
// and starts there. It answers the start byte 0xCC, then takes the main file one record at a
// time and answers each with one byte (0xFC to 0xFF taken, lower refused).
//
// The built-in image carries every byte whose meaning is known: the watchdog switch-off
// A5 5A A5 A5 at its start, the end of initialisation B5 4A B5 B5, the sends of the start
// byte and of the answer bytes, the flash command bytes, and its last four bytes. The bytes in
// between are not known; each holds the low byte of its own index (0x10 at index 0x010,
// 0x3A at index 0x13A). A real board cannot run that image: a real bootstrap needs the
// loader's image as a file, named under BOOTSTRAP/SecondaryLoader in the settings.
#pragma once

#include "BootstrapProtocol.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kestavon {

// The loader as it is sent: BootSecondary(0) to BootSecondary(BootSecondaryLast); byte i
// goes to address 0xE110 + i.
struct SecondaryLoader {
    std::vector<uint8_t> BootSecondary;
    int16_t BootSecondaryLast = -1;
    bool builtIn = false; // the built-in image, which only a simulated board runs
};

// Said where the built-in image goes out: a real board does not answer its start byte.
inline const QString builtInLoaderNote =
    QStringLiteral("Der eingebaute Zweitlader läuft nur auf simulierten Platinen; eine echte "
                   "Platine braucht die Datei ihres Zweitladers (Bootstrap > Zweitlader "
                   "wählen...).");

// The board's loader area ends at boot::loadEnd: a longer image would run into memory the
// board's processor uses for itself.
constexpr int maxSecondaryLength = boot::loadEnd - boot::loadStart + 1;
// The built-in image: 900 bytes, 0xE110 to 0xE493.
constexpr int builtInSecondaryLength = 900;

// The built-in image without a file name, else the raw bytes of `imageFile`. A file that
// cannot be read, is empty or is longer than the loader area throws KestavonError naming it.
SecondaryLoader boot_LoadSecondary(const QString& imageFile = {});

} // namespace kestavon
