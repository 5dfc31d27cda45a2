#pragma once

// A launcher that starts nothing and keeps each request, in order, for tests. It answers with the
// result set by setResult (true at first), as the system would for a program that did or did not start.

#include <vector>

#include "platform/launch/launcher.h"

namespace launch {

struct LaunchRequest {
    QString program;
    QStringList arguments;

    bool operator==(const LaunchRequest& other) const = default;
};

class RecordingLauncher final : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;

    const std::vector<LaunchRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    void setResult(bool started) { m_result = started; }

private:
    std::vector<LaunchRequest> m_requests;
    bool m_result = true;
};

}  // namespace launch
