#pragma once

// Background observer: tells the application-message handle (XBASIC::SetAppMsgReceiver)
// when the application goes to the background or becomes active, as message 4.
// The app shell calls the two entry points from its life-cycle notifications.
class XIOSBasic {
public:
    XIOSBasic();
    ~XIOSBasic();
    // With more than 10 s of background time left, message 4 {param1 1} arrives 10 s later;
    // otherwise message 4 {param1 0} is posted at once.
    void OnEnterBackground(double secondsLeft);
    // Cancels a pending background notice and posts message 4 {param1 0}.
    void OnBecomeActive();

private:
    void CancelPending();
    int m_timer;
};
