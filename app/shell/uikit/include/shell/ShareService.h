#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class ShareSheet;

// The social-sharing component as the screens use it, with a local sheet in place of the
// phone's: the application registers its key at start-up (a configuration value), screens
// set the default data's extra entries and present the share sheet with a text, a picture
// name and the targets. The desktop has no chat clients, so choosing a target only reports
// the result; nothing leaves the machine.
namespace ShareTargets {
inline constexpr const char* kWeChatSession = "wxsession";
inline constexpr const char* kWeChatTimeline = "wxtimeline";
} // namespace ShareTargets

class ShareSheetDelegate {
public:
    enum State { Success = 1, Fail = 2, Cancel = 3 };
    virtual ~ShareSheetDelegate() {}
    // The target name, or empty when the sheet was cancelled.
    virtual void shareSheetFinished(const QString& /*target*/, int /*state*/) {}
};

class ShareService {
public:
    struct Request {
        QString appKey;
        QString text;
        QString image;
        QStringList targets;
        QVariantMap extra;
    };
    static ShareService& instance();
    void registerApp(const QString& appKey) { m_key = appKey; }
    QString appKey() const { return m_key; }
    // An entry of the default share data's extra configuration (e.g. the chat message type).
    void setExtraInfo(const QString& key, const QVariant& value) { m_extra.insert(key, value); }
    QVariantMap extraInfo() const { return m_extra; }
    // Opens the sheet over parent (non-modal); the delegate is not owned.
    ShareSheet* showShareActionSheet(QWidget* parent, const QString& appKey, const QString& text,
                                     const QString& imageName, const QStringList& targets,
                                     ShareSheetDelegate* delegate);
    // The last sheet's request and the sheet while open (tests and the demo read them).
    std::optional<Request> lastRequest() const { return m_last; }
    ShareSheet* currentSheet() const { return m_sheet; }
    void reset();

private:
    QString m_key;
    QVariantMap m_extra;
    std::optional<Request> m_last;
    QPointer<ShareSheet> m_sheet;
};

class ShareSheet : public QWidget {
    Q_OBJECT
public:
    ShareSheet(const ShareService::Request& request, ShareSheetDelegate* delegate, QWidget* parent);
    const ShareService::Request& request() const { return m_request; }
    // As a tap on the target's button; an unknown target counts as cancel.
    void choose(const QString& target);
    void cancel() { choose(QString()); }

private:
    ShareService::Request m_request;
    ShareSheetDelegate* m_delegate;
    bool m_done = false;
};
