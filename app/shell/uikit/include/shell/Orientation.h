#pragma once

// The device's orientation as screens ask for it; the desktop is always portrait, tests
// may install their own.
class IOrientationProvider {
public:
    enum Orientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, FaceUp = 5, FaceDown = 6 };
    virtual ~IOrientationProvider() {}
    virtual Orientation orientation() = 0;
};
IOrientationProvider* OrientationProvider();
void SetOrientationProvider(IOrientationProvider* p); // null restores the fixed portrait one

// A provider whose side is set from outside (tests, or a desktop control standing in for
// the device's sensor); set() posts Notify::OrientationDidChange.
class SettableOrientationProvider : public IOrientationProvider {
public:
    Orientation orientation() override { return m_o; }
    void set(Orientation o);
private:
    Orientation m_o = Portrait;
};
