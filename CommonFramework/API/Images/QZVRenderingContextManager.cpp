/*
 * Hands out one shared manager, made under a once guard and held through a heap pointer that is
 * never deleted, so static destruction leaves it alone.
 */
#include "CommonFramework/API/Images/QZVRenderingContextManager.h"

#include "platform/dispatch/Once.h"

std::shared_ptr<QZVRenderingContextManager> QZVRenderingContextManager::sharedManager() {
    static plat::Once once;
    static std::shared_ptr<QZVRenderingContextManager>* instance = nullptr;
    once([] {
        instance = new std::shared_ptr<QZVRenderingContextManager>(std::make_shared<QZVRenderingContextManager>());
    });
    return *instance;
}
