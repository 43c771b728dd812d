#include "SecondaryBootStraps.h"

#include "FileAccess.h"
#include "KestavonError.h"
#include "ShownText.h"

#include <QFile>
#include <initializer_list>
#include <memory>

namespace kestavon {

namespace {

struct KnownBytes {
    int index;
    std::initializer_list<uint8_t> bytes;
};

// The bytes of the loader whose meaning is known, at their indices.
const KnownBytes knownBytes[] = {
    // Watchdog off, then the first instructions of the set-up.
    {0x000,
     {0xA5, 0x5A, 0xA5, 0xA5, 0x0A, 0x86, 0x3F, 0x2E, 0x1A, 0x86, 0x00, 0xD2, 0x1A, 0x89, 0x01,
      0xFF}},
    {0x048, {0xB5, 0x4A, 0xB5, 0xB5}}, // end of initialisation
    {0x068, {0xE6, 0x58, 0xCC, 0x00}}, // sends the start byte 0xCC
    // Send the answers that take a line...
    {0x1D4, {0xE6, 0x58, 0xFF, 0x00}},
    {0x21A, {0xE6, 0x58, 0xFE, 0x00}},
    {0x256, {0xE6, 0x58, 0xFD, 0x00}},
    {0x25E, {0xE6, 0x58, 0xFC, 0x00}},
    // ...and those that refuse it.
    {0x264, {0xE6, 0x58, 0xFB, 0x00}},
    {0x28C, {0xE6, 0x58, 0x01, 0x00}},
    {0x294, {0xE6, 0x58, 0x00, 0x00}},
    // The flash's command bytes: unlock AA 55, sector erase 80 AA 55 30, program A0, reset F0.
    {0x2B2, {0xE6, 0xF6, 0xAA, 0x00}},
    {0x2C2, {0xE6, 0xF6, 0x55, 0x00}},
    {0x2D2, {0xE6, 0xF6, 0x80, 0x00}},
    {0x2E2, {0xE6, 0xF6, 0xAA, 0x00}},
    {0x2F2, {0xE6, 0xF6, 0x55, 0x00}},
    {0x304, {0xE6, 0xF6, 0x30, 0x00}},
    {0x336, {0xE6, 0xF6, 0xAA, 0x00}},
    {0x346, {0xE6, 0xF6, 0x55, 0x00}},
    {0x356, {0xE6, 0xF6, 0xA0, 0x00}},
    {0x372, {0xE6, 0xF6, 0xF0, 0x00}},
    {0x380, {0xFC, 0xFD, 0xCB, 0x00}}, // the last four bytes
};

SecondaryLoader builtInLoader() {
    SecondaryLoader loader;
    loader.BootSecondary.resize(builtInSecondaryLength);
    for (int i = 0; i < builtInSecondaryLength; ++i) {
        loader.BootSecondary[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    for (const KnownBytes& known : knownBytes) {
        int at = known.index;
        for (uint8_t b : known.bytes) {
            loader.BootSecondary[static_cast<size_t>(at++)] = b;
        }
    }
    loader.BootSecondaryLast = builtInSecondaryLength - 1;
    loader.builtIn = true;
    return loader;
}

} // namespace

SecondaryLoader boot_LoadSecondary(const QString& imageFile) {
    if (imageFile.isEmpty()) {
        return builtInLoader();
    }
    const std::unique_ptr<QFile> file = openFileForReading(imageFile);
    // Reading stops one byte past the loader area: that is enough to know it is too long.
    const QByteArray bytes = file->read(maxSecondaryLength + 1);
    if (file->error() != QFileDevice::NoError) {
        throwFileError(imageFile, FileUse::Read, file->errorString());
    }
    if (bytes.isEmpty()) {
        throw KestavonError(
            QStringLiteral("Die Lader-Datei \"%1\" ist leer. Es wurde nichts gesendet.")
                .arg(shownName(imageFile)));
    }
    if (bytes.size() > maxSecondaryLength) {
        throw KestavonError(
            QStringLiteral("Die Lader-Datei \"%1\" ist länger als %2 Bytes und passt nicht in den "
                           "Laderbereich 0x%3 bis 0x%4 der Platine. Es wurde nichts gesendet.")
                .arg(shownName(imageFile), QString::number(maxSecondaryLength),
                     QString::number(boot::loadStart, 16).toUpper(),
                     QString::number(boot::loadEnd, 16).toUpper()));
    }
    SecondaryLoader loader;
    loader.BootSecondary.assign(bytes.begin(), bytes.end());
    loader.BootSecondaryLast = static_cast<int16_t>(bytes.size() - 1);
    return loader;
}

} // namespace kestavon
