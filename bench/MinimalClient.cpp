#include "MinimalClient.h"

#include "IntelHex.h"
#include "PortLock.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kestavon::bench {

namespace {

// Any rate not listed here runs at 9600.
speed_t speedFor(int baudRate) {
    switch (baudRate) {
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

using test::safetyLine; // type 80, the 32-bit length low byte first, the checksum

constexpr uint32_t openEnded = 0x7FFFFFFF;
constexpr uint32_t endAndSafetyLines = 5 + 2 * 9; // the end record and both safety lines
constexpr uint8_t accepted = 0xFF;
constexpr int ackTimeoutMs = 3000;

} // namespace

MinimalClient::MinimalClient(const QString& devicePath, int baudRate, Holding holding)
    : holding_(holding) {
    // Looked up before the open, so a line that another program holds is not touched at all.
    if (holding_ == Holding::likeTheProgram && heldUnderItsNames(lockFolder, devicePath)) {
        throw std::runtime_error("locked: " + devicePath.toStdString());
    }
    fd_ = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && holding_ == Holding::likeTheProgram &&
        (::ioctl(fd_, TIOCEXCL) != 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)) {
        throw std::runtime_error("cannot hold " + devicePath.toStdString());
    }
    termios tio{};
    if (fd_ < 0 || tcgetattr(fd_, &tio) != 0) {
        throw std::runtime_error("cannot open " + devicePath.toStdString());
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, speedFor(baudRate));
    cfsetospeed(&tio, speedFor(baudRate));
    tcsetattr(fd_, TCSANOW, &tio);
    // Drops input that came before the line was set up; otherwise an old byte could pass for the
    // first acknowledgement.
    tcflush(fd_, TCIFLUSH);
}

MinimalClient::~MinimalClient() {
    if (fd_ >= 0) {
        // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while
        // the descriptor is still open. The flock goes with the close.
        if (holding_ == Holding::likeTheProgram) {
            ::ioctl(fd_, TIOCNXCL);
        }
        ::close(fd_);
    }
}

std::vector<uint8_t> MinimalClient::exchange(const std::vector<uint8_t>& request,
                                             size_t answerLength, int timeoutMs) {
    std::vector<uint8_t> answer(answerLength);
    // The buffer starts at full length and is cut to what came, so a time-out shows as a shorter
    // vector.
    answer.resize(exchange(request.data(), request.size(), answer.data(), answerLength, timeoutMs));
    return answer;
}

size_t MinimalClient::exchange(const uint8_t* request, size_t requestLength, uint8_t* answer,
                               size_t answerLength, int timeoutMs) {
    for (size_t done = 0; done < requestLength;) {
        ++systemCalls_;
        const ssize_t n = ::write(fd_, request + done, requestLength - done);
        if (n < 0 && errno != EINTR) {
            return 0;
        }
        // A write cut short or interrupted by a signal goes on from the first unsent byte.
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    size_t got = 0;
    while (got < answerLength) {
        pollfd p{fd_, POLLIN, 0};
        ++systemCalls_;
        // The time-out starts anew with each chunk, so an answer that trickles in may take longer
        // than timeoutMs in total.
        if (::poll(&p, 1, timeoutMs) <= 0) {
            break;
        }
        ++systemCalls_;
        const ssize_t n = ::read(fd_, answer + got, answerLength - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

bool MinimalClient::waitInSlices(int totalMs, int sliceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        // Rounded up: a rest of 0.4 ms would otherwise become a poll of 0 ms and the loop would
        // spin until the end. With 100 ms in slices of 30 the polls last about 30, 30, 30 and 10
        // ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, sliceMs))) > 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::vector<uint8_t>> hexRecords(const QByteArray& text) {
    std::vector<std::vector<uint8_t>> records;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith(':')) {
            const QByteArray bytes = QByteArray::fromHex(line.mid(1));
            records.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return records;
}

bool minimalUpdate(MinimalClient& client, const std::vector<std::vector<uint8_t>>& records) {
    const auto acknowledged = [&](const std::vector<uint8_t>& line) {
        const std::vector<uint8_t> ack = client.exchange(line, 1, ackTimeoutMs);
        return ack.size() == 1 && ack[0] == accepted;
    };
    // The total is not summed up yet, so the opening line announces the largest positive 32-bit
    // length; the closing one gives the real figure.
    if (!acknowledged(safetyLine(openEnded))) {
        return false;
    }
    uint32_t sent = 0;
    for (const std::vector<uint8_t>& record : records) {
        const bool isEnd = record.size() == 5 && record[3] == 0x01;
        // The end record is known by its 5 bytes and type 01. The total must count bytes still to
        // come: after a single 21-byte data record it is 21 + 23 = 44, the 23 being the end record
        // and both safety lines.
        if (isEnd && !acknowledged(safetyLine(sent + endAndSafetyLines))) {
            return false;
        }
        if (!acknowledged(record)) {
            return false;
        }
        sent += static_cast<uint32_t>(record.size());
    }
    return true;
}

} // namespace kestavon::bench
