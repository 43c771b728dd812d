// zeko-sim started as a child process: its boards' device paths, and the frames it printed.
#pragma once

#include <QProcess>
#include <QStringList>
#include <map>

namespace kestavon::test {

class SimProcess {
public:
    // Starts `program` (zeko-sim) with `arguments` and waits until it prints "ready".
    // Throws std::runtime_error when it does not start.
    SimProcess(const QString& program, const QStringList& arguments);
    ~SimProcess();

    // COM number -> pseudo-terminal path, from zeko-sim's start lines.
    const std::map<int, QString>& ports() const { return ports_; }

    // Every line printed so far (reads what is waiting, does not block).
    QStringList lines();
    // Waits up to `milliseconds` until a printed line contains `text`.
    bool waitForLine(const QString& text, int milliseconds = 5000);

    QProcess& process() { return process_; }

private:
    void readAvailable();

    QProcess process_;
    QStringList lines_;
    QByteArray partial_;
    std::map<int, QString> ports_;
};

} // namespace kestavon::test
