#pragma once

// A thread with a Qt event loop of its own, on which a test can run code and add observers. The job and
// its completion pass through a mutex and a condition variable, which the thread sanitizer sees, rather
// than through Qt's own (uninstrumented) hand-over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <QObject>
#include <QThread>

namespace notifytest {

class WorkerContext : public QObject {
    Q_OBJECT
public:
    // Queues `job` for the worker's thread and returns at once.
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        QMetaObject::invokeMethod(this, "runJob", Qt::QueuedConnection);
    }

    // Runs `job` on the worker's thread and returns once it has run.
    void run(std::function<void()> job) {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        post([&] {
            job();
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_all();
        });
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done; });
    }

    Q_INVOKABLE void runJob() {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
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
    // Queues `job` for the worker's thread and returns at once.
    void post(std::function<void()> job) { m_context.post(std::move(job)); }
    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    WorkerContext m_context;
};

}  // namespace notifytest
