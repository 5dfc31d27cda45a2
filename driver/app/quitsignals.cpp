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

void onSignal(int number) {
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Non-blocking: a full pipe already holds a request to quit.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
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
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            qCWarning(lcApp) << "cannot handle signal" << kSignals[i] << ":" << qt_error_string(errno);
            m_armed = false;
        }
    }
}

QuitSignals::~QuitSignals() {
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeEnd = -1;
    delete m_notifier;
    for (int& fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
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
