#pragma once
// Device information: the hardware identifier of the device (a model string
// such as "iPhone10,3"), model and family tests on it, and the process-wide
// device record filled once when recognition is first set up.
//
// A model test answers yes when the identifier contains one of the model's
// identifier fragments as a whole model number: "iPad1" names "iPad1,1" but
// not "iPad11,3".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qzx {

/// What the library records about the device it runs on.
struct DeviceInfoRecord {
    std::string platformName;
    std::string systemVersion;
    std::string deviceFamily;
    std::string deviceModel;
    std::string manufacturer;
    uint8_t familyFlag = 0;
    uint32_t kind = 0;
    uint32_t classNumber = 0;
    std::map<std::string, std::string> properties;

    bool operator==(const DeviceInfoRecord&) const = default;
};

/// The fixed name tables of the device record.
struct DeviceInfoTables {
    std::vector<std::string> modelNames;     // 16, "Default" first
    std::vector<std::string> familyNames;    // 5
    std::vector<std::string> platformNames;  // 8
};
const DeviceInfoTables& deviceInfoTables();

/// The registered record; empty until the first registration.
std::optional<DeviceInfoRecord> registeredDeviceInfo();

}  // namespace qzx

class DeviceInfo {
public:
    /// The device the process runs on: its identifier and system version are
    /// read from the platform at every call.
    static DeviceInfo currentDevice() { return DeviceInfo(); }
    /// A device with a fixed identifier and system version.
    DeviceInfo(std::string hardwareIdentifier, std::string systemVersion);

    /// The hardware identifier.
    std::string qzx_platform() const;
    std::string systemVersion() const;

    bool qzx_isDeviceiPhone() const;
    bool qzx_isDeviceiPad() const;
    bool qzx_isDeviceiPodTouch() const;

    bool qzx_isModeliPhone3GS() const;
    bool qzx_isModeliPhone4() const;
    bool qzx_isModeliPhone4S() const;
    bool qzx_isModeliPhone5() const;
    bool qzx_isModeliPhone5S() const;
    bool qzx_isModeliPhone6() const;
    bool qzx_isModeliPhone6Plus() const;
    bool qzx_isModeliPhone6s() const;
    bool qzx_isModeliPhone6sPlus() const;
    bool qzx_isModeliPhoneSE() const;
    bool qzx_isModeliPhone7() const;
    bool qzx_isModeliPhone7Plus() const;
    bool qzx_isModeliPhone8() const;
    bool qzx_isModeliPhone8Plus() const;
    bool qzx_isModeliPhoneX() const;
    bool qzx_isModeliPhoneXs() const;
    bool qzx_isModeliPhoneXsMax() const;
    bool qzx_isModeliPhoneXr() const;
    bool qzx_isModeliPhone11() const;
    bool qzx_isModeliPhone11Pro() const;
    bool qzx_isModeliPhone11ProMax() const;
    bool qzx_isModeliPodTouchWithoutCamera() const;
    bool qzx_isModeliPodTouchOld() const;
    bool qzx_isModeliPodTouch5G() const;
    bool qzx_isModeliPad() const;
    bool qzx_isModeliPad2() const;
    bool qzx_isModeliPadMini() const;
    bool qzx_isModeliPad3() const;
    bool qzx_isModeliPad4() const;
    bool qzx_isModeliPadAir() const;
    bool qzx_isModeliPadMini2() const;
    bool qzx_isModeliPadMini3() const;
    bool qzx_isModeliPadAir2() const;

    /// X, Xs, Xs Max, Xr, 11, 11 Pro, 11 Pro Max.
    bool qzx_isModeliPhoneXSeries() const;
    /// The X series, 6s, 6s Plus, 7, 7 Plus, 8, 8 Plus and SE: the models
    /// whose back camera offers 3840x2160.
    bool qzx_isModeliPhone4KSeries() const;
    /// No for the first iPad and the iPod touch models without a camera.
    bool qzx_hasCamera() const;

    /// The system version compared with `version` number by number ("13.0"
    /// is above "9.0"; a missing number counts as 0): not below it.
    bool qzx_isSystemVersionAtLeast(const std::string& version) const;
    /// -1, 0 or 1 as `a` is below, equal to or above `b`, comparing the runs
    /// of digits as numbers and everything else character by character.
    static int compareVersions(const std::string& a, const std::string& b);

    /// The record that registration stores for this device.
    qzx::DeviceInfoRecord deviceInfoRecord() const;
    /// Stores this device's record as the process-wide record, once per
    /// process (under a once-guard); later calls do nothing.
    void registerDeviceInfo() const;

    /// <device-info platform="..." system-version="..."/> as the XML printer
    /// writes it.
    std::string xml() const;

private:
    DeviceInfo() = default;
    bool containsModel(std::initializer_list<const char*> fragments) const;

    std::optional<std::string> hardwareIdentifier_;
    std::optional<std::string> systemVersion_;
};
