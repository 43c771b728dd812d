/*
 * Runs the simulator as a child process and collects its output as whole lines in lines_. The
 * constructor blocks until "ready" appears, then builds the port map once from the lines read by
 * then. Later output arrives only when lines() or waitForLine() is called, since both go through
 * readAvailable().
 */
#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace kestavon::test {

SimProcess::SimProcess(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) {
        throw std::runtime_error("zeko-sim did not start: " + program.toStdString());
    }
    if (!waitForLine(QStringLiteral("ready"), 10000)) {
        throw std::runtime_error("zeko-sim printed no ready: " + lines().join('\n').toStdString());
    }
    // "COM3 /dev/pts/5" gives ports_[3] = "/dev/pts/5"; a second word without a leading slash is
    // skipped.
    static const QRegularExpression portLine(QStringLiteral("^COM(\\d+)\\s+(\\S+)"));
    for (const QString& line : lines_) {
        const auto m = portLine.match(line);
        if (m.hasMatch() && m.captured(2).startsWith('/')) {
            ports_[m.captured(1).toInt()] = m.captured(2);
        }
    }
}

SimProcess::~SimProcess() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

void SimProcess::readAvailable() {
    partial_ += process_.readAll();
    int end;
    // Cuts off complete lines and keeps the rest for the next read: "ab\ncd" adds "ab" and leaves
    // "cd" in partial_.
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(end)).trimmed();
        partial_.remove(0, end + 1);
    }
}

QStringList SimProcess::lines() {
    process_.waitForReadyRead(0);
    readAvailable();
    return lines_;
}

// Searches from the first line ever read, so text printed before the call also counts.
bool SimProcess::waitForLine(const QString& text, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        readAvailable();
        for (const QString& line : lines_) {
            if (line.contains(text)) {
                return true;
            }
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            return false;
        }
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

} // namespace kestavon::test
