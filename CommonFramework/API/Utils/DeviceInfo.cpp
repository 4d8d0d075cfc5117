/*
 * Identifies a device from its hardware identifier and condenses the answer into one record. Model
 * tests go through containsModel, family tests search for the family name, and deviceInfoRecord
 * combines both with the name tables. registerDeviceInfo stores the first record built in
 * process-wide state, which registeredDeviceInfo reads under the same mutex. Identifier and
 * version come either from the constructor or from the platform at the time of the call.
 */
#include "CommonFramework/API/Utils/DeviceInfo.h"

#include <cctype>
#include <mutex>

#include <tinyxml2.h>

#include "platform/device/Device.h"
#include "platform/dispatch/Once.h"

namespace qzx {

namespace {

// Guards gRecord, which one thread may read while another is registering.
std::mutex gRecordMutex;
std::optional<DeviceInfoRecord> gRecord;
plat::Once gRegistration;

}  // namespace

const DeviceInfoTables& deviceInfoTables() {
    // deviceInfoRecord picks names by position, for example model 6 for "iPhone Other" and 13 for
    // "iPad Air/Mini retina", so inserting or reordering entries changes what it reports.
    static const DeviceInfoTables tables{
        {"Default", "iPhone 3GS", "iPhone 4", "iPhone 4S", "iPhone 5", "iPhone 5S", "iPhone Other", "iPod Touch Old",
         "iPod Touch Other", "iPad", "iPad 2", "iPad 3", "iPad 4", "iPad Air/Mini retina", "iPad Other", "Galaxy Nexus"},
        {"Default", "iPhone", "iPod Touch", "iPad", "PC"},
        {"Android", "iOS", "Windows", "Linux", "MacOSX", "WindowsPhone", "UniversalWindowsPlatform", "Debug"},
    };
    return tables;
}

// Returns a copy made under the lock, so the caller can use it without holding the mutex.
std::optional<DeviceInfoRecord> registeredDeviceInfo() {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    return gRecord;
}

}  // namespace qzx

DeviceInfo::DeviceInfo(std::string hardwareIdentifier, std::string systemVersion)
    : hardwareIdentifier_(std::move(hardwareIdentifier)), systemVersion_(std::move(systemVersion)) {}

// Only an unset optional falls through to the platform; an empty string given to the constructor
// still counts as an identifier.
std::string DeviceInfo::qzx_platform() const {
    return hardwareIdentifier_ ? *hardwareIdentifier_ : plat::Device::hardwareIdentifier();
}

std::string DeviceInfo::systemVersion() const {
    return systemVersion_ ? *systemVersion_ : plat::Device::systemVersion();
}

// Reads the identifier once and tests each fragment against that copy. Fragments must not be
// empty, because the last character of each is examined.
bool DeviceInfo::containsModel(std::initializer_list<const char*> fragments) const {
    const std::string platform = qzx_platform();
    for (const char* fragment : fragments) {
        const std::string_view f(fragment);
        // A rejected occurrence does not end the search, as a later one in the same identifier may
        // still match.
        for (size_t at = platform.find(f); at != std::string::npos; at = platform.find(f, at + 1)) {
            // A fragment ending in a digit names a whole model number.
            const size_t end = at + f.size();
            // For "iPhone2" in "iPhone2,1" the next character is a comma, so it matches; in
            // "iPhone20,1" it would be a digit, so it does not. The casts keep isdigit defined for
            // negative char values.
            const bool cutsNumber = std::isdigit(static_cast<unsigned char>(f.back())) && end < platform.size() &&
                                    std::isdigit(static_cast<unsigned char>(platform[end]));
            if (!cutsNumber) return true;
        }
    }
    return false;
}

// The family tests are plain substring searches, so they also accept models that no model test
// below knows.
bool DeviceInfo::qzx_isDeviceiPhone() const { return qzx_platform().find("iPhone") != std::string::npos; }
bool DeviceInfo::qzx_isDeviceiPad() const { return qzx_platform().find("iPad") != std::string::npos; }
bool DeviceInfo::qzx_isDeviceiPodTouch() const { return qzx_platform().find("iPod") != std::string::npos; }

// Identifier numbers do not follow the product names: "iPhone3" is the iPhone 4 and "iPhone4" is
// the 4S.
bool DeviceInfo::qzx_isModeliPhone3GS() const { return containsModel({"iPhone2"}); }
bool DeviceInfo::qzx_isModeliPhone4() const { return containsModel({"iPhone3"}); }
bool DeviceInfo::qzx_isModeliPhone4S() const { return containsModel({"iPhone4"}); }
bool DeviceInfo::qzx_isModeliPhone5() const { return containsModel({"iPhone5"}); }
bool DeviceInfo::qzx_isModeliPhone5S() const { return containsModel({"iPhone6"}); }
// From here on one major number covers several iPhone models, so the fragments include the minor
// number as well.
bool DeviceInfo::qzx_isModeliPhone6() const { return containsModel({"iPhone7,2"}); }
bool DeviceInfo::qzx_isModeliPhone6Plus() const { return containsModel({"iPhone7,1"}); }
bool DeviceInfo::qzx_isModeliPhone6s() const { return containsModel({"iPhone8,1"}); }
bool DeviceInfo::qzx_isModeliPhone6sPlus() const { return containsModel({"iPhone8,2"}); }
bool DeviceInfo::qzx_isModeliPhoneSE() const { return containsModel({"iPhone8,4"}); }
bool DeviceInfo::qzx_isModeliPhone7() const { return containsModel({"iPhone9,1", "iPhone9,3"}); }
bool DeviceInfo::qzx_isModeliPhone7Plus() const { return containsModel({"iPhone9,2", "iPhone9,4"}); }
bool DeviceInfo::qzx_isModeliPhone8() const { return containsModel({"iPhone10,1", "iPhone10,4"}); }
bool DeviceInfo::qzx_isModeliPhone8Plus() const { return containsModel({"iPhone10,2", "iPhone10,5"}); }
bool DeviceInfo::qzx_isModeliPhoneX() const { return containsModel({"iPhone10,6", "iPhone10,3"}); }
bool DeviceInfo::qzx_isModeliPhoneXs() const { return containsModel({"iPhone11,2"}); }
bool DeviceInfo::qzx_isModeliPhoneXsMax() const { return containsModel({"iPhone11,6", "iPhone11,4"}); }
bool DeviceInfo::qzx_isModeliPhoneXr() const { return containsModel({"iPhone11,8"}); }
bool DeviceInfo::qzx_isModeliPhone11() const { return containsModel({"iPhone12,1"}); }
bool DeviceInfo::qzx_isModeliPhone11Pro() const { return containsModel({"iPhone12,3"}); }
bool DeviceInfo::qzx_isModeliPhone11ProMax() const { return containsModel({"iPhone12,5"}); }
bool DeviceInfo::qzx_isModeliPodTouchWithoutCamera() const { return containsModel({"iPod1", "iPod2", "iPod3"}); }
// A superset of the models without a camera: "iPod4" counts as old but has a camera.
bool DeviceInfo::qzx_isModeliPodTouchOld() const { return containsModel({"iPod1", "iPod2", "iPod3", "iPod4"}); }
bool DeviceInfo::qzx_isModeliPodTouch5G() const { return containsModel({"iPod5"}); }
bool DeviceInfo::qzx_isModeliPad() const { return containsModel({"iPad1"}); }
// Major number 2 is shared with the first iPad mini, which starts at "iPad2,5", so the minor
// numbers have to be listed.
bool DeviceInfo::qzx_isModeliPad2() const {
    return containsModel({"iPad2,0", "iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"});
}
bool DeviceInfo::qzx_isModeliPadMini() const { return containsModel({"iPad2,5", "iPad2,6", "iPad2,7", "iPad2,8"}); }
bool DeviceInfo::qzx_isModeliPad3() const { return containsModel({"iPad3,1", "iPad3,2", "iPad3,3"}); }
bool DeviceInfo::qzx_isModeliPad4() const { return containsModel({"iPad3,4", "iPad3,5", "iPad3,6"}); }
bool DeviceInfo::qzx_isModeliPadAir() const { return containsModel({"iPad4,1", "iPad4,2", "iPad4,3"}); }
bool DeviceInfo::qzx_isModeliPadMini2() const { return containsModel({"iPad4,4", "iPad4,5", "iPad4,6"}); }
bool DeviceInfo::qzx_isModeliPadMini3() const { return containsModel({"iPad4,7", "iPad4,8", "iPad4,9"}); }
bool DeviceInfo::qzx_isModeliPadAir2() const { return containsModel({"iPad5,3", "iPad5,4"}); }

bool DeviceInfo::qzx_isModeliPhoneXSeries() const {
    return qzx_isModeliPhoneX() || qzx_isModeliPhoneXsMax() || qzx_isModeliPhoneXr() || qzx_isModeliPhoneXs() ||
           qzx_isModeliPhone11() || qzx_isModeliPhone11Pro() || qzx_isModeliPhone11ProMax();
}

// Builds on the X series test, so a model added there is included here too.
bool DeviceInfo::qzx_isModeliPhone4KSeries() const {
    return qzx_isModeliPhoneXSeries() || qzx_isModeliPhone6s() || qzx_isModeliPhone6sPlus() || qzx_isModeliPhone7() ||
           qzx_isModeliPhone7Plus() || qzx_isModeliPhone8() || qzx_isModeliPhone8Plus() || qzx_isModeliPhoneSE();
}

// Walks both strings with separate cursors and stops at the first difference. For "9.10" against
// "9.2" the 9 and the dot are equal, then 10 has more digits than 2, so the result is 1.
int DeviceInfo::compareVersions(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two numbers without converting them (they may be long).
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            // Leading zeros are already skipped, so "07" equals "7", and a run of zeros alone
            // becomes an empty view that is below any non-zero number.
            size_t si = i, sj = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            std::string_view na(a.data() + si, i - si), nb(b.data() + sj, j - sj);
            // Without leading zeros, the number with more digits is the larger; at equal length,
            // text order is numeric order.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb)) return c < 0 ? -1 : 1;
            continue;
        }
        // Once one string has ended, a rest made only of zeros and dots counts as equal: "13"
        // equals "13.0.0" but is below "13.0.1".
        if (i >= a.size()) return b.find_first_not_of("0.", j) == std::string::npos ? 0 : -1;
        if (j >= b.size()) return a.find_first_not_of("0.", i) == std::string::npos ? 0 : 1;
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    return 0;
}

bool DeviceInfo::qzx_isSystemVersionAtLeast(const std::string& version) const {
    return compareVersions(systemVersion(), version) >= 0;
}

// Works by exclusion, so an identifier that matches no known model answers yes.
bool DeviceInfo::qzx_hasCamera() const {
    return !qzx_isModeliPad() && !qzx_isModeliPodTouchWithoutCamera();
}

qzx::DeviceInfoRecord DeviceInfo::deviceInfoRecord() const {
    const auto& models = qzx::deviceInfoTables().modelNames;
    const auto& families = qzx::deviceInfoTables().familyNames;

    std::string family, model;
    // These values remain for a device of no known family, which also keeps empty family and model
    // names.
    uint8_t flag = 0;
    uint32_t classNumber = 1000;
    // The first pass sets defaults from the family alone; the chain further down then refines them
    // for the models it knows. An iPod touch keeps flag 0 here.
    if (qzx_isDeviceiPhone()) {
        family = families[1];
        model = models[6];
        flag = 1;
        classNumber = 1200;
    } else if (qzx_isDeviceiPad()) {
        family = families[3];
        model = models[14];
        flag = 1;
        classNumber = 1200;
    } else if (qzx_isDeviceiPodTouch()) {
        family = families[2];
        model = models[8];
        classNumber = 900;
    }

    uint32_t kind = 2;
    // The first matching model wins; a flag given as -1 stays as it is.
    auto set = [&](int modelIndex, uint32_t number, int newFlag, uint32_t newKind) {
        model = models[modelIndex];
        classNumber = number;
        if (newFlag >= 0) flag = static_cast<uint8_t>(newFlag);
        kind = newKind;
    };
    // The general iPad test has to come after the specific iPad models, since it would match them
    // all. "iPad4,1" reaches it and gets model 13 with class 1500. "iPhone10,3" matches nothing in
    // the chain and keeps "iPhone Other", class 1200, flag 1 and kind 2.
    if (qzx_isModeliPhone3GS()) set(1, 600, 0, 1);
    else if (qzx_isModeliPhone4()) set(2, 800, 0, 1);
    else if (qzx_isModeliPhone4S()) set(3, 900, -1, 2);
    else if (qzx_isModeliPhone5()) set(4, 1300, -1, 2);
    else if (qzx_isModeliPhone5S()) set(5, 1500, -1, 2);
    else if (qzx_isModeliPad()) set(9, 800, 0, 2);
    else if (qzx_isModeliPad2()) set(10, 1000, -1, 2);
    else if (qzx_isModeliPad4()) set(12, 1400, -1, 2);
    else if (qzx_isModeliPad3()) set(11, 1000, -1, 2);
    else if (qzx_isDeviceiPad()) set(13, 1500, -1, 2);
    else if (qzx_isModeliPodTouchOld()) set(7, 800, 0, 2);

    qzx::DeviceInfoRecord record;
    // The platform name is "iOS" whatever the identifier says, and the record's properties stay
    // empty.
    record.platformName = qzx::deviceInfoTables().platformNames[1];
    record.systemVersion = systemVersion();
    record.deviceFamily = family;
    record.deviceModel = model;
    record.manufacturer = "Apple";
    record.familyFlag = flag;
    record.kind = kind;
    record.classNumber = classNumber;
    return record;
}

// The first device to register decides the record for the process, even if a later call comes from
// a different DeviceInfo. The record is built before the lock is taken, so the mutex is held only
// for the move.
void DeviceInfo::registerDeviceInfo() const {
    qzx::gRegistration([this] {
        qzx::DeviceInfoRecord record = deviceInfoRecord();
        std::lock_guard<std::mutex> lock(qzx::gRecordMutex);
        qzx::gRecord = std::move(record);
    });
}

std::string DeviceInfo::xml() const {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("device-info");
    // SetAttribute copies the text, so passing pointers into temporary strings is fine.
    element->SetAttribute("platform", qzx_platform().c_str());
    element->SetAttribute("system-version", systemVersion().c_str());
    document.InsertEndChild(element);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStr points into the printer's own buffer; converting it to the returned string copies it
    // before the printer is destroyed.
    return printer.CStr();
}
