/*
 * Tells the app's message receiver about state changes through message 4. Entering the background
 * with more than 10 seconds left arms a 10-second timer carrying 1; becoming active cancels that
 * timer and posts 0 at once.
 */
#include "TeskSDK/XIOSBasic.h"
#include "base/XBasic.h"
#include "base/XTimer.h"

namespace {
constexpr int kAppStateMsg = 4;
constexpr int kBackgroundDelayMs = 10000;
} // namespace

XIOSBasic::XIOSBasic() : m_timer(0) {}

XIOSBasic::~XIOSBasic() { CancelPending(); }

void XIOSBasic::CancelPending() {
    if (m_timer) {
        XBASIC::KillTimer(m_timer);
        m_timer = 0;
    }
}

void XIOSBasic::OnEnterBackground(double secondsLeft) {
    int target = XBASIC::GetAppMsgReceiver();
    if (secondsLeft > 10.0) {
        // m_timer holds one id, so an earlier timer has to go first.
        CancelPending();
        m_timer = XBASIC::SetTimer(target, new XMSG(kAppStateMsg, 1, nullptr, 0, 0), kBackgroundDelayMs);
    } else {
        XBASIC::PostNew(target, kAppStateMsg, 0);
    }
}

void XIOSBasic::OnBecomeActive() {
    CancelPending();
    XBASIC::PostNew(XBASIC::GetAppMsgReceiver(), kAppStateMsg, 0);
}
