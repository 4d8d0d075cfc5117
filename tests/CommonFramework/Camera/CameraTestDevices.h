#pragma once
// Test helper: a phone-like device with camera access granted, user defaults
// kept in a test folder, and one back camera reading a given frame source.

#include <string>

#include "platform/capture/CaptureDevice.h"
#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"

namespace camera_test {

inline void installBackCamera(const std::string& folder, plat::FrameSourceFactory source) {
    plat::DeviceProfile profile = plat::Device::hostProfile();
    profile.machine = "iPhone10,3";
    profile.systemVersion = "13.0";
    plat::Device::setProfile(profile);
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
    plat::UserDefaults::setStandardPath(folder + "/defaults.json");
    plat::CaptureDeviceProfile back;
    back.uniqueID = "back";
    back.focusPassSeconds = 0;
    back.source = std::move(source);
    plat::CaptureDevice::setDevices({plat::CaptureDevice::create(back)});
}

inline void removeCameras() {
    plat::CaptureDevice::resetDevices();
    plat::UserDefaults::setStandardPath("");
    plat::Device::resetProfile();
}

}  // namespace camera_test
