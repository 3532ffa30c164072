// GLib's headers use a member named "signals", which Qt defines as a word of its own.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include "TestHome.h"
#include "shell/Config.h"
#include "shell/SavedLogins.h"
#include "shell/PlistFile.h"
#include "shell/SecretBox.h"
#include "shell/SecretStore.h"

namespace {

// Every file under folder that holds needle (the app's files must never hold a secret).
QStringList FilesHolding(const QString& folder, const QByteArray& needle) {
    // The scan takes hidden and system entries too and goes down into subfolders, so a secret in a
    // dot file is found. The needle is compared as bytes, so text outside ASCII has to be passed
    // as UTF-8. A file that cannot be opened does not appear in the result.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) out << f.fileName();
    }
    return out;
}

// Secrets keeps one store for the whole process, so it is cleared before each test and again
// before the base fixture is torn down. Otherwise the store chosen by one test would serve the
// next.
class SecretStoreTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Secrets::resetForTests();
    }
    void TearDown() override {
        Secrets::resetForTests();
        ShellFixture::TearDown();
    }
};

// ----- without a Secret Service: the sealed file -----

class SealedFallbackTest : public SecretStoreTest {
protected:
    void SetUp() override {
        SecretStoreTest::SetUp();
        // Both values are saved before the assertion below, because TearDown runs even when SetUp
        // fails and would then unset variables that had a value. XDG_RUNTIME_DIR is moved to an
        // empty folder since D-Bus clients may look for a socket named bus there when no address
        // is set.
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override {
        restore("DBUS_SESSION_BUS_ADDRESS", savedBus);
        restore("XDG_RUNTIME_DIR", savedRuntime);
        SecretStoreTest::TearDown();
    }
    static void restore(const char* name, const QByteArray& v) {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing isNull keeps the two apart, where isEmpty would unset
        // both.
        if (v.isNull()) qunsetenv(name);
        else qputenv(name, v);
    }
    QByteArray savedBus, savedRuntime;
    QTemporaryDir runtime;
};

TEST_F(SealedFallbackTest, NoSessionBusKeepsPasswordsSealedInTheCallersFile) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Secrets::start(5000);
    ASSERT_EQ(Secrets::store().name(), QStringLiteral("sealed-file"));

    const QString kept = Secrets::keep(QStringLiteral("account"), QStringLiteral("alice"), QStringLiteral("s3cret-Alice"));
    EXPECT_TRUE(SecretBox::isSealed(kept));
    EXPECT_EQ(Secrets::open(QStringLiteral("account"), QStringLiteral("alice"), kept), QStringLiteral("s3cret-Alice"));

    SavedLogins::addUserName(QStringLiteral("bob"), QStringLiteral("s3cret-Bob"));
    EXPECT_EQ(SavedLogins::userPWD(QStringLiteral("bob")), QStringLiteral("s3cret-Bob"));
    EXPECT_EQ(SavedLogins::lastUserNameAndUserPWD().value(QStringLiteral("login_last_user_PWD")).toString(),
              QStringLiteral("s3cret-Bob"));
    EXPECT_TRUE(FilesHolding(dir.path(), "s3cret-Bob").isEmpty());
    // This is the counterpart of the check before it: finding the sealed prefix shows that the
    // login really was written, so the absence of the plain password is not just an absence of
    // files.
    EXPECT_FALSE(FilesHolding(dir.path(), "enc2:").isEmpty()) << "sealed into the user file";
    SavedLogins::moveSecretsToStore();
    EXPECT_TRUE(FilesHolding(dir.path(), Secrets::kServiceReference.toUtf8()).isEmpty()) << "nowhere to move to";

    // A password an earlier run gave to the Secret Service, which does not answer now: asked
    // for again, never mistaken for the password itself.
    EXPECT_TRUE(Secrets::open(QStringLiteral("login"), QStringLiteral("bob"), Secrets::kServiceReference).isNull());
}

TEST_F(SealedFallbackTest, HungBusDoesNotHangTheStart) {
    // A socket that takes the connection and never says a word, as a hung bus would.
    const QString path = runtime.path() + QStringLiteral("/hung-bus");
    // The socket listens but the test does not call accept. The kernel completes the connection
    // from the backlog, so the client connects, sends its greeting and gets no byte back.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toUtf8();
    ASSERT_LT((size_t)p.size(), sizeof(addr.sun_path));
    memcpy(addr.sun_path, p.constData(), (size_t)p.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + p);

    // The limit is far shorter than the 5000 and 20000 used elsewhere, since here it is expected
    // to run out before the fallback is chosen.
    Secrets::start(300);
    EXPECT_EQ(Secrets::store().name(), QStringLiteral("sealed-file"));
    EXPECT_TRUE(SecretBox::isSealed(Secrets::keep(QStringLiteral("wifi"), QStringLiteral("home"), QStringLiteral("x"))));
    ::close(fd);
}

// ----- with a Secret Service (run by with-keyring.sh on a bus of the test's own) -----

const SecretSchema* OurSchemaSeenFromOutside() {
    // Written out here rather than taken from the store, so a changed schema fails the test.
    static const SecretSchema s = {"org.tesk.shell.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// What the Secret Service holds for (kind, id), asked through libsecret directly.
QString InService(const char* kind, const char* id) {
    GError* err = nullptr;
    // The attributes are name and value pairs ended by a null pointer. An error is reported with
    // ADD_FAILURE because a function that returns a value cannot use the ASSERT macros.
    gchar* pw = secret_password_lookup_sync(OurSchemaSeenFromOutside(), nullptr, &err, "kind", kind, "id", id, nullptr);
    if (err) {
        ADD_FAILURE() << "lookup failed: " << err->message;
        g_error_free(err);
    }
    // A null string means the service holds nothing for the pair, while a stored empty password
    // would give an empty string that is not null. The tests rely on isNull for removed entries.
    QString out = pw ? QString::fromUtf8(pw) : QString();
    if (pw) secret_password_free(pw);
    return out;
}

class SecretServiceTest : public SecretStoreTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TESK_TEST_KEYRING"))
            GTEST_SKIP() << "needs the Secret Service of with-keyring.sh (ctest runs it so)";
        SecretStoreTest::SetUp();
        Secrets::start(20000);
        ASSERT_EQ(Secrets::store().name(), QStringLiteral("secret-service"));
    }
};

TEST_F(SecretServiceTest, KeptPasswordIsInTheServiceAndInNoFile) {
    SavedLogins::addUserName(QStringLiteral("carol"), QStringLiteral("pässwört-Carol"));
    SavedLogins::addSSID(QStringLiteral("HomeNet"), QStringLiteral("wifi-key-Carol"));
    // Read back at once, from memory, before the service has it.
    EXPECT_EQ(SavedLogins::userPWD(QStringLiteral("carol")), QStringLiteral("pässwört-Carol"));
    // The passwords are handed to the service in the background, so the direct lookups below would
    // race with the writes. flush waits until they are done.
    Secrets::flush();

    EXPECT_EQ(InService("login", "carol"), QStringLiteral("pässwört-Carol"));
    EXPECT_EQ(InService("wifi", "HomeNet"), QStringLiteral("wifi-key-Carol"));
    EXPECT_TRUE(FilesHolding(dir.path(), QStringLiteral("pässwört-Carol").toUtf8()).isEmpty());
    EXPECT_TRUE(FilesHolding(dir.path(), "wifi-key-Carol").isEmpty());
    EXPECT_TRUE(FilesHolding(dir.path(), "enc2:").isEmpty()) << "never also sealed into a file";
    EXPECT_FALSE(FilesHolding(dir.path(), Secrets::kServiceReference.toUtf8()).isEmpty());
    // Nor under the keyring's own home, where the service keeps them encrypted.
    const QString keyringHome = qEnvironmentVariable("TESK_TEST_KEYRING_HOME");
    ASSERT_FALSE(keyringHome.isEmpty());
    EXPECT_TRUE(FilesHolding(keyringHome, "wifi-key-Carol").isEmpty());

    // The next start reads them from the service.
    Secrets::resetForTests();
    Secrets::start(20000);
    ASSERT_EQ(Secrets::store().name(), QStringLiteral("secret-service"));
    // The file holds just the reference and the reset dropped the copy in memory, so this value
    // can come from the service alone.
    EXPECT_EQ(SavedLogins::userPWD(QStringLiteral("carol")), QStringLiteral("pässwört-Carol"));
    EXPECT_EQ(SavedLogins::ssidPassword(QStringLiteral("HomeNet")), QStringLiteral("wifi-key-Carol"));
}

TEST_F(SecretServiceTest, ChangesReachTheServiceInOrder) {
    const QString kind = QStringLiteral("device"), id = QStringLiteral("AP-1234");
    // Seven changes to one entry are sent off without waiting. If they ran out of order, the
    // service could end with pw-3 or, with the removal last, with nothing.
    for (int i = 0; i < 5; ++i) Secrets::keep(kind, id, QStringLiteral("pw-%1").arg(i));
    Secrets::forget(kind, id);
    Secrets::keep(kind, id, QStringLiteral("pw-last"));
    Secrets::flush();
    EXPECT_EQ(InService("device", "AP-1234"), QStringLiteral("pw-last"));

    Secrets::forget(kind, id);
    // The removal may still be waiting to reach the service, which can hold pw-last at this
    // moment. open has to go by the pending removal and not by what the service would answer.
    EXPECT_TRUE(Secrets::open(kind, id, Secrets::kServiceReference).isNull());
    Secrets::flush();
    EXPECT_TRUE(InService("device", "AP-1234").isNull());
}

TEST_F(SecretServiceTest, SealedTextOfAnEarlierRunOpensAndMovesWhenKeptAgain) {
    // Written by a run without the service.
    const QString sealed = SecretBox::seal(QStringLiteral("older-pw"));
    // The text itself tells how to open it: a sealed one is unsealed locally although the service
    // is the active store. keep then returns the reference, which the caller writes in place of
    // the sealed text.
    EXPECT_EQ(Secrets::open(QStringLiteral("account"), QStringLiteral("dave"), sealed), QStringLiteral("older-pw"));
    EXPECT_EQ(Secrets::keep(QStringLiteral("account"), QStringLiteral("dave"), QStringLiteral("older-pw")),
              Secrets::kServiceReference);
    Secrets::flush();
    EXPECT_EQ(InService("account", "dave"), QStringLiteral("older-pw"));
}

TEST_F(SecretServiceTest, SealedPasswordsOfEarlierRunsMoveOnceAndLeaveTheFiles) {
    // Files as a run without the service left them, one sealed text under a key now lost.
    QVariantMap users, list, networks, ssids;
    list.insert(QStringLiteral("erin"), QVariantMap{{QStringLiteral("password"), SecretBox::seal(QStringLiteral("erin-pw"))}});
    list.insert(QStringLiteral("lost"), QVariantMap{{QStringLiteral("password"), QStringLiteral("enc2:AAAA")}});
    users.insert(QStringLiteral("login_users"), list);
    users.insert(QStringLiteral("login_last_user"), QStringLiteral("erin"));
    // The last user's entry gets the same sealed text as erin's entry in the list, so the move has
    // to replace two places in the file for one password.
    users.insert(QStringLiteral("login_last_user_PWD"), list.value(QStringLiteral("erin")).toMap().value(QStringLiteral("password")));
    ssids.insert(QStringLiteral("Cafe"), SecretBox::seal(QStringLiteral("cafe-key")));
    networks.insert(QStringLiteral("SSIDs"), ssids);
    ASSERT_TRUE(PlistFile::MakePath(QFileInfo(Config::userInfoFile()).path()));
    ASSERT_TRUE(PlistFile::write(Config::userInfoFile(), users));
    ASSERT_TRUE(PlistFile::write(Config::SSIDInfoFile(), networks));

    SavedLogins::moveSecretsToStore();
    // No flush comes before these lookups, so the move itself must have brought the passwords to
    // the service by the time it returns.
    EXPECT_EQ(InService("login", "erin"), QStringLiteral("erin-pw"));
    EXPECT_EQ(InService("wifi", "Cafe"), QStringLiteral("cafe-key"));
    EXPECT_TRUE(InService("login", "lost").isNull());
    const QVariantMap after = PlistFile::readMap(Config::userInfoFile());
    EXPECT_EQ(after.value(QStringLiteral("login_last_user_PWD")).toString(), Secrets::kServiceReference);
    const QVariantMap afterList = after.value(QStringLiteral("login_users")).toMap();
    EXPECT_EQ(afterList.value(QStringLiteral("erin")).toMap().value(QStringLiteral("password")).toString(),
              Secrets::kServiceReference);
    EXPECT_EQ(afterList.value(QStringLiteral("lost")).toMap().value(QStringLiteral("password")).toString(),
              QStringLiteral("enc2:AAAA"))
        << "a text that does not open stays, to be asked for again";
    EXPECT_EQ(PlistFile::readMap(Config::SSIDInfoFile()).value(QStringLiteral("SSIDs")).toMap().value(QStringLiteral("Cafe")).toString(),
              Secrets::kServiceReference);
    EXPECT_EQ(SavedLogins::userPWD(QStringLiteral("erin")), QStringLiteral("erin-pw"));
    EXPECT_EQ(SavedLogins::ssidPassword(QStringLiteral("Cafe")), QStringLiteral("cafe-key"));

    // Once moved, a second start finds nothing to move and leaves the files alone.
    const QByteArray before = [] {
        QFile f(Config::userInfoFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    SavedLogins::moveSecretsToStore();
    QFile f(Config::userInfoFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The entry named lost is still sealed in the file, so the second move comes across it again.
    // Comparing all bytes shows that this changed nothing.
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
