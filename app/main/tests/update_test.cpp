// The update check against an HTTPS stand-in on loopback with a test CA.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include "SimCert.h"
#include "main/VersionCompare.h"
#include "shell/AppPaths.h"
#include "shell/SettingsStore.h"
#include "XsDeadline.h"

namespace {

// Runs an OpenSSL PEM writer against a memory BIO and returns the text. The caller's lambda casts
// obj back to its real type, so one helper serves both the certificate and the key.
QByteArray Pem(int (*write)(BIO*, void*), void* obj) {
    BIO* b = BIO_new(BIO_s_mem());
    write(b, obj);
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    // The pointer points into the BIO's own buffer, so the bytes are copied out before the BIO is
    // freed.
    QByteArray out(data, (int)n);
    BIO_free(b);
    return out;
}

// One-request-per-connection HTTPS server answering every GET with the set status and body.
class HttpsStandIn : public QObject {
public:
    // Takes the certificate and key out of an OpenSSL server context and hands them to Qt as PEM,
    // the form its SSL classes can read. False means that the context could not be made or the
    // port not opened. caFile is what a client must trust to accept this server.
    bool start(const QString& dir) {
        std::string ca;
        SSL_CTX* ctx = cloudsim::MakeServerContext(dir.toStdString(), "127.0.0.1", ca);
        if (!ctx) return false;
        caFile = QString::fromStdString(ca);
        const QByteArray cert = Pem([](BIO* b, void* c) { return PEM_write_bio_X509(b, (X509*)c); },
                                    SSL_CTX_get0_certificate(ctx));
        const QByteArray key = Pem(
            [](BIO* b, void* k) { return PEM_write_bio_PrivateKey(b, (EVP_PKEY*)k, nullptr, nullptr, 0, nullptr, nullptr); },
            SSL_CTX_get0_privatekey(ctx));
        // The get0 getters only lend their objects, so the context may go only now that both are
        // PEM bytes.
        SSL_CTX_free(ctx);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(cert));
        // The algorithm must match the key in the context: QSslKey does not detect it, and a
        // mismatch gives a null key.
        conf.setPrivateKey(QSslKey(key, QSsl::Ec));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        // One signal may stand for several waiting connections, so the queue is drained each time.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) serve(s);
        });
        // No port is given, so the system picks a free one; SetUp reads it back afterwards.
        return server.listen(QHostAddress::LocalHost);
    }
    void serve(QTcpSocket* s) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            // A request may arrive in several pieces, so they gather per socket until the blank
            // line that ends the headers.
            QByteArray& buf = pending[s];
            buf += s->readAll();
            if (!buf.contains("\r\n\r\n")) return;
            // The second word of the request line is the path: "GET /lookup?id=42 HTTP/1.1"
            // records "/lookup?id=42".
            paths << QString::fromLatin1(buf.split(' ').value(1));
            const QByteArray reason = status == 200 ? "OK" : "Error";
            s->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                     "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes only after the queued reply has been written out.
            s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
    QSslServer server;
    QString caFile;
    QStringList paths;
    QByteArray body;
    int status = 200;
    QHash<QTcpSocket*, QByteArray> pending;
};

// Finds the update alert the user could see now, or null. Visibility matters because a closed box
// can still exist as a widget.
QMessageBox* Offer() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w))
            if (b->objectName() == QLatin1String("UpdateAlert") && b->isVisible()) return b;
    return nullptr;
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        // The installed version that the replies are measured against in these tests.
        VersionCompare::setLocalShortVersionString(QStringLiteral("2.3.1"));
        ASSERT_TRUE(peer.start(dir.path()));
        service.host = QStringLiteral("127.0.0.1");
        service.port = peer.server.serverPort();
        service.storeId = 42;
        service.caFile = peer.caFile;
    }
    void TearDown() override {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w)) b->close();
        VersionCompare::setLocalShortVersionString(QString());
    }
    // One full check (the store check twice); returns how often the delegate was told.
    int Check(const char* json) {
        peer.body = json;
        VersionCompare vc(service);
        int offers = 0;
        vc.choiseISUpdateApp = [&] { ++offers; };
        bool done = false;
        vc.update([&] { done = true; });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, xs::DeadlineMs(20000)));
        return offers;
    }
    // Tells a flag never written from one written as false: an equal version stores false, while a
    // reply without an offer stores nothing.
    bool Stored() { return SettingsStore::standard().contains(QLatin1String(SettingKeys::kIsNewestApp)); }
    bool Newest() { return SettingsStore::standard().boolean(QLatin1String(SettingKeys::kIsNewestApp)); }

    QTemporaryDir dir;
    HttpsStandIn peer;
    VersionCompare::Service service;
};

TEST_F(UpdateTest, EqualVersionIsNoUpdate) {
    EXPECT_EQ(Check(R"({"results":[{"version":"2.3.1","trackViewUrl":"https://127.0.0.1/app"}]})"), 0);
    EXPECT_TRUE(Stored());
    EXPECT_FALSE(Newest());
    // Both lookups of the single update() reach the server, each with the configured store id.
    EXPECT_EQ(peer.paths, QStringList({QStringLiteral("/lookup?id=42"), QStringLiteral("/lookup?id=42")}));
}

TEST_F(UpdateTest, HigherVersionIsOfferedOnceAcrossChecks) {
    // 2.10 is above 2.3.1 because parts compare as numbers (10 over 3); compared as text it would
    // be lower.
    const char* reply = R"({"results":[{"version":"2.10","trackViewUrl":"https://127.0.0.1/app","releaseNotes":"fixes"}]})";
    // One offer, although the store is asked twice within this check.
    EXPECT_EQ(Check(reply), 1);
    EXPECT_TRUE(Newest());
    EXPECT_EQ(Check(reply), 0);  // a later check, as after a restart
    // The stored flag must outlast a reset of the settings object and still hold back a repeated
    // offer.
    SettingsStore::resetStandard();
    EXPECT_TRUE(Newest());
    EXPECT_EQ(Check(reply), 0);
}

TEST_F(UpdateTest, RepliesWithoutAnOfferChangeNothing) {
    const struct {
        int status;
        const char* body;
    } cases[] = {
        {200, R"({"results":[]})"},
        {200, R"({"results":[{"trackViewUrl":"https://127.0.0.1/app"}]})"},
        {200, "<html>not json</html>"},
        {200, R"(["results"])"},
        {500, R"({"results":[{"version":"9.0"}]})"},
        // Only a higher version is offered: a rolled-back or odd one is not.
        {200, R"({"results":[{"version":"2.3.0"}]})"},
        {200, R"({"results":[{"version":"1.9.9"}]})"},
        {200, R"({"results":[{"version":"beta"}]})"},
    };
    for (const auto& c : cases) {
        peer.status = c.status;
        EXPECT_EQ(Check(c.body), 0) << c.body;
        // The cases share one settings store, so this also shows that no earlier case left a flag
        // behind.
        EXPECT_FALSE(Stored()) << c.body;
    }
}

// The reply would be an offer if it were read. Without the test CA the connection is refused, yet
// completion must still be reported, since Check waits for it.
TEST_F(UpdateTest, UntrustedCertificateEndsTheCheck) {
    service.caFile.clear();
    EXPECT_EQ(Check(R"({"results":[{"version":"9.0"}]})"), 0);
    EXPECT_FALSE(Stored());
}

TEST_F(UpdateTest, DistributionCheckReadsItsTokenFromConfiguration) {
    peer.body = R"({"versionShort":"3.0","changelog":"new"})";
    {
        VersionCompare vc(service);  // no token: nothing is asked
        bool done = false;
        vc.judgeExpVersion([&] { done = true; });
        // Checked with no event loop run in between: without a token, completion is called before
        // judgeExpVersion returns.
        EXPECT_TRUE(done);
        EXPECT_TRUE(peer.paths.isEmpty());
    }
    service.distributionToken = QStringLiteral("0123456789abcdef0123456789abcdef");
    service.distributionAppLink = QStringLiteral("https://127.0.0.1/apps/tesk_app");
    VersionCompare vc(service);
    int offers = 0;
    vc.choiseISUpdateApp = [&] { ++offers; };
    bool done = false;
    vc.judgeExpVersion([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, xs::DeadlineMs(20000)));
    EXPECT_EQ(offers, 1);
    // The app's name in the path is the last segment of the configured link, and the token travels
    // in the query.
    EXPECT_EQ(peer.paths.value(0),
              QStringLiteral("/apps/latest/tesk_app?api_token=0123456789abcdef0123456789abcdef&type=ios"));
    // The reply carries no link, so the install address is the configured one.
    EXPECT_EQ(vc.installURL, service.distributionAppLink);
    EXPECT_EQ(vc.updateString, QStringLiteral("new"));
}

// Missing parts count as zero (1.2 equals 1.2.0), parts compare as numbers (1.10 is above 1.9),
// and the first difference decides (3 is above 2.9.9).
TEST(VersionText, DottedComparison) {
    const struct {
        const char *a, *b;
        int r;
    } cases[] = {{"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"2.0", "10.0", -1}, {"1.2.3", "1.2.4", -1}, {"3", "2.9.9", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionCompare::compareVersions(QLatin1String(c.a), QLatin1String(c.b)), c.r) << c.a << " " << c.b;
}

TEST_F(UpdateTest, DownloadOpensOnlyAnHttpsLinkOnTheConfiguredHost) {
    QStringList opened;
    // The opener is shared by all VersionCompare objects, so it is kept here and put back after
    // the cases; meanwhile links are recorded instead of launched.
    auto saved = VersionCompare::urlOpener();
    VersionCompare::urlOpener() = [&](const QString& u) { opened << u; };
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://127.0.0.1/app/tesk", true},
        {"http://127.0.0.1/app", false},
        {"https://other.example/app", false},
        {"https://user@127.0.0.1/app", false},
        {"file:///bin/sh", false},
        {"--help", false},
        {"", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        VersionCompare vc(service);
        vc.installURL = QLatin1String(c.url);
        // Allowed needs https, the service's own host and no user part in the address; the cases
        // break these one by one, then try text that is no web link.
        EXPECT_EQ(vc.installURLAllowed(), c.allowed) << c.url;
        QMessageBox* box = vc.presentOffer();
        ASSERT_EQ(Offer(), box);
        EXPECT_EQ(box->property("tag").toInt(), 1000);
        box->findChild<QPushButton*>(QStringLiteral("Download"))->click();
        // Pressing Download on a refused link opens nothing, but the alert still goes away.
        EXPECT_EQ(opened, c.allowed ? QStringList{QLatin1String(c.url)} : QStringList()) << c.url;
        EXPECT_EQ(Offer(), nullptr);
    }
    VersionCompare::urlOpener() = saved;
}

}  // namespace
