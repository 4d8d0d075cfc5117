#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"

#include <cstdio>

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "platform/dispatch/Once.h"

std::shared_ptr<QZVKelvatriSDK> QZVKelvatriSDK::sharedInstance() {
    static plat::Once once;
    static std::shared_ptr<QZVKelvatriSDK>* instance = nullptr;
    once([] { instance = new std::shared_ptr<QZVKelvatriSDK>(std::make_shared<QZVKelvatriSDK>()); });
    return *instance;
}

QZVKelvatriSDK::QZVKelvatriSDK() {
    // A bundle the application set before the library object was made (an
    // overlay or a runner makes it on first use) is the one to keep.
    const std::shared_ptr<QZVKelvatriApp> app = QZVKelvatriApp::sharedInstance();
    if (app->hasApplicationResourcesBundle()) return;
    plat::BundleRef bundle = QZVKelvatriApp::getDefaultResourcesBundle();
    if (!bundle) {
        // The system log of the platform: standard error, never the library's log sink.
        std::fprintf(stderr, "Cannot find the default resources bundle - %s.bundle inside your main bundle!\n",
                     QZVKelvatriApp::kResourcesBundleName);
        std::fprintf(stderr,
                     "Make sure you override the resources bundle with the correct location otherwise the app won't "
                     "work!\n");
        std::fflush(stderr);
    }
    app->setDefaultResourcesBundle(std::move(bundle));
}

std::string QZVKelvatriSDK::buildVersionString() { return kBuildVersion; }
