// The write protection of a file as the platform keeps it: on Windows the read-only
// attribute, elsewhere the write permission bits (protected: nobody may write).
#pragma once

#include <QString>
#include <optional>

namespace kestavon {

// Whether the file is protected; nullopt when its state cannot be read (no such file).
// Symbolic links are followed.
std::optional<bool> readWriteProtection(const QString& path);

// Protects an unprotected file and lifts the protection of a protected one. On Windows the
// whole attribute set becomes read-only alone or normal; elsewhere every write bit is cleared,
// or the owner's is set, the other bits staying as they are. False when it fails.
bool switchWriteProtection(const QString& path);

} // namespace kestavon
