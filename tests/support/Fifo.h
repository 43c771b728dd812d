// A FIFO for the tests of what must never read one: opening a FIFO to read waits for a
// writer, for ever when none comes. Should the program open it all the same, the FIFO lets
// each such open and read end after some seconds (it opens itself for writing and closes
// again, so the read sees its end), and the test fails on what it checks instead of hanging.
#pragma once

#ifndef _WIN32
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestavon::test {

class Fifo {
public:
    explicit Fifo(const QString& path) : path_(QFile::encodeName(path)) {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0) << path_.constData();
        releaser_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
                return;
            }
            while (!done_.wait_for(lock, std::chrono::milliseconds(100),
                                   [this] { return finished_; })) {
                // Succeeds only while a reader waits in its open or holds the FIFO open.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    ~Fifo() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        releaser_.join();
    }

    // Whether the FIFO is still there as a FIFO (nothing replaced it).
    bool standsAsItWas() const {
        struct stat st {};
        return ::lstat(path_.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread releaser_;
};

} // namespace kestavon::test
#endif
