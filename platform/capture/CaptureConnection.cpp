/*
 * Keeps the ports a connection was built with and picks connections by the media type of those
 * ports. The port list is not changed after construction, so it is searched without a lock.
 */
#include "platform/capture/CaptureConnection.h"

namespace plat {

CaptureConnection::CaptureConnection(std::vector<CaptureInputPort> inputPorts) : inputPorts_(std::move(inputPorts)) {}

void CaptureConnection::setVideoOrientation(int orientation) {
    // Relies on the four orientations being numbered without gaps.
    if (orientation >= kCaptureVideoOrientationPortrait && orientation <= kCaptureVideoOrientationLandscapeLeft)
        orientation_.store(orientation);
}

bool CaptureConnection::hasMediaType(const std::string& mediaType) const {
    for (const auto& port : inputPorts_)
        if (port.mediaType == mediaType) return true;
    return false;
}

std::shared_ptr<CaptureConnection> CaptureConnection::connectionWithMediaType(
    const std::string& mediaType, const std::vector<std::shared_ptr<CaptureConnection>>& connections) {
    // Order decides between several matches, and null entries are skipped.
    for (const auto& connection : connections)
        if (connection && connection->hasMediaType(mediaType)) return connection;
    return nullptr;
}

}  // namespace plat
