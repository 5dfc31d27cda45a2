/*
 * Drives the uinput device through one descriptor, m_fd, which is -1 while there is no device.
 * create() works on a local descriptor and stores it only after the last ioctl succeeded, so
 * write() and destroy() meet either a finished device or none.
 */
#include "platform/pointer/uinputwriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <linux/uinput.h>
#include <sys/ioctl.h>

namespace pointer {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

KernelUinputWriter::KernelUinputWriter(QString path) : m_path(std::move(path)) {}

KernelUinputWriter::~KernelUinputWriter() {
    destroy();
}

bool KernelUinputWriter::create(const DeviceSetup& setup, QString* error) {
    // One object holds at most one device, so an earlier one goes first, even if the new one then
    // cannot be made.
    destroy();
    // Non-blocking: a write must never hold up a camera reader thread.
    const QByteArray path = m_path.toLocal8Bit();
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor.
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1 for writing: %2").arg(m_path, systemError(errno));
        return false;
    }
    // The message is built before close(), which may overwrite errno.
    auto fail = [&](const char* step) {
        *error = QStringLiteral("%1 refused %2: %3").arg(m_path, QLatin1String(step), systemError(errno));
        ::close(fd);
        return false;
    };
    // Event types and codes must be declared before UI_DEV_CREATE; the kernel drops events the
    // device did not declare.
    if (!setup.keys.empty()) {
        if (::ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0)
            return fail("UI_SET_EVBIT EV_KEY");
        for (const std::uint16_t key : setup.keys) {
            if (::ioctl(fd, UI_SET_KEYBIT, int(key)) < 0)
                return fail("UI_SET_KEYBIT");
        }
    }
    if (!setup.axes.empty()) {
        if (::ioctl(fd, UI_SET_EVBIT, EV_ABS) < 0)
            return fail("UI_SET_EVBIT EV_ABS");
        for (const AbsAxis& axis : setup.axes) {
            if (::ioctl(fd, UI_SET_ABSBIT, int(axis.code)) < 0)
                return fail("UI_SET_ABSBIT");
            // Zeroed, so fuzz, flat and resolution stay 0.
            uinput_abs_setup abs{};
            abs.code = axis.code;
            abs.absinfo.minimum = axis.minimum;
            abs.absinfo.maximum = axis.maximum;
            if (::ioctl(fd, UI_ABS_SETUP, &abs) < 0)
                return fail("UI_ABS_SETUP");
        }
    }
    uinput_setup device{};
    device.id.bustype = BUS_VIRTUAL;
    device.id.version = 1;
    // Copies at most 79 bytes; the zeroed struct supplies the terminator when the name is longer.
    std::strncpy(device.name, setup.name.constData(), UINPUT_MAX_NAME_SIZE - 1);
    if (::ioctl(fd, UI_DEV_SETUP, &device) < 0)
        return fail("UI_DEV_SETUP");
    if (::ioctl(fd, UI_DEV_CREATE) < 0)
        return fail("UI_DEV_CREATE");
    m_fd = fd;
    return true;
}

bool KernelUinputWriter::write(std::span<const InputEvent> events, QString* error) {
    if (m_fd < 0) {
        *error = QStringLiteral("no uinput device");
        return false;
    }
    // Value-initialised, so the time fields are zero.
    std::vector<input_event> raw(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        raw[i].type = events[i].type;
        raw[i].code = events[i].code;
        raw[i].value = events[i].value;
    }
    // uinput takes whole events only; a short count still means the rest is due.
    const char* data = reinterpret_cast<const char*>(raw.data());
    // Counted in bytes, not events. Where input_event takes 24 bytes, five events make 120, and a
    // write that returns 72 leaves 48 for the next round. An empty span skips the loop and
    // succeeds.
    std::size_t left = raw.size() * sizeof(input_event);
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0) {
            // Only an interrupted call is retried. Any other error, a would-block result included,
            // ends the batch, and events already taken are not undone.
            if (errno == EINTR)
                continue;
            *error = QStringLiteral("writing to %1: %2").arg(m_path, systemError(errno));
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void KernelUinputWriter::destroy() {
    if (m_fd < 0)
        return;
    // Closing the descriptor removes the device as well; a failed destroy changes nothing about that.
    ::ioctl(m_fd, UI_DEV_DESTROY);
    ::close(m_fd);
    // Makes a repeated call do nothing, which create() and the destructor rely on, and keeps a
    // closed descriptor number from being used again.
    m_fd = -1;
}

}  // namespace pointer
