/*
 * Records each request before answering with the preset result, so refused starts are kept too.
 */
#include "platform/launch/recordinglauncher.h"

namespace launch {

bool RecordingLauncher::startDetached(const QString& program, const QStringList& arguments) {
    m_requests.push_back(LaunchRequest{program, arguments});
    return m_result;
}

}  // namespace launch
