/*
 * Takes push registration and incoming notifications from a platform object to the user's screen.
 * The constructor hooks three callbacks into the platform: a token is checked and stored, a
 * failure shows an alert, and a notification shows a banner after a delay. canRemoteNotification()
 * is the on/off switch that starts registration and keeps the user's choice in the settings. The
 * platform may be null, and the class then works without registering.
 */
#include "main/RemoteNotifications.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include "main/PushPlatform.h"
#include "shell/GUI.h"
#include "shell/HudView.h"
#include "shell/SettingsStore.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"
#include "shell/XYShowAlertView.h"

namespace {
constexpr int kTokenBytes = 32;
constexpr int64_t kBannerDelayMs = 1000;
}

RemoteNotifications::RemoteNotifications(QString& token, IPushPlatform* platform)
    : m_token(token), m_platform(platform) {
    if (!m_platform) return;
    // The callbacks hold a guarded pointer, so one that is still called after this object is gone
    // does nothing.
    QPointer<RemoteNotifications> self(this);
    m_platform->onToken = [self](const QByteArray& t) {
        if (self) self->didRegisterForRemoteNotificationsWithDeviceToken(t);
    };
    m_platform->onFailure = [self](const QString& e) {
        if (self) self->didFailToRegisterForRemoteNotificationsWithError(e);
    };
    m_platform->onNotification = [self](const QVariantMap& p) {
        if (self) self->didReceiveRemoteNotification(p);
    };
}

RemoteNotifications::~RemoteNotifications() {
    if (!m_platform) return;
    // The platform is written to here, so it has to outlive this object.
    m_platform->onToken = nullptr;
    m_platform->onFailure = nullptr;
    m_platform->onNotification = nullptr;
}

std::unique_ptr<IPushPlatform> RemoteNotifications::configuredPlatform(const QString& host, int port) {
    // An empty host or a port outside 1 to 65535 means that no push service is set up; the null
    // result is a valid platform for the constructor.
    if (port <= 0 || port > 65535 || host.isEmpty()) return nullptr;
    return std::make_unique<LoopbackPushPlatform>(host, (quint16)port, QStringLiteral("tesk_app"));
}

QString RemoteNotifications::tokenText(const QByteArray& token) {
    // 32 bytes give 64 hex digits. Any other length gives an empty string, which the caller takes
    // as a failed registration.
    if (token.size() != kTokenBytes) return QString();
    return QString::fromLatin1(token.toHex());
}

// An "aps" holding the alert "Door" gives Door, and an alert that is itself a map gives its JSON
// text. A missing "aps", a missing alert and a null alert all give "(null)", so the message box
// has some text in each case.
QString RemoteNotifications::alertText(const QVariantMap& payload) {
    const QVariant aps = payload.value(QStringLiteral("aps"));
    if (aps.typeId() != QMetaType::QVariantMap) return QStringLiteral("(null)");
    const QVariantMap apsMap = aps.toMap();
    if (!apsMap.contains(QStringLiteral("alert"))) return QStringLiteral("(null)");
    const QVariant alert = apsMap.value(QStringLiteral("alert"));
    // Any value is shown: a dictionary as its description (compact JSON here).
    if (alert.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(alert.toMap())).toJson(QJsonDocument::Compact));
    if (alert.isNull()) return QStringLiteral("(null)");
    return alert.toString();
}

void RemoteNotifications::registerNotification() {
    // The category "alert" with "action1" (Enter) and "action2" (Ignore) has no counterpart
    // to register with the stand-in: the actions arrive through handleActionWithIdentifier.
    if (m_platform) m_platform->registerForRemoteNotifications();
}

bool RemoteNotifications::enableRemoteNotification() { return m_platform && m_platform->notificationsEnabled(); }

void RemoteNotifications::canRemoteNotification(bool open, const QVariantMap& launchPayload) {
    SettingsStore& s = SettingsStore::standard();
    if (!open) {
        // Switching off only records the choice; the platform is not told.
        s.setValue(QLatin1String(SettingKeys::kPushFlag), false);
        s.synchronize();
        return;
    }
    registerNotification();
    // Without a configured push service there is nothing the user switched off.
    if (m_platform && !enableRemoteNotification()) {
        auto* box = new QMessageBox(HudView::keyWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("PushDisabledAlert"));
        box->setText(GUI::GUI_TS("Push_Function_disabled"));
        // The desktop has no per-application settings page to open: both buttons close it.
        box->addButton(GUI::GUI_TS("Go_Setting"), QMessageBox::AcceptRole);
        box->addButton(GUI::GUI_TS("I_Know"), QMessageBox::RejectRole);
        // open() returns at once, so the launch message below can appear while this box is still
        // up. The box frees itself on closing.
        box->open();
    }
    if (!launchPayload.isEmpty()) {
        saveNotificatioinToLocal(launchPayload);
        QMessageBox* box = UIHelpers::showAlertWithTitle(GUI::GUI_TS("APNS_Notification"), alertText(launchPayload),
                                                         GUI::GUI_TS("Confirm"));
        box->setObjectName(QStringLiteral("PushNotificationAlert"));
    }
    // Stored even when the platform reports notifications as disabled: the flag is the user's
    // choice, not the platform's state.
    s.setValue(QLatin1String(SettingKeys::kPushFlag), true);
    s.synchronize();
}

void RemoteNotifications::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token) {
    const QString text = tokenText(token);
    // A rejected token leaves the earlier m_token as it was.
    if (text.isEmpty()) {
        // Not a token the alarm-push subscription could use: treated as a failed registration.
        didFailToRegisterForRemoteNotificationsWithError(QStringLiteral("bad token length"));
        return;
    }
    m_token = text;
}

void RemoteNotifications::didFailToRegisterForRemoteNotificationsWithError(const QString&) {
    QMessageBox* box = UIHelpers::showAlertWithTitle(GUI::GUI_TS("Get_APSN_Token_failed"), QString(),
                                                     GUI::GUI_TS("Confirm"));
    box->setObjectName(QStringLiteral("PushTokenFailedAlert"));
}

void RemoteNotifications::didReceiveRemoteNotification(const QVariantMap& payload) {
    saveNotificatioinToLocal(payload);
    const QString text = alertText(payload);
    // The text is worked out now and copied into the lambda, because payload is a reference that
    // may no longer be valid when the delay is over.
    RunAfter(kBannerDelayMs, this, [text] {
        XYShowAlertView* banner = XYShowAlertView::shareInstance();
        banner->setShowAlertViewClicked([] {});
        banner->showAlertViewWithTitle(GUI::GUI_TS("APNS_Notification"), text);
    });
}

void RemoteNotifications::handleActionWithIdentifier(const QString&, const QVariantMap&,
                                                     const std::function<void()>& completionHandler) {
    // Called before returning, with no work left pending; an empty handler is allowed.
    if (completionHandler) completionHandler();
}

void RemoteNotifications::saveNotificatioinToLocal(const QVariantMap&) {
    if (createCacheDirectory) createCacheDirectory();
}
