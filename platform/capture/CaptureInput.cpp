/*
 * Wraps a device as a session input after checking that it exists and that the camera is
 * authorised, in that order; access must be granted beforehand, because nothing here requests it.
 */
#include "platform/capture/CaptureInput.h"

namespace plat {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(CaptureDeviceRef device, Error* error) {
    if (!device) {
        if (error) *error = Error{"CaptureDeviceInput", -11814, "No capture device"};
        return nullptr;
    }
    if (CaptureDevice::authorizationStatusForMediaType(kMediaTypeVideo) != AuthorizationStatus::Authorized) {
        if (error) *error = Error{"CaptureDeviceInput", -11852, "The application is not authorised to use the camera"};
        return nullptr;
    }
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

}  // namespace plat
