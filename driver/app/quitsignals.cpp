#include "driver/app/quitsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <QSocketNotifier>

#include "driver/app/applog.h"
#include <sys/socket.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<int> g_writeEnd{-1};
struct sigaction g_previous[kSignalCount];
bool g_taken[kSignalCount] = {};

void onSignal(int number) {
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Non-blocking, as a full socket already holds a request to quit; without SIGPIPE, as the read end
        // may be gone while a handler still runs on another thread.
        [[maybe_unused]] const ssize_t sent = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    errno = saved;
}

void restoreTaken() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_taken[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_taken[i] = false;
    }
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0) {
        qCWarning(lcApp) << "no socket pair for the quit signals:" << qt_error_string(errno);
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
    g_writeEnd = m_fds[1];

    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_armed = true;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current = {};
        // A signal the driver's starter chose to ignore (nohup ignores SIGHUP) stays ignored: the driver
        // is to outlive its terminal then.
        if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            qCWarning(lcApp) << "cannot handle signal" << kSignals[i] << ":" << qt_error_string(errno);
            m_armed = false;
            break;
        }
        g_taken[i] = true;
    }
    if (!m_armed)
        restoreTaken();
}

QuitSignals::~QuitSignals() {
    restoreTaken();
    g_writeEnd = -1;
    delete m_notifier;
    if (m_fds[0] >= 0)
        ::close(m_fds[0]);
    // The write end stays open until the process ends: a handler already running on another thread may
    // still send to it, and a descriptor number closed here could meanwhile name another file.
}

void QuitSignals::readPending() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(m_fds[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    qCInfo(lcApp) << "signal" << last << "received: quitting as through the tray's quit item";
    emit quitRequested(last);
}
