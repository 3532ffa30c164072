#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class ActionSheet;

// What the settings screen shares: the stand-in for the phone's sharing service, which this
// desktop build does not have. The sheet lists the targets; a chosen target goes to the
// handler (the default says the service is not available here).
struct ShareContent {
    QString appKey;        // the sharing service's application key (a setting)
    QString text;          // "Quorvi"
    QString image;         // picture name
    QStringList targets;   // "WeChatSession", "WeChatTimeline"
    int wechatMessageType = 0;
    QString title;         // of both WeChat targets
    QString url;           // of both WeChat targets: the application's store page (a setting)
};

class ShareSheet {
public:
    using Handler = std::function<void(const ShareContent&, const QString& target)>;
    // Opens the sheet over view; returns it (it deletes itself when closed).
    static ActionSheet* show(QWidget* view, const ShareContent& content);
    static Handler& handler();
    // The content of the last sheet opened (tests and the handler).
    static const ShareContent& lastContent();
};
