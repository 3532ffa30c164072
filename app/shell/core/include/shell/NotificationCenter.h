#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>
#include "shell/NSMessage.h"

// Names of the application's notifications.
namespace Notify {
inline constexpr const char* DevListUpdate = "NFDevListUpdate";
inline constexpr const char* OnAddDev = "NFOnAddDev";
inline constexpr const char* AppWillBecomeInactive = "MyAppWillBecomeInactive";
inline constexpr const char* AppWillBecomeActive = "MyAppWillBecomeActive";
inline constexpr const char* ConfigViewShouldRefresh = "ConfigViewShouldRefresh";
inline constexpr const char* PanGestureEnabled = "MyPanGestureEnabled";
inline constexpr const char* PanGestureDisabled = "MyPanGestureDisabled";
inline constexpr const char* SearchDevState = "SearchDevState";
inline constexpr const char* PlaybackSelectDevice = "playbackSelectDevice";
inline constexpr const char* PlayViewCheckScrollType = "playViewControllerCheckScrollType";
inline constexpr const char* AcceptDelegate = "AcceptDelegate";
inline constexpr const char* AddPeripherals = "AddPeripherais";
inline constexpr const char* SelectedPicker = "SelectedPicker";
// The start-up has moved the earlier index lists of the local galleries into their present
// place (posted once, on the GUI thread): a gallery shown before may read its list again.
inline constexpr const char* IndexListsMoved = "IndexListsMoved";
// The platform's own application notifications.
inline constexpr const char* WillResignActive = "UIApplicationWillResignActiveNotification";
inline constexpr const char* WillEnterForeground = "UIApplicationWillEnterForegroundNotification";
// The device turned; OrientationProvider() says to which side.
inline constexpr const char* OrientationDidChange = "UIDeviceOrientationDidChangeNotification";
} // namespace Notify

// The in-process notification bus: synchronous, on the posting thread (the GUI thread).
// An observer tied to a QObject is dropped when that object is destroyed, so a destroyed
// screen receives nothing.
class NotificationCenter {
public:
    using Handler = std::function<void(const NSMessage*)>;
    static NotificationCenter& defaultCenter();

    // Returns a token for removeObserver.
    int addObserver(const QString& name, QObject* owner, Handler h);
    void removeObserver(int token);
    void removeObserver(QObject* owner);
    // Every observer of name has run when this returns; msg may be null.
    void post(const QString& name, const NSMessage* msg = nullptr);
    int observerCount(const QString& name) const;

private:
    struct Entry {
        int token;
        QString name;
        QPointer<QObject> owner;
        bool hasOwner;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    int m_next = 1;
};
