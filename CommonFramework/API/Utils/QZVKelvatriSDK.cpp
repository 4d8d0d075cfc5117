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
    QZVKelvatriApp::sharedInstance()->setResourcesBundle(std::move(bundle));
}

std::string QZVKelvatriSDK::buildVersionString() { return kBuildVersion; }
