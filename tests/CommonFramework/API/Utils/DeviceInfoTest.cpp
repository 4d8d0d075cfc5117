// Device model tests and the device record.

#include "CommonFramework/API/Utils/DeviceInfo.h"

#include <gtest/gtest.h>

#include "platform/device/Device.h"

namespace {

// Identifiers such as "iPhone12,1" and version strings go into DeviceInfo, and its model tests,
// version comparison, record and XML text are checked against tables of expected values. Objects
// built from an explicit identifier and version do not depend on the machine running the tests.
// The registration test instead goes through the device profile and the registered record, both
// shared by the whole process. It therefore has to set the profile first, cope with a record that
// is already there, and reset the profile when it is done.
TEST(DeviceInfo, ModelTests) {
    struct Case {
        const char* identifier;
        // A pointer to a const member function lets one table drive many different predicates, as
        // long as they take no arguments and return bool.
        bool (DeviceInfo::*test)() const;
        bool expected;
    };
    // Predicates overlap: "iPhone12,1" passes the iPhone 11, X series and 4K series tests
    // together. The number after the comma can decide the model, as "iPhone10,3" is an iPhone X
    // and "iPhone10,4" an iPhone 8.
    const Case cases[] = {
        {"iPhone12,1", &DeviceInfo::qzx_isModeliPhone11, true},
        {"iPhone12,1", &DeviceInfo::qzx_isModeliPhoneXSeries, true},
        {"iPhone12,1", &DeviceInfo::qzx_isModeliPhone4KSeries, true},
        {"iPhone12,1", &DeviceInfo::qzx_isModeliPhone3GS, false},
        {"iPhone8,4", &DeviceInfo::qzx_isModeliPhoneSE, true},
        {"iPhone8,4", &DeviceInfo::qzx_isModeliPhone4KSeries, true},
        {"iPhone8,4", &DeviceInfo::qzx_isModeliPhoneXSeries, false},
        {"iPhone10,3", &DeviceInfo::qzx_isModeliPhoneX, true},
        {"iPhone10,4", &DeviceInfo::qzx_isModeliPhone8, true},
        {"iPhone10,4", &DeviceInfo::qzx_isModeliPhoneX, false},
        {"iPhone11,4", &DeviceInfo::qzx_isModeliPhoneXsMax, true},
        {"iPhone9,4", &DeviceInfo::qzx_isModeliPhone7Plus, true},
        {"iPhone7,2", &DeviceInfo::qzx_isModeliPhone6, true},
        {"iPhone7,2", &DeviceInfo::qzx_isModeliPhone4KSeries, false},
        {"iPhone2,1", &DeviceInfo::qzx_isModeliPhone3GS, true},
        {"iPad2,5", &DeviceInfo::qzx_isModeliPadMini, true},
        {"iPad2,5", &DeviceInfo::qzx_isModeliPad2, false},
        {"iPad4,8", &DeviceInfo::qzx_isModeliPadMini3, true},
        {"iPad1,1", &DeviceInfo::qzx_isModeliPad, true},
        {"iPad1,1", &DeviceInfo::qzx_hasCamera, false},
        // "iPad1" names the first iPad, not the model numbers 10 and up.
        {"iPad11,3", &DeviceInfo::qzx_isModeliPad, false},
        {"iPad11,3", &DeviceInfo::qzx_hasCamera, true},
        {"iPod3,1", &DeviceInfo::qzx_hasCamera, false},
        {"iPod4,1", &DeviceInfo::qzx_hasCamera, true},
        {"iPod4,1", &DeviceInfo::qzx_isModeliPodTouchOld, true},
        {"iPod5,1", &DeviceInfo::qzx_isModeliPodTouch5G, true},
        {"iPod5,1", &DeviceInfo::qzx_isDeviceiPodTouch, true},
        {"x86_64", &DeviceInfo::qzx_hasCamera, true},
        {"x86_64", &DeviceInfo::qzx_isDeviceiPhone, false},
    };
    for (const Case& c : cases) {
        const DeviceInfo device(c.identifier, "13.0");
        // The parentheses around device.*c.test are needed because the call operator binds more
        // tightly than .* does.
        EXPECT_EQ((device.*c.test)(), c.expected) << c.identifier;
    }
}

TEST(DeviceInfo, SystemVersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts are compared as numbers: "10.3" is below "10.10" because 3 < 10, although text order
    // would say the opposite. A missing part counts as zero, so "9" equals "9.0", leading zeros do
    // not matter, and an empty version sorts below "9.0".
    const Case cases[] = {
        {"13.0", "9.0", 1}, {"9.0", "13.0", -1}, {"9", "9.0", 0},      {"9.0.1", "9.0", 1},
        {"10.3", "10.10", -1}, {"09.1", "9.1", 0}, {"8.4.1", "9.0", -1}, {"", "9.0", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceInfo::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_TRUE(DeviceInfo("iPhone10,3", "13.0").qzx_isSystemVersionAtLeast("9.0"));
    EXPECT_FALSE(DeviceInfo("iPhone10,3", "8.4").qzx_isSystemVersionAtLeast("9.0"));
}

TEST(DeviceInfo, Records) {
    struct Case {
        const char* identifier;
        const char* family;
        const char* model;
        uint8_t flag;
        uint32_t kind;
        uint32_t classNumber;
    };
    // Record names are coarser than the predicates: "iPhone12,1" is recorded as "iPhone Other".
    // Class numbers do not rise with the model number either, as "iPhone6,2" has 1500 and
    // "iPhone12,1" has 1200. An unknown identifier still gets a kind and a class number, but empty
    // names.
    const Case cases[] = {
        {"iPhone2,1", "iPhone", "iPhone 3GS", 0, 1, 600},
        {"iPhone3,1", "iPhone", "iPhone 4", 0, 1, 800},
        {"iPhone4,1", "iPhone", "iPhone 4S", 1, 2, 900},
        {"iPhone6,2", "iPhone", "iPhone 5S", 1, 2, 1500},
        {"iPhone12,1", "iPhone", "iPhone Other", 1, 2, 1200},
        {"iPad1,1", "iPad", "iPad", 0, 2, 800},
        {"iPad2,1", "iPad", "iPad 2", 1, 2, 1000},
        {"iPad3,1", "iPad", "iPad 3", 1, 2, 1000},
        {"iPad3,4", "iPad", "iPad 4", 1, 2, 1400},
        {"iPad11,3", "iPad", "iPad Air/Mini retina", 1, 2, 1500},
        {"iPod4,1", "iPod Touch", "iPod Touch Old", 0, 2, 800},
        {"iPod7,1", "iPod Touch", "iPod Touch Other", 0, 2, 900},
        {"x86_64", "", "", 0, 2, 1000},
    };
    for (const Case& c : cases) {
        const qzx::DeviceInfoRecord record = DeviceInfo(c.identifier, "12.4").deviceInfoRecord();
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(record.platformName, "iOS");
        EXPECT_EQ(record.systemVersion, "12.4");
        EXPECT_EQ(record.manufacturer, "Apple");
        EXPECT_EQ(record.deviceFamily, c.family);
        EXPECT_EQ(record.deviceModel, c.model);
        EXPECT_EQ(record.familyFlag, c.flag);
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.classNumber, c.classNumber);
        EXPECT_TRUE(record.properties.empty());
    }
    // These sizes are fixed on purpose, so adding or removing a table entry means changing the
    // number here too.
    EXPECT_EQ(qzx::deviceInfoTables().modelNames.size(), 16u);
    EXPECT_EQ(qzx::deviceInfoTables().familyNames.size(), 5u);
    EXPECT_EQ(qzx::deviceInfoTables().platformNames.size(), 8u);
}

TEST(DeviceInfo, CurrentDeviceRegistersOnce) {
    plat::DeviceProfile profile = plat::Device::hostProfile();
    profile.machine = "iPhone10,3";
    profile.systemVersion = "13.3";
    plat::Device::setProfile(profile);
    // Registration lasts for the life of the process, so the checks below only hold if nothing has
    // registered yet. GTEST_SKIP returns at once, which is why the profile is reset before it.
    if (qzx::registeredDeviceInfo().has_value()) {
        plat::Device::resetProfile();
        GTEST_SKIP() << "another test of this process registered the device first";
    }

    const DeviceInfo device = DeviceInfo::currentDevice();
    EXPECT_TRUE(device.qzx_isModeliPhoneX());
    device.registerDeviceInfo();
    const auto first = qzx::registeredDeviceInfo();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->deviceModel, "iPhone Other");
    EXPECT_EQ(first->systemVersion, "13.3");

    // The current device is read anew; the record is not.
    profile.machine = "iPad2,1";
    profile.systemVersion = "14.0";
    plat::Device::setProfile(profile);
    // This is the object made while the profile said "iPhone10,3", yet it now answers as an iPad,
    // so it follows the profile instead of keeping the identifier it began with.
    EXPECT_TRUE(device.qzx_isDeviceiPad());
    device.registerDeviceInfo();
    EXPECT_EQ(qzx::registeredDeviceInfo(), first);
    plat::Device::resetProfile();
}

TEST(DeviceInfo, Xml) {
    EXPECT_EQ(DeviceInfo("iPhone10,3", "13.3").xml(), "<device-info platform=\"iPhone10,3\" system-version=\"13.3\"/>\n");
    // Ampersands and double quotes must be escaped, or the attribute values would break the XML.
    EXPECT_EQ(DeviceInfo("a&b", "\"1\"").xml(), "<device-info platform=\"a&amp;b\" system-version=\"&quot;1&quot;\"/>\n");
}

}  // namespace
