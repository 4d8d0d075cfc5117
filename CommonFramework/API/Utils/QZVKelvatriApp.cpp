/*
 * Keeps the process-wide settings of the library behind one mutex: interface language, resource
 * bundles, custom table name and the saved status-bar states. The first sharedInstance call builds
 * the object and works out a language from the user's preferences and the tables in the default
 * bundle. A bundle set by the application outranks one offered as the default, and the folder of
 * either is also passed to the native core. The status-bar methods work as two stacks over a
 * replaceable host. Calls to the host and log lines about a bundle are made outside the mutex,
 * because they may run application code that calls back in.
 */
#include "CommonFramework/API/Utils/QZVKelvatriApp.h"

#include "CommonFramework/API/Utils/QZVException.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Once.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The folder of the library's own resources, when the build names one.
#ifdef KELVATRI_FRAMEWORK_BUNDLE_DIR
constexpr const char* kBuiltInFrameworkBundlePath = KELVATRI_FRAMEWORK_BUNDLE_DIR;
#else
constexpr const char* kBuiltInFrameworkBundlePath = "";
#endif

// Has its own mutex because the static methods that use it have no instance, and so no mutex_, to
// lock.
struct FrameworkBundlePath {
    std::mutex mutex;
    std::string path;
};

FrameworkBundlePath& frameworkBundlePath() {
    static FrameworkBundlePath* slot = new FrameworkBundlePath();  // lives to process exit
    return *slot;
}

// Stands in for the application's status bar until a host is installed.
class PlainStatusBar : public QZVStatusBarHost {
public:
    int statusBarStyle() const override { return style_; }
    // A plain record has nothing to animate, so the second argument is dropped; the value is kept
    // for the next push to read back.
    void setStatusBarStyle(int style, bool) override { style_ = style; }
    bool isStatusBarHidden() const override { return hidden_; }
    void setStatusBarHidden(bool hidden, int) override { hidden_ = hidden; }

private:
    int style_ = QZVStatusBarStyleDefault;
    bool hidden_ = false;
};

}  // namespace

std::shared_ptr<QZVKelvatriApp> QZVKelvatriApp::sharedInstance() {
    static plat::Once once;
    static std::shared_ptr<QZVKelvatriApp>* instance = nullptr;
    // setDefaultLanguage runs inside the once, so nothing it reaches may call sharedInstance. The
    // bundle lookups it uses are static for that reason to hold. A path given to
    // setFrameworkBundlePath before the first call here already counts for the language.
    once([] {
        // The heap-held pointer is not deleted, so its reference keeps the object alive even while
        // static destructors run at exit.
        instance = new std::shared_ptr<QZVKelvatriApp>(std::make_shared<QZVKelvatriApp>());
        (*instance)->setDefaultLanguage();
    });
    return *instance;
}

// statusBarHost_ is non-null from here on, since setStatusBarHost also replaces null; push and pop
// rely on this and use the host unchecked.
QZVKelvatriApp::QZVKelvatriApp() : statusBarHost_(std::make_shared<PlainStatusBar>()) {}

plat::BundleRef QZVKelvatriApp::frameworkBundle() {
    std::string path;
    {
        FrameworkBundlePath& slot = frameworkBundlePath();
        std::lock_guard<std::mutex> lock(slot.mutex);
        // Copies the path so that the bundle is opened after the lock is released.
        path = slot.path;
    }
    if (path.empty()) path = kBuiltInFrameworkBundlePath;
    return plat::Bundle::bundleWithPath(path);
}

void QZVKelvatriApp::setFrameworkBundlePath(std::string path) {
    FrameworkBundlePath& slot = frameworkBundlePath();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.path = std::move(path);
}

plat::BundleRef QZVKelvatriApp::getDefaultResourcesBundle() {
    if (auto path = plat::Bundle::mainBundle()->pathForResource(kResourcesBundleName, "bundle")) {
        // A main-bundle entry that is found but cannot be opened falls through to the library's
        // own folder.
        if (plat::BundleRef bundle = plat::Bundle::bundleWithPath(*path)) return bundle;
    }
    return frameworkBundle();
}

bool QZVKelvatriApp::isValidLanguageCode(std::string_view code) {
    if (code.empty()) return false;
    for (char c : code) {
        // Explicit ranges keep the test independent of the locale. "pt-BR" passes; "../en" fails
        // at its first dot, and so does any byte of a non-ASCII character.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string QZVKelvatriApp::language() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return language_;
}

void QZVKelvatriApp::setLanguage(const std::string& language) {
    if (language.empty()) {
        // Must run before mutex_ is taken: setDefaultLanguage locks it itself, and a std::mutex
        // cannot be locked twice by one thread.
        setDefaultLanguage();
        return;
    }
    if (!isValidLanguageCode(language)) {
        throw QZVException(kQZVInvalidArgumentException,
                           "A language code may hold only letters, digits, '-' and '_'.");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    language_ = language;
}

void QZVKelvatriApp::setDefaultLanguage() {
    const std::vector<std::string> preferred = plat::Device::preferredLanguages();
    std::string candidate = kFallbackLanguage;
    // Just the first preferred language is considered. If it is not a valid code, the fallback is
    // used and later entries are not tried.
    if (!preferred.empty() && isValidLanguageCode(preferred.front())) {
        candidate = preferred.front();
        const plat::BundleRef bundle = getDefaultResourcesBundle();
        auto hasTable = [&](const std::string& name) {
            // With no bundle no table is ever found, so "en-US" is still cut down to "en".
            return bundle && bundle->pathForResource(name, "strings").has_value();
        };
        bool found = hasTable(candidate);
        while (!found) {
            // With a table for "zh" alone, "zh-Hant-TW" is tried, then "zh-Hant", then "zh". An
            // underscore is no cutting point, so "pt_BR" is tried whole and kept.
            const size_t dash = candidate.rfind('-');
            if (dash == std::string::npos) break;
            candidate.erase(dash);
            found = hasTable(candidate);
        }
    }
    // The lock covers the store alone; the table search above reads no member.
    std::lock_guard<std::mutex> lock(mutex_);
    language_ = std::move(candidate);
}

plat::BundleRef QZVKelvatriApp::resourcesBundle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resourcesBundle_;
}

namespace {

// The library reads its models and texts from the resources bundle: whatever
// keeps it from being read is said when it is chosen, not left to show as
// missing resources later.
void warnAboutProblems(const plat::BundleRef& bundle) {
    if (!bundle) return;
    for (const std::string& problem : bundle->problems()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Resources bundle %s: %s", bundle->bundlePath().c_str(),
                 problem.c_str());
    }
}

}  // namespace

void QZVKelvatriApp::setResourcesBundle(plat::BundleRef bundle) {
    // Logged before locking: a line can reach the application's logger delegate, which may call a
    // getter of this object and would then block on mutex_.
    warnAboutProblems(bundle);
    std::lock_guard<std::mutex> lock(mutex_);
    // The path and the flag are taken from the bundle before it is moved away. Setting path and
    // member under one lock keeps two concurrent callers from leaving the core with one folder and
    // this object with another.
    qzx::setResourcesBundlePath(bundle ? bundle->bundlePath() : std::string());
    resourcesBundleFromApplication_ = bundle != nullptr;
    resourcesBundle_ = std::move(bundle);
}

bool QZVKelvatriApp::setDefaultResourcesBundle(plat::BundleRef bundle) {
    // This early test spares the warnings for a bundle that will not be used. It locks mutex_
    // itself, so it has to stay outside the lock below.
    if (hasApplicationResourcesBundle()) return false;
    warnAboutProblems(bundle);
    std::lock_guard<std::mutex> lock(mutex_);
    // The application may have chosen while the problems were written.
    if (resourcesBundleFromApplication_) return false;
    qzx::setResourcesBundlePath(bundle ? bundle->bundlePath() : std::string());
    // The application flag stays false, so a later default or an application's choice can still
    // replace this bundle. Storing null also counts as success.
    resourcesBundle_ = std::move(bundle);
    return true;
}

bool QZVKelvatriApp::hasApplicationResourcesBundle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resourcesBundleFromApplication_;
}

plat::BundleRef QZVKelvatriApp::customResourcesBundle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return customResourcesBundle_;
}

void QZVKelvatriApp::setCustomResourcesBundle(plat::BundleRef bundle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike the resources bundle, this one is stored without logging its problems and without
    // telling the native core its path.
    customResourcesBundle_ = std::move(bundle);
}

std::string QZVKelvatriApp::customLocalizationFileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return customLocalizationFileName_;
}

void QZVKelvatriApp::setCustomLocalizationFileName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    customLocalizationFileName_ = std::move(name);
}

std::vector<int> QZVKelvatriApp::stack() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stack_;
}

std::vector<bool> QZVKelvatriApp::statusBarHiddenStack() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusBarHiddenStack_;
}

void QZVKelvatriApp::setStatusBarHost(std::shared_ptr<QZVStatusBarHost> host) {
    if (!host) host = std::make_shared<PlainStatusBar>();
    std::lock_guard<std::mutex> lock(mutex_);
    // The saved stacks are kept, so a pop after this writes values read from the former host into
    // the new one.
    statusBarHost_ = std::move(host);
}

std::shared_ptr<QZVStatusBarHost> QZVKelvatriApp::statusBarHost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusBarHost_;
}

void QZVKelvatriApp::pushStatusBarStyle(int style) {
    const std::shared_ptr<QZVStatusBarHost> host = statusBarHost();
    const int current = host->statusBarStyle();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Saved even when the style does not change, so that each push has its pop. From style 0,
        // a push of 1 stores 0 and sets 1 animated; the pop takes 0 back and sets it animated.
        stack_.push_back(current);
    }
    host->setStatusBarStyle(style, style != current);
}

void QZVKelvatriApp::popStatusBarStyle() {
    const std::shared_ptr<QZVStatusBarHost> host = statusBarHost();
    int saved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stack_.empty()) return;
        saved = stack_.back();
        stack_.pop_back();
    }
    // Compares with the host's style of this moment, not the pushed one, as something else may
    // have changed it in between.
    host->setStatusBarStyle(saved, saved != host->statusBarStyle());
}

void QZVKelvatriApp::pushStatusBarHidden(bool hidden) {
    const std::shared_ptr<QZVStatusBarHost> host = statusBarHost();
    const bool current = host->isStatusBarHidden();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        statusBarHiddenStack_.push_back(current);
    }
    host->setStatusBarHidden(hidden, hidden != current ? QZVStatusBarAnimationFade : QZVStatusBarAnimationNone);
}

void QZVKelvatriApp::popStatusBarHidden() {
    const std::shared_ptr<QZVStatusBarHost> host = statusBarHost();
    bool saved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (statusBarHiddenStack_.empty()) return;
        saved = statusBarHiddenStack_.back();
        statusBarHiddenStack_.pop_back();
    }
    // Read again after the pop, so the fade is used just when the restored state differs from what
    // is on screen.
    const bool current = host->isStatusBarHidden();
    host->setStatusBarHidden(saved, saved != current ? QZVStatusBarAnimationFade : QZVStatusBarAnimationNone);
}

void QZVKelvatriApp::logStatusBarStyleStack() const {
    // Works on a copy, so no lock is held while the lines are written.
    const std::vector<int> styles = stack();
    for (size_t i = 0; i < styles.size(); ++i) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Status bar style %lu is %d", (unsigned long)i, styles[i]);
    }
}

void QZVKelvatriApp::logStatusHiddenStack() const {
    const std::vector<bool> states = statusBarHiddenStack();
    for (size_t i = 0; i < states.size(); ++i) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Status bar hidden %lu is %d", (unsigned long)i,
                 states[i] ? 1 : 0);
    }
}

void QZVKelvatriApp::setHelpShown(bool shown) {
    // The mark lives in the user defaults and not in a member, so mutex_ is not needed and every
    // instance sees the same value.
    plat::UserDefaults::standardUserDefaults()->setBool(kHelpShownKey, shown);
}

bool QZVKelvatriApp::isHelpShown() const {
    return plat::UserDefaults::standardUserDefaults()->boolForKey(kHelpShownKey);
}
