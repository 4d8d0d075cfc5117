/*
 * Keeps an output's link to its session and its list of connections under one mutex. The session
 * installs both, and readers get copies, so a lookup works on a snapshot.
 */
#include "platform/capture/CaptureOutput.h"

namespace plat {

std::vector<std::shared_ptr<CaptureConnection>> CaptureOutput::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::shared_ptr<CaptureConnection> CaptureOutput::connectionWithMediaType(const std::string& mediaType) const {
    return CaptureConnection::connectionWithMediaType(mediaType, connections());
}

std::shared_ptr<CaptureSession> CaptureOutput::session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_.lock();
}

void CaptureOutput::attach(const std::shared_ptr<CaptureSession>& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Held weakly, because the session owns its outputs and a strong link back would keep both
    // alive.
    session_ = session;
}

void CaptureOutput::setConnections(std::vector<std::shared_ptr<CaptureConnection>> connections) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_ = std::move(connections);
}

}  // namespace plat
