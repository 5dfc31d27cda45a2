#pragma once

// A thread with a Qt event loop of its own, on which a test can run code and add observers.

#include <utility>

#include <QObject>
#include <QThread>

namespace notifytest {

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

    // Runs `f` on the worker's thread and returns once it has run.
    template <class F>
    void run(F f) {
        QMetaObject::invokeMethod(&m_context, std::move(f), Qt::BlockingQueuedConnection);
    }
    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

}  // namespace notifytest
