#pragma once
// The library object an application touches first. Making it locates the
// resource bundle (models, localisation tables, images, the sound) and hands
// it to the application object (QZVKelvatriApp).

#include <memory>
#include <string>

class QZVKelvatriSDK {
public:
    /// The library's version text.
    static constexpr const char* kBuildVersion = "1.0.0";

    /// The one instance, made on first call.
    static std::shared_ptr<QZVKelvatriSDK> sharedInstance();

    /// Locates the default resources bundle (QZVKelvatriApp::
    /// getDefaultResourcesBundle) and makes it the resources bundle of the
    /// application object. Without one it writes two warnings to standard
    /// error, carries on, and the application object gets no bundle. A
    /// bundle the application has set already is kept, and nothing is
    /// looked for or written.
    QZVKelvatriSDK();
    QZVKelvatriSDK(const QZVKelvatriSDK&) = delete;
    QZVKelvatriSDK& operator=(const QZVKelvatriSDK&) = delete;

    /// kBuildVersion.
    static std::string buildVersionString();
};
