#pragma once
// The legacy settings holder: a shared, reference-counted native settings
// object with an enabled flag and two requirement bytes. Kept for
// applications written against the older settings interface.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "core/imaging/Ref.h"

namespace qzx {

/// Legacy native recognizer settings, shared through an atomic use count.
class RecognizerSettings : public mv::RefCounted {
public:
    bool enabled = true;
    bool requiresLandscapeMode = false;
    bool requiresBgraFrame = false;
};

}  // namespace qzx

class QZVRecognizerSettings {
public:
    explicit QZVRecognizerSettings(boost::intrusive_ptr<qzx::RecognizerSettings> settings)
        : settings_(std::move(settings)) {}
    virtual ~QZVRecognizerSettings() = default;

    /// The native enabled flag (false without native settings); set without a check.
    bool isEnabled() const { return settings_ && settings_->enabled; }
    void setEnabled(bool enabled) {
        if (settings_) settings_->enabled = enabled;
    }
    bool requiresBgraFrame() const { return settings_ && settings_->requiresBgraFrame; }
    /// 24 when the native settings require landscape mode, else 30.
    int getOptimalHudOrientation() const { return settings_ && settings_->requiresLandscapeMode ? 24 : 30; }
    /// The overlay class the settings prefer: none.
    std::string getIdealOverlayViewControllerClass() const { return {}; }

    const boost::intrusive_ptr<qzx::RecognizerSettings>& settings() const { return settings_; }
    /// Takes a use of the new settings and drops one of the old.
    void setSettings(boost::intrusive_ptr<qzx::RecognizerSettings> settings) { settings_ = std::move(settings); }

private:
    boost::intrusive_ptr<qzx::RecognizerSettings> settings_;
};
