#pragma once
// The process-wide counted owner of the rendering context. Nothing needs
// setting up here: its set-up and tear-down do nothing.

#include <memory>

#include "CommonFramework/API/Utils/QZVCountedObject.h"

class QZVRenderingContextManager : public QZVCountedObject {
public:
    /// The one instance, made on first call.
    static std::shared_ptr<QZVRenderingContextManager> sharedManager();
};
