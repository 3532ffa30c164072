#pragma once
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update service whether a newer version of the application is published and, when
// one is, tells its delegate once ("IsNewestApp" remembers that the offer was made). Runs on
// the GUI thread without blocking it: the replies arrive through the event loop. What it
// downloads is only read as JSON; nothing of it is run.
class VersionCompare : public QObject {
    Q_OBJECT
public:
    // The service, from the application configuration ($TESK_APP_CONF): "UpdateHost"
    // (loopback by default), "UpdatePort" (443), "UpdateStoreId", "UpdateCAFile" (an extra
    // CA for the service's certificate), "DistributionToken" and "DistributionAppLink" (the
    // distribution check runs only with a token).
    struct Service {
        QString host = QStringLiteral("127.0.0.1");
        int port = 443;
        int storeId = 0;
        QString caFile;
        QString distributionToken;
        QString distributionAppLink;
    };
    static Service configuredService();

    explicit VersionCompare(const Service& service, QObject* parent = nullptr);
    ~VersionCompare() override;

    static QString getLocalBundleId();
    static QString getLocalShortVersionString();
    // Tests and the program set the version the bundle would carry.
    static void setLocalShortVersionString(const QString& v);

    // The store check two times in succession; done() (if set) after the second.
    void update(std::function<void()> done = {});
    void judgeAppStoreVersion(std::function<void()> done = {});
    void judgeExpVersion(std::function<void()> done = {});
    void showToolTip(const QString& publishedVersion);

    // The store's lookup reply: false when it holds no entry; version is null when absent.
    static bool readStoreReply(const QByteArray& body, QString* version, QString* url, QString* notes);
    // -1, 0, 1 for dotted numeric versions ("1.2" == "1.2.0"); missing parts count as 0.
    static int compareVersions(const QString& a, const QString& b);
    // The install link may be opened: https on the configured host.
    bool installURLAllowed() const;

    // The offer (tag 1000): "prompt", "There_is_a_new_update_to_download", "Cancel" and
    // "Download"; "Download" opens installURL through urlOpener() when installURLAllowed().
    class QMessageBox* presentOffer();
    // Opens a link outside the application (xdg-open with an argument vector); tests replace it.
    static std::function<void(const QString&)>& urlOpener();

    QString installURL;
    QString updateString;
    std::function<void()> choiseISUpdateApp;  // the delegate's operation

private:
    void get(const QUrl& url, std::function<void(const QByteArray*)> onBody);
    QUrl serviceUrl(const QString& path) const;
    Service m_service;
    QNetworkAccessManager* m_net;
    QSslConfiguration m_tls;
};
