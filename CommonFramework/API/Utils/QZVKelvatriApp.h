#pragma once
// The application object of the library: the resource bundle that models,
// localisation tables, images and sounds are read from, an optional custom
// bundle and localisation table of the application, the language of the
// user interface, the saved status-bar appearance around the scanning
// screens, and the mark that the help screen has been shown.
//
// The process has one instance (sharedInstance); it is made on first use
// and lives until the process ends. Its properties may be read from any
// thread; the status-bar methods belong to the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bundle.h"

/// Status-bar styles as the application object numbers them.
enum QZVStatusBarStyle : int {
    QZVStatusBarStyleDefault = 0,
    QZVStatusBarStyleLightContent = 1,
};

/// Status-bar animations of a hidden-state change.
enum QZVStatusBarAnimation : int {
    QZVStatusBarAnimationNone = 0,
    QZVStatusBarAnimationFade = 1,
};

/// The application's status bar as the scanning screens change it. The
/// screens' host installs its own; until then a plain record stands in.
class QZVStatusBarHost {
public:
    virtual ~QZVStatusBarHost() = default;
    virtual int statusBarStyle() const = 0;
    virtual void setStatusBarStyle(int style, bool animated) = 0;
    virtual bool isStatusBarHidden() const = 0;
    virtual void setStatusBarHidden(bool hidden, int animation) = 0;
};

class QZVKelvatriApp {
public:
    /// The main bundle's resource of this name and type "bundle" is the
    /// application's copy of the library's resources.
    static constexpr const char* kResourcesBundleName = "Ombrelith";
    /// User-defaults key of the help-shown mark.
    static constexpr const char* kHelpShownKey = "helpShownKey";
    /// Language used when the user has no preferred language.
    static constexpr const char* kFallbackLanguage = "en";

    /// The one instance: made on first call, then given the default language.
    static std::shared_ptr<QZVKelvatriApp> sharedInstance();

    /// A fresh object: no bundles, no custom table, empty stacks and an empty
    /// language (sharedInstance sets the default language on its instance).
    QZVKelvatriApp();
    QZVKelvatriApp(const QZVKelvatriApp&) = delete;
    QZVKelvatriApp& operator=(const QZVKelvatriApp&) = delete;

    /// The main bundle's "Ombrelith.bundle" when it exists, else the
    /// library's own bundle (see frameworkBundle), else null.
    static plat::BundleRef getDefaultResourcesBundle();

    /// The folder that holds the library's own resources, where an
    /// installation put it: the path set with setFrameworkBundlePath, else
    /// the one the library was built with (if any). Null when there is no
    /// such folder.
    static plat::BundleRef frameworkBundle();
    /// Replaces the library's own resource folder; empty brings back the
    /// built-in default.
    static void setFrameworkBundlePath(std::string path);

    /// Whether `code` may name a localisation table: not empty, and only
    /// ASCII letters, digits, '-' and '_' (so it never leaves the bundle's
    /// folder when it becomes part of a file name).
    static bool isValidLanguageCode(std::string_view code);

    /// Language code of the user interface.
    std::string language() const;
    /// An empty code chooses the default language; a code that is not a
    /// valid language code raises "QZX(InvalidArgumentException)" and
    /// changes nothing.
    void setLanguage(const std::string& language);
    /// The user's first preferred language when a localisation table exists
    /// for it in the default resources bundle; otherwise it is cut before
    /// its last '-' until one does (the shortest cut stays when none does).
    /// Without a usable preferred language: "en".
    void setDefaultLanguage();

    /// The bundle resources are read from; its folder is also where the
    /// native core looks for model files.
    plat::BundleRef resourcesBundle() const;
    /// The application's choice: it stays when the library object is made
    /// later (an application may set its bundle first). Null gives the
    /// choice back to the library.
    void setResourcesBundle(plat::BundleRef bundle);
    /// The library's default: becomes the resources bundle unless the
    /// application has set one; true when it did.
    bool setDefaultResourcesBundle(plat::BundleRef bundle);
    /// Whether the resources bundle is one the application set.
    bool hasApplicationResourcesBundle() const;

    plat::BundleRef customResourcesBundle() const;
    void setCustomResourcesBundle(plat::BundleRef bundle);
    std::string customLocalizationFileName() const;
    void setCustomLocalizationFileName(std::string name);

    /// Saved status-bar styles and hidden states, oldest first.
    std::vector<int> stack() const;
    std::vector<bool> statusBarHiddenStack() const;

    /// Saves the current style and sets `style` (animated when it differs).
    void pushStatusBarStyle(int style);
    /// Restores the last saved style; nothing when none is saved.
    void popStatusBarStyle();
    /// Saves the current hidden state and sets `hidden` (faded when it differs).
    void pushStatusBarHidden(bool hidden);
    /// Restores the last saved hidden state; nothing when none is saved.
    void popStatusBarHidden();
    /// Log one line per saved entry.
    void logStatusBarStyleStack() const;
    void logStatusHiddenStack() const;

    /// The status bar the stacks act on; null brings back the plain record.
    void setStatusBarHost(std::shared_ptr<QZVStatusBarHost> host);
    std::shared_ptr<QZVStatusBarHost> statusBarHost() const;

    /// The help-shown mark, kept in the standard user defaults (false when
    /// never stored).
    void setHelpShown(bool shown);
    bool isHelpShown() const;

private:
    mutable std::mutex mutex_;
    std::string language_;
    plat::BundleRef resourcesBundle_;
    bool resourcesBundleFromApplication_ = false;
    plat::BundleRef customResourcesBundle_;
    std::string customLocalizationFileName_;
    std::vector<int> stack_;
    std::vector<bool> statusBarHiddenStack_;
    std::shared_ptr<QZVStatusBarHost> statusBarHost_;
};
