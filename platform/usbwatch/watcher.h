#pragma once

// Hot-plug of the camera bridges (vendor 0x0403, product 0x6014): a watcher reports each bridge that
// arrives and each that goes, one device per report. Other USB devices and the bridges already
// present when watching starts are not reported.
//
// Threading: a watcher belongs to the thread it lives in (the GUI thread in the driver); start(),
// stop() and the destructor run there, and its signals are emitted there, from that thread's event
// loop, never from inside start() or stop(). No signal is emitted after stop() has returned.

#include <QObject>
#include <QString>

#include "platform/usbwatch/usbdevice.h"

namespace usbwatch {

class Watcher : public QObject {
    Q_OBJECT

public:
    explicit Watcher(QObject* parent = nullptr);
    ~Watcher() override;

    // True once reports flow (also when already running). False when the system's device events
    // cannot be had; errorString() then says why, and nothing is reported.
    virtual bool start() = 0;
    // Ends the reports; nothing happens when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Why the last start() failed; empty after a successful one.
    QString errorString() const { return m_error; }

signals:
    void bridgeArrived(const usbwatch::Device& device);
    void bridgeRemoved(const usbwatch::Device& device);

protected:
    void setErrorString(const QString& error) { m_error = error; }

private:
    QString m_error;
};

}  // namespace usbwatch
