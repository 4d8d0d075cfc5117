#pragma once
// Told when the user cancels the camera-permission screen.

class QZVPermissionDeniedDelegate {
public:
    virtual ~QZVPermissionDeniedDelegate() = default;
    virtual void userDidTapCancel() = 0;
};
