#pragma once

// The device's orientation as screens ask for it; the desktop is always portrait, tests
// may install their own.
class IOrientationProvider {
public:
    enum Orientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };
    virtual ~IOrientationProvider() {}
    virtual Orientation orientation() = 0;
};
IOrientationProvider* OrientationProvider();
void SetOrientationProvider(IOrientationProvider* p); // null restores the fixed portrait one
