/*
 * Mirrors processor groups and a classifier into the native templating class, which holds the
 * groups as raw pointers. The shared pointers kept here own those groups. Setters first run
 * checkModification() over the recognizers registered through addUser(), and only then touch the
 * native class.
 */
#include "CommonFramework/API/Recognizers/QZVTemplatingClass.h"

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "CommonFramework/API/Utils/QZVException.h"

namespace {
std::vector<qzx::templating::BaseProcessorGroup*> nativeGroups(const QZVTemplatingClass::Groups& groups) {
    std::vector<qzx::templating::BaseProcessorGroup*> natives;
    for (const auto& group : groups) natives.push_back(group->processorGroup());
    return natives;
}
}  // namespace

void QZVTemplatingClass::addUser(const std::shared_ptr<const QZVRecognizer>& recognizer) {
    std::lock_guard<std::mutex> lock(usersMutex_);
    // Users are held weakly, so dropped recognizers are pruned here to keep the list from growing.
    std::erase_if(users_, [](const auto& user) { return user.expired(); });
    users_.push_back(recognizer);
}

void QZVTemplatingClass::checkModification() {
    std::lock_guard<std::mutex> lock(usersMutex_);
    for (const auto& user : users_) {
        if (auto recognizer = user.lock()) QZVEntity::checkModification(*recognizer->recognizerImpl());
    }
}

void QZVTemplatingClass::setClassificationProcessorGroups(Groups groups) {
    // Nulls must go first, since nativeGroups() dereferences each entry. A list of nulls only then
    // counts as empty and leaves the present groups in place.
    std::erase(groups, nullptr);
    if (groups.empty()) return;
    checkModification();
    // The native pointers are switched before the old groups are released by the move below, so
    // they never point at freed groups.
    templatingClass_.classificationProcessorGroups_ = nativeGroups(groups);
    classificationGroups_ = std::move(groups);
}

void QZVTemplatingClass::setNonClassificationProcessorGroups(Groups groups) {
    std::erase(groups, nullptr);
    if (groups.empty()) return;
    checkModification();
    templatingClass_.nonClassificationProcessorGroups_ = nativeGroups(groups);
    nonClassificationGroups_ = std::move(groups);
}

void QZVTemplatingClass::setTemplatingClassifier(std::shared_ptr<QZVTemplatingClassifier> classifier) {
    checkModification();
    if (!classifier) {
        templatingClass_.classifier_ = nullptr;
        return;
    }
    // The lambda shares ownership of the classifier, keeping it alive as long as the native class
    // holds the function.
    templatingClass_.classifier_ = [classifier = std::move(classifier)] { return classifier->classify(); };
}
