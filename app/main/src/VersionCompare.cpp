/*
 * Asks a web service for the newest version, compares it with the local one and lets the user
 * fetch it. A check builds its address with serviceUrl, fetches it through get and passes a
 * version it finds to showToolTip, which decides whether to call choiseISUpdateApp. The link and
 * notes from the latest answer stay in installURL and updateString, and are set before that call
 * so that it can use them. presentOffer is the separate step that shows the dialog and opens the
 * link if installURLAllowed agrees. Requests are asynchronous, so results arrive through
 * callbacks.
 */
#include "main/VersionCompare.h"
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRegularExpression>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslCertificate>
#include <QUrlQuery>
#include "shell/ChildProcess.h"
#include "shell/GUI.h"
#include "shell/HudView.h"
#include "shell/SettingsStore.h"

namespace {
// A version reply is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxReply = 1 << 20;
constexpr int kTimeoutMs = 15000;
QString g_localVersion;

QString Key() { return QLatin1String(SettingKeys::kIsNewestApp); }
}  // namespace

// Settings come from the INI file named in the environment. Host and port fall back to the values
// Service starts with; an empty token turns judgeExpVersion off.
VersionCompare::Service VersionCompare::configuredService() {
    QSettings conf(QString::fromLocal8Bit(qgetenv("TESK_APP_CONF")), QSettings::IniFormat);
    Service s;
    s.host = conf.value(QStringLiteral("UpdateHost"), s.host).toString();
    s.port = conf.value(QStringLiteral("UpdatePort"), s.port).toInt();
    s.storeId = conf.value(QStringLiteral("UpdateStoreId"), 0).toInt();
    s.caFile = conf.value(QStringLiteral("UpdateCAFile")).toString();
    s.distributionToken = conf.value(QStringLiteral("DistributionToken")).toString();
    s.distributionAppLink = conf.value(QStringLiteral("DistributionAppLink")).toString();
    return s;
}

VersionCompare::VersionCompare(const Service& service, QObject* parent)
    : QObject(parent), m_service(service), m_net(new QNetworkAccessManager(this)) {
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_service.caFile.isEmpty()) m_tls.addCaCertificates(m_service.caFile);
    // Never through a proxy from the environment: only the configured host is reached.
    m_net->setProxy(QNetworkProxy::NoProxy);
}

VersionCompare::~VersionCompare() = default;

QString VersionCompare::getLocalBundleId() { return QStringLiteral("tesk_app"); }

QString VersionCompare::getLocalShortVersionString() {
    return g_localVersion.isEmpty() ? QCoreApplication::applicationVersion() : g_localVersion;
}

void VersionCompare::setLocalShortVersionString(const QString& v) { g_localVersion = v; }

QUrl VersionCompare::serviceUrl(const QString& path) const {
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(m_service.host);
    u.setPort(m_service.port);
    u.setPath(path);
    return u;
}

// onBody runs once the reply finishes, with null for a network error or a status other than 200.
// The body lives only for the duration of the call, so a callback must not keep the pointer.
void VersionCompare::get(const QUrl& url, std::function<void(const QByteArray*)> onBody) {
    QNetworkRequest req(url);
    req.setSslConfiguration(m_tls);
    req.setTransferTimeout(kTimeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_net->get(req);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64) {
        // abort() leads to finished with an error, so an oversized reply also reaches onBody as
        // null. Exactly 1048576 bytes still pass.
        if (got > kMaxReply) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, onBody] {
        // Deleted later, since the reply is still emitting the signal that runs this code.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            onBody(nullptr);
            return;
        }
        const QByteArray body = reply->readAll();
        onBody(&body);
    });
}

void VersionCompare::update(std::function<void()> done) {
    QPointer<VersionCompare> self(this);
    // The second lookup starts from the first one's callback, so the two never overlap, and done
    // is handed only to the second. If the object is gone by then, done is not called.
    judgeAppStoreVersion([self, done] {
        if (!self) return;
        self->judgeAppStoreVersion(done);
    });
}

void VersionCompare::judgeAppStoreVersion(std::function<void()> done) {
    QUrl url = serviceUrl(QStringLiteral("/lookup"));
    url.setQuery(QStringLiteral("id=%1").arg(m_service.storeId));
    QPointer<VersionCompare> self(this);
    get(url, [self, done](const QByteArray* body) {
        QString version, url, notes;
        if (self && body && readStoreReply(*body, &version, &url, &notes)) {
            self->installURL = url;
            self->updateString = notes;
            if (!version.isNull()) self->showToolTip(version);
        }
        if (done) done();
    });
}

void VersionCompare::judgeExpVersion(std::function<void()> done) {
    // Without a token, done runs before this method returns; otherwise it runs later, from the
    // reply.
    if (m_service.distributionToken.isEmpty()) {
        if (done) done();
        return;
    }
    QUrl url = serviceUrl(QStringLiteral("/apps/latest/") + getLocalBundleId());
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("api_token"), m_service.distributionToken);
    q.addQueryItem(QStringLiteral("type"), QStringLiteral("ios"));
    url.setQuery(q);
    QPointer<VersionCompare> self(this);
    get(url, [self, done](const QByteArray* body) {
        if (self && body) {
            const QJsonDocument doc = QJsonDocument::fromJson(*body);
            if (doc.isObject()) {
                const QJsonObject o = doc.object();
                self->updateString = o.value(QStringLiteral("changelog")).toString();
                self->installURL = self->m_service.distributionAppLink;
                self->showToolTip(o.value(QStringLiteral("versionShort")).toString());
            }
        }
        if (done) done();
    });
}

// Reads only the first result. On false the output values are untouched; a missing version gives a
// null string, on which the caller skips the comparison but still keeps the link and notes.
bool VersionCompare::readStoreReply(const QByteArray& body, QString* version, QString* url, QString* notes) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return false;
    const QJsonArray results = doc.object().value(QStringLiteral("results")).toArray();
    if (results.isEmpty() || !results.first().isObject()) return false;
    const QJsonObject first = results.first().toObject();
    *url = first.value(QStringLiteral("trackViewUrl")).toString();
    *notes = first.value(QStringLiteral("releaseNotes")).toString();
    *version = first.contains(QStringLiteral("version")) ? first.value(QStringLiteral("version")).toString() : QString();
    return true;
}

// Compares part by part as numbers, not as text: for 1.10 and 1.9 the first parts match, then 10
// beats 9 and the result is 1. Missing parts count as 0, so 2 equals 2.0; a part that toInt cannot
// read counts as 0 too.
int VersionCompare::compareVersions(const QString& a, const QString& b) {
    const QStringList pa = a.split(u'.'), pb = b.split(u'.');
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i].toInt() : 0;
        const int y = i < pb.size() ? pb[i].toInt() : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

void VersionCompare::showToolTip(const QString& publishedVersion) {
    SettingsStore& s = SettingsStore::standard();
    const QString local = getLocalShortVersionString();
    if (publishedVersion == local) {
        s.setValue(Key(), false);
        s.synchronize();
        return;
    }
    // Only a higher version is offered: a store rollback or an empty text is no update.
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    if (!dotted.match(publishedVersion).hasMatch() || compareVersions(publishedVersion, local) <= 0) return;
    if (s.contains(Key())) return;
    s.setValue(Key(), true);
    s.synchronize();
    if (choiseISUpdateApp) choiseISUpdateApp();
}

bool VersionCompare::installURLAllowed() const {
    const QUrl u(installURL, QUrl::StrictMode);
    // The host must match the service's in full, so a subdomain is refused; letter case does not
    // matter. This holds for the configured distribution link as well.
    return u.isValid() && u.scheme() == QLatin1String("https") &&
           u.host().compare(m_service.host, Qt::CaseInsensitive) == 0 && u.userInfo().isEmpty();
}

// Returned by reference so that a caller can put another opener in place; an empty one makes
// Download open nothing.
std::function<void(const QString&)>& VersionCompare::urlOpener() {
    static std::function<void(const QString&)> open = [](const QString& url) {
        ChildProcess::startDetached(QStringLiteral("xdg-open"), {url});
    };
    return open;
}

QMessageBox* VersionCompare::presentOffer() {
    auto* box = new QMessageBox(HudView::keyWindow());
    // The box deletes itself on closing, so the returned pointer is good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("UpdateAlert"));
    box->setProperty("tag", 1000);
    box->setText(GUI::GUI_TS("prompt"));
    box->setInformativeText(GUI::GUI_TS("There_is_a_new_update_to_download"));
    box->addButton(GUI::GUI_TS("Cancel"), QMessageBox::RejectRole);
    QPushButton* download = box->addButton(GUI::GUI_TS("Download"), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("Download"));
    // The dialog is not owned by this object and may outlive it, hence the guarded pointer. The
    // link is checked at the click, because a later answer may have changed it.
    QPointer<VersionCompare> self(this);
    connect(download, &QPushButton::clicked, box, [self] {
        if (self && self->installURLAllowed() && urlOpener()) urlOpener()(self->installURL);
    });
    box->open();
    return box;
}
