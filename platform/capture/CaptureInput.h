#pragma once
// Capture inputs: what feeds a capture session. A device input reads a
// capture device and offers one video port.

#include <memory>
#include <vector>

#include "platform/capture/CaptureConnection.h"
#include "platform/capture/CaptureDevice.h"

namespace plat {

class CaptureInput : public std::enable_shared_from_this<CaptureInput> {
public:
    virtual ~CaptureInput() = default;
    /// Media types of the input's ports.
    virtual std::vector<std::string> portMediaTypes() const = 0;
};

class CaptureDeviceInput final : public CaptureInput {
public:
    /// An input over `device`. Null, with the reason in `error`, when there
    /// is no device or the camera is not authorised.
    static std::shared_ptr<CaptureDeviceInput> create(CaptureDeviceRef device, Error* error = nullptr);

    const CaptureDeviceRef& device() const { return device_; }
    std::vector<std::string> portMediaTypes() const override { return {kMediaTypeVideo}; }

private:
    explicit CaptureDeviceInput(CaptureDeviceRef device) : device_(std::move(device)) {}
    CaptureDeviceRef device_;
};

}  // namespace plat
