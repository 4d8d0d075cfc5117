#pragma once
// The base of capture outputs: a session gives each output it holds one
// connection to the session's video input.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/CaptureConnection.h"

namespace plat {

class CaptureSession;

class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;

    std::vector<std::shared_ptr<CaptureConnection>> connections() const;
    /// The first connection with an input port of `mediaType`; null when none.
    std::shared_ptr<CaptureConnection> connectionWithMediaType(const std::string& mediaType) const;

protected:
    CaptureOutput() = default;
    /// The session that holds the output, or null.
    std::shared_ptr<CaptureSession> session() const;

private:
    friend class CaptureSession;
    void attach(const std::shared_ptr<CaptureSession>& session);
    void setConnections(std::vector<std::shared_ptr<CaptureConnection>> connections);

    mutable std::mutex mutex_;
    std::weak_ptr<CaptureSession> session_;
    std::vector<std::shared_ptr<CaptureConnection>> connections_;
};

}  // namespace plat
