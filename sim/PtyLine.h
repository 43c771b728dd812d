// A pseudo-terminal that stands in for one COM port of zeko-sim: the board's side is the
// master; the program under test opens the slave (or a symbolic link to it) as its port.
// POSIX only.
#pragma once

#include "SerialPort.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestavon::sim {

class PtyLine {
public:
    // Opens a master/slave pair; the slave is set raw (no echo, no CR/LF translation) and held
    // open here, so the master keeps working while the program closes and reopens its port.
    // Throws std::runtime_error with a German description.
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // The line settings the program last gave the slave.
    LineSettings lineSettings() const;

    // Everything the program has sent so far (non-blocking; empty when nothing waits).
    std::vector<uint8_t> readAvailable();
    // Writes what the line takes now; returns the number of bytes written.
    size_t write(const uint8_t* bytes, size_t count);

    // Makes `path` a symbolic link to the slave, replacing an older symbolic link there; it is
    // removed again when the line closes. Throws std::runtime_error.
    void createLink(const std::string& path);
    const std::string& linkPath() const { return link_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string link_;
};

// Whether `path` is free for createLink: missing, or a symbolic link.
bool linkPathUsable(const std::string& path);

} // namespace kestavon::sim
