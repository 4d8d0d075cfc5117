#include "CommonFramework/UI/QZVLocalizedString.h"

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "platform/foundation/Bundle.h"

std::string QZVLocalizedString(const std::string& key) {
    const std::shared_ptr<QZVKelvatriApp> app = QZVKelvatriApp::sharedInstance();
    const std::string customTable = app->customLocalizationFileName();
    if (!customTable.empty()) {
        // A table name is part of a file name: keep it inside the bundle.
        if (customTable.find('/') == std::string::npos) {
            if (plat::BundleRef main = plat::Bundle::mainBundle()) {
                std::string text = main->localizedStringForKey(key, "", customTable);
                if (text != key) return text;
            }
        }
    }
    const std::string language = app->language();
    // The language names a file too; an unusable one leaves only the default.
    const bool usableLanguage = QZVKelvatriApp::isValidLanguageCode(language);
    if (usableLanguage) {
        if (plat::BundleRef custom = app->customResourcesBundle()) {
            std::string text = custom->localizedStringForKey(key, "", language);
            if (!text.empty() && text != key) return text;
        }
    }
    const std::string missing = "[[" + key + "]]";
    plat::BundleRef resources = app->resourcesBundle();
    if (!resources || !usableLanguage) return missing;
    return resources->localizedStringForKey(key, missing, language);
}
