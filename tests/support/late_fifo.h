#pragma once

// A named pipe whose content is written by a thread of its own, only once the test has said that
// the call which reads the pipe returned (or after a time-out). A call that reads on the calling
// thread cannot return before the bytes come, so `wroteAfterRelease()` tells whether the read ran
// somewhere else.

#include <QString>

#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qv::test {

class LateFifo {
public:
    LateFifo(QString path, QByteArray bytes) : m_path(std::move(path)), m_bytes(std::move(bytes))
    {
        // A reader that went early must fail the test, not end it.
        ::signal(SIGPIPE, SIG_IGN);
        m_made = ::mkfifo(m_path.toLocal8Bit().constData(), 0600) == 0;
        if (!m_made)
            return;
        m_writer = std::thread([this] {
            // Opening for writing waits for the reader.
            const int fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY);
            {
                std::unique_lock lock(m_mutex);
                m_released.wait_for(lock, std::chrono::seconds(2), [this] { return m_release; });
                m_wroteAfterRelease = m_release;
            }
            if (fd >= 0) {
                qsizetype done = 0;
                while (done < m_bytes.size()) {
                    const ssize_t n = ::write(fd, m_bytes.constData() + done, std::size_t(m_bytes.size() - done));
                    if (n <= 0)
                        break;
                    done += n;
                }
                ::close(fd);
            }
        });
    }

    ~LateFifo()
    {
        release();
        // A writer still waiting for a reader is let go by a reader that reads nothing.
        if (m_writer.joinable()) {
            const int fd = ::open(m_path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
            m_writer.join();
            if (fd >= 0)
                ::close(fd);
        }
        ::unlink(m_path.toLocal8Bit().constData());
    }

    bool made() const { return m_made; }
    const QString &path() const { return m_path; }

    // The reading call returned: the bytes may come.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

    bool wroteAfterRelease() const
    {
        std::lock_guard lock(m_mutex);
        return m_wroteAfterRelease;
    }

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_made = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    bool m_wroteAfterRelease = false;
    std::thread m_writer;
};

} // namespace qv::test
