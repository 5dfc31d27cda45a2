#pragma once

// A thread with a Qt event loop of its own, on which a test can run code and add observers. The job and
// its completion pass through a mutex and a condition variable, which the thread sanitizer sees, rather
// than through Qt's own (uninstrumented) hand-over.

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QObject>
#include <QThread>

namespace notifytest {

class WorkerContext : public QObject {
    Q_OBJECT
public:
    void run(std::function<void()> job) {
        std::unique_lock lock(m_mutex);
        m_job = std::move(job);
        m_done = false;
        QMetaObject::invokeMethod(this, "runJob", Qt::QueuedConnection);
        m_finished.wait(lock, [&] { return m_done; });
    }

    Q_INVOKABLE void runJob() {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            job = std::move(m_job);
        }
        job();
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_finished.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::function<void()> m_job;
    bool m_done = true;
};

class Worker {
public:
    Worker() {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~Worker() {
        m_thread.quit();
        m_thread.wait();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs `job` on the worker's thread and returns once it has run.
    void run(std::function<void()> job) { m_context.run(std::move(job)); }
    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    WorkerContext m_context;
};

}  // namespace notifytest
