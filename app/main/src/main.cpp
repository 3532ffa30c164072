// The application: one window, the SDK started through its C API, the start-up sequence,
// then the device list (after the automatic login) or the login screen. Without a display
// (or with --walk) the walk of app/main/src/Walk.cpp goes through its screens and ends.
// Standard output carries the program's own lines only; the library's output goes to a file
// beside its log unless --verbose lets it through.
#include <QApplication>
#include <algorithm>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <optional>
#include <unistd.h>
#include "main/AppOutput.h"
#include "main/Walk.h"
#include "XsDeadline.h"
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/TeskView.h"
#include "main/AppDelegate.h"
#include "shell/DeviceLoginFields.h"
#include "shell/StoreNoticeAlert.h"
#include "shell/SecretEnv.h"
#include "shell/DevicePasswords.h"
#include "shell/SecretStore.h"
#include "shell/Config.h"
#include "shell/SavedLogins.h"
#include "account/AccountCredentials.h"
#include "wifi/NetworkTools.h"
#include "shell/XYShowAlertView.h"
#include "main/LiveViewHook.h"
#include "shell/PlistFile.h"
#include "shell/ZQPaths.h"
#include <QFileInfo>
#include "main/DownloadHook.h"
#include <QLabel>
#include "main/PlaybackHook.h"
#include "playback/PlayBackViewController.h"
#include "playback/ProgressBackView.h"
#include "main/RemotePlaybackHook.h"
#include "playback/DownLoadViewController.h"
#include "list/SelectDeviceListViewController.h"
#include "BaseplayViewController.h"
#include "DisplayViewController.h"
#include "shell/MediaPlayerModel.h"
#include "main/ZQAdvertisementViewController.h"
#include "playback/SearchModel.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalFileCheck.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MyPictureVC.h"
#include "playback/SelfMoviePlayViewController.h"
#include "shell/ScreenRegistry.h"
#include <QFileInfo>
#include "entry/ConfigScreens.h"
#include "encode/PictureSettingViewController.h"
#include "password/SetPasswordViewController.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "menu/MenuViewController.h"
#include "record/RecordSettingViewController.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/BackgroundWork.h"
#include "shell/AppState.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/ActionSheet.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/Points.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/SettingsStore.h"

namespace {

void Say(const QString& line) { AppSay(line); }

// Moves whatever the process writes to standard output (the library's traces) into file, and
// keeps the real standard output for the program's own lines.
void KeepStdoutForOwnLines(const QString& file) {
    std::fflush(stdout);
    const int keep = ::dup(STDOUT_FILENO);
    int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool toStderr = false;
    if (fd < 0) {
        // The file cannot be made (a read-only home, a full disk): the library's output goes to
        // standard error then, so standard output still carries the program's own lines only.
        fd = ::dup(STDERR_FILENO);
        toStderr = true;
    }
    if (keep < 0 || fd < 0) {
        if (keep >= 0) ::close(keep);
        if (fd >= 0) ::close(fd);
        return;
    }
    ::fcntl(keep, F_SETFD, FD_CLOEXEC);
    FILE* own = ::fdopen(keep, "w");
    if (!own) {
        ::close(keep);
        ::close(fd);
        return;
    }
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    SetAppOutput(own);
    if (toStderr) Say(QStringLiteral("library output to standard error: %1 cannot be written").arg(file));
}

// A login that never reached the device (nothing listens there, no route, no answer in time),
// as opposed to one the device answered, with a refusal among others.
bool NeverAnswered(int code) {
    switch (code) {
    case -10005:   // no answer in time
    case -11307:   // cannot connect
    case -11613:   // the connection failed
    case -99987:   // sending failed
    case -99988:   // receiving failed
    case -99993:   // the connection failed
    case -400008:  // not online
        return true;
    default:
        return false;
    }
}

// A whole number within [low, high], or nothing (text, a fraction, out of range).
std::optional<int> NumberIn(const QString& text, int low, int high) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high) return std::nullopt;
    return int(v);
}

// Why a device's host name or address cannot be used; "" when it resolves.
QString HostProblem(const QString& host) {
    if (host.trimmed().isEmpty()) return QStringLiteral("it is empty");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host.trimmed().toUtf8().constData(), nullptr, &hints, &found);
    if (found) ::freeaddrinfo(found);
    return r == 0 ? QString() : QString::fromLocal8Bit(::gai_strerror(r));
}

// What the command line gives that cannot be used, each in words naming its option.
QStringList InputProblems(const QCommandLineParser& cli, const QCommandLineOption& port, const QCommandLineOption& host,
                          const QCommandLineOption& playChannel, const QCommandLineOption& quitAfter,
                          const QCommandLineOption& shotDir) {
    QStringList bad;
    if (!NumberIn(cli.value(port), 1, 65535))
        bad << QStringLiteral("--port \"%1\" is not a port: give a number from 1 to 65535").arg(cli.value(port));
    if (cli.isSet(host))
        if (const QString why = HostProblem(cli.value(host)); !why.isEmpty())
            bad << QStringLiteral("--host \"%1\" cannot be used: %2").arg(cli.value(host), why);
    if (!NumberIn(cli.value(playChannel), 0, 255))
        bad << QStringLiteral("--playback-channel \"%1\" is not a channel: give a number from 0 to 255").arg(cli.value(playChannel));
    if (cli.isSet(quitAfter) && !NumberIn(cli.value(quitAfter), 1, INT_MAX))
        bad << QStringLiteral("--quit-after \"%1\" is not a time: give a number of milliseconds").arg(cli.value(quitAfter));
    // A folder the pictures cannot go to is said before the run instead of at each picture.
    if (bad.isEmpty() && cli.isSet(shotDir))
        if (const QString why = LocalFileCheck::folderRefuses(cli.value(shotDir)); !why.isEmpty())
            bad << QStringLiteral("--screenshot: no picture can be saved: %1").arg(why);
    return bad;
}

// A user or password that the device record cannot hold is refused where it is given, in words
// about its length: cut, it would be another password, which the device refuses. "" when both fit.
QString LoginTooLong(const QString& user) {
    QByteArray pwd = SecretEnv::value("TESK_DEVICE_PASSWORD");
    const QByteArray userBytes = user.toUtf8();
    const bool userLong = userBytes.size() > DeviceLoginFields::kBytes;
    const qsizetype bytes = userLong ? userBytes.size() : pwd.size();
    pwd.fill(0);
    if (bytes <= DeviceLoginFields::kBytes) return QString();
    return QStringLiteral("problem: the %1 given has %2 bytes; a device record keeps at most %3, so the device "
                          "was not added (nothing was cut)")
        .arg(userLong ? QStringLiteral("user name") : QStringLiteral("password"))
        .arg(bytes)
        .arg(DeviceLoginFields::kBytes);
}

// A device given on the command line joins the local device list (local login mode). The
// password given is the user's latest word: a device the list holds already takes it in place
// of the one kept (kept as every stored password is). Then its login is tried once: a device
// that refuses the password is said at once (off screen the run ends with 2), not found out
// screen by screen.
class LocalDevice {
public:
    explicit LocalDevice(bool endOnRefusal) : m_endOnRefusal(endOnRefusal) {
        QObject::connect(&m_devices, &DeviceListAdapter::deviceAdded, [this](SdkResult r, const DeviceRecord&) {
            Say(QStringLiteral("result 5004 %1").arg(r.code));
            // Already in the list: its record is read first, so that only its login changes.
            m_update = r.code == EE_OBJ_EXIST;
            m_new = r.ok();
            m_account.loginGetDevList(QString(), QString(), 2);
        });
        QObject::connect(&m_devices, &DeviceListAdapter::deviceDeleted, [this](SdkResult r, int) {
            if (!m_gone) return;
            if (!r.ok()) Say(QStringLiteral("problem: the device %1 could not be taken out of the list (\"%2\")").arg(m_id, ResultWords::of(r.code)));
            m_account.loginGetDevList(QString(), QString(), 2);
            if (m_endOnRefusal) QApplication::exit(2);
        });
        QObject::connect(&m_devices, &DeviceListAdapter::deviceChanged, [this](SdkResult r, int, const DeviceRecord&) {
            Say(QStringLiteral("result 5005 %1").arg(r.code));
            if (!r.ok()) Say(QStringLiteral("problem: the password given was not kept for %1 (\"%2\")").arg(m_id, ResultWords::of(r.code)));
            m_account.loginGetDevList(QString(), QString(), 2);
        });
        QObject::connect(&m_account, &AccountAdapter::deviceListLoaded, [this](SdkResult r, const QList<DeviceRecord>& devices) {
            Say(QStringLiteral("result 5000 %1 (local list)").arg(r.code));
            if (m_update && r.ok() && changeLogin(devices)) return;
            m_update = false;
            forgetPassword();
            if (r.ok()) {
                std::vector<SDBDeviceInfo> records = AccountAdapter::packed(devices);
                GUI::SendMessag(QLatin1String(Notify::DevListUpdate), records.empty() ? nullptr : records.data(),
                                (int)records.size());
            }
            if (AppDelegate* app = AppDelegate::shared()) app->showDeviceListRoot();
            // Its channel names need its login.
            if (!m_id.isEmpty() && !m_gone) m_devices.askChannelNames(m_id, true);
        });
        QObject::connect(&m_devices, &DeviceListAdapter::channelNamesAnswered, [this](const ChannelNamesAnswer& a) {
            if (a.devId != m_id || m_checked) return;
            m_checked = true;
            if (m_new && NeverAnswered(a.result.code)) {
                // A mistyped address or port is not kept for later runs: taken out of the list
                // again, said, and off screen the run ends here.
                m_devices.deleteDevice(m_id, 0);
                Say(QStringLiteral("problem: the device %1 did not answer: \"%2\" (%3); it is not kept in the device list")
                        .arg(m_id, ResultWords::of(a.result.code))
                        .arg(a.result.code));
                ProgressHUD::instance().showError(ResultWords::of(a.result.code));
                m_gone = true;
                return;
            }
            if (!ResultWords::loginRefused(a.result.code)) {
                Say(QStringLiteral("device %1 %2").arg(m_id, a.result.ok() ? QStringLiteral("logged in")
                                                                          : QStringLiteral("not logged in: \"%1\"").arg(ResultWords::of(a.result.code))));
                return;
            }
            const QString words = ResultWords::of(a.result.code);
            Say(QStringLiteral("problem: the device %1 refused the login of user \"%2\" with the password given: \"%3\" (%4); "
                               "give its password in TESK_DEVICE_PASSWORD or at the prompt")
                    .arg(m_id, m_user, words)
                    .arg(a.result.code));
            ProgressHUD::instance().showError(words);
            if (m_endOnRefusal) QApplication::exit(2);
        });
    }
    ~LocalDevice() { forgetPassword(); }
    void add(const QString& host, int port, const QString& user, const QByteArray& password) {
        SDBDeviceInfo rec;
        std::memset(&rec, 0, sizeof rec);
        const QByteArray id = QStringLiteral("%1:%2").arg(host).arg(port).toUtf8();
        std::strncpy(rec.Devmac, id.constData(), sizeof rec.Devmac - 1);
        std::strncpy(rec.Devname, host.toUtf8().constData(), sizeof rec.Devname - 1);
        std::strncpy(rec.devIP, host.toUtf8().constData(), sizeof rec.devIP - 1);
        // Checked at the start: both fit their 16 bytes (a 16-byte one fills its field).
        DeviceLoginFields::put(rec.loginName, sizeof rec.loginName, user);
        std::memcpy(rec.loginPsw, password.constData(), std::min<size_t>((size_t)password.size(), sizeof rec.loginPsw));
        rec.nPort = port;
        m_id = QString::fromUtf8(id);
        m_user = user;
        std::memcpy(m_login, rec.loginName, sizeof m_login);
        std::memcpy(m_password, rec.loginPsw, sizeof m_password);
        const QByteArray db = QFile::encodeName(GUI::GetDocumentPath(QStringLiteral("LocalDB.db")));
        if (TESK_SysInitLocalServer(db.constData()) == EE_STORE_DAMAGED) {
            StoreNotice::note(StoreNotice::kDevices);
            StoreNotice::showPending();
        }
        if (AppDelegate* app = AppDelegate::shared(); app && app->deviceController) app->deviceController->deviceSource = 1;
        // A local login, as the login screen's makes it: a new start (language change) and the
        // login screen's local login list this device again.
        AppState::instance().curUserName = QStringLiteral("Local");
        AppState::instance().isFistLogin = true;
        LoginShowControl::getInstance().setLoginType(2);
        SettingsStore::standard().setValue(QLatin1String(SettingKeys::kConnectionMode), QStringLiteral("Local"));
        SettingsStore::standard().synchronize();
        m_devices.addDevice(rec, 1);
        std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
        Say(QStringLiteral("sdk TESK_SysAdd_Device %1 (local list)").arg(m_id));
    }

private:
    // The listed record of the device takes the user and password given, unless it has them.
    // Returns whether a change was sent (its answer reads the list again).
    bool changeLogin(const QList<DeviceRecord>& devices) {
        m_update = false;
        for (const DeviceRecord& d : devices) {
            if (d.id != m_id) continue;
            SDBDeviceInfo rec = d.record;
            if (std::strncmp(rec.loginName, m_login, sizeof m_login) == 0 &&
                std::strncmp(rec.loginPsw, m_password, sizeof m_password) == 0) {
                std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
                return false;
            }
            std::memcpy(rec.loginName, m_login, sizeof rec.loginName);
            std::memcpy(rec.loginPsw, m_password, sizeof rec.loginPsw);
            m_devices.changeDevice(rec, 1);
            std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
            Say(QStringLiteral("sdk TESK_SysChangeDevInfo %1 (local list: the user and password given)").arg(m_id));
            return true;
        }
        return false;
    }
    void forgetPassword() { std::memset(m_password, 0, sizeof m_password); }

    AccountAdapter m_account;
    DeviceListAdapter m_devices;
    const bool m_endOnRefusal;
    QString m_id;
    QString m_user;
    char m_login[sizeof(SDBDeviceInfo::loginName)] = {};
    char m_password[sizeof(SDBDeviceInfo::loginPsw)] = {};
    bool m_update = false;
    bool m_checked = false;
    bool m_new = false;   // this run put the device into the list
    bool m_gone = false;  // it never answered and was taken out again
};

// An entry's screen closed before its report: said, and off screen the run ends with 2.
void EntryScreenGone(const QString& screen, bool end) {
    Say(QStringLiteral("%1 closed before its report").arg(screen));
    if (end) QApplication::exit(2);
}

// The report of a screen the command line opened, once the automatic login of the start (when
// one was sent) has been answered, so that it tells what the user sees after that answer;
// off screen the run then ends. Timed by the application, not by the screen: a screen closed
// meanwhile is said instead of leaving the run without an end.
// report returns the run's status (0, or 2 when what it checked failed), or -1 when it ends the
// run itself later.
void ReportWhenSettled(AppDelegate* app, QPointer<QWidget> screen, const QString& name, bool end,
                       std::function<int()> report, qint64 deadline = 0) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!deadline) deadline = now + xs::DeadlineMs(30000);
    if (screen && app->autoLoginPending() && now < deadline) {
        QTimer::singleShot(100, app, [=] { ReportWhenSettled(app, screen, name, end, report, deadline); });
        return;
    }
    if (!screen) return EntryScreenGone(name, end);
    const int status = report();
    if (end && status >= 0) QApplication::exit(status);
}

// A picture of an entry's screen into the pictures folder (name: "/file.png"), said only once it reads back;
// false (and said) when it was not kept.
bool SaveEntryPicture(QWidget* screen, const QString& folder, const QString& name) {
    const QString file = folder + name;
    if (const QString why = LocalFileCheck::savePicture(screen->grab().toImage(), file); !why.isEmpty()) {
        Say(QStringLiteral("problem: picture %1 not saved: %2").arg(name, why));
        return false;
    }
    Say(QStringLiteral("picture %1").arg(file));
    return true;
}

// The end of a local player's report: once what the file holds is known (read as its player
// reads it), a file that is not a recording or picture is said, and off screen the run ends
// with 2 (also when status says an earlier part failed).
void EndWithVerdict(QObject* ctx, const QString& player, const QString& file,
                    std::shared_ptr<std::optional<QString>> verdict, int status, bool end, qint64 deadline = 0) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!deadline) deadline = now + xs::DeadlineMs(30000);
    if (!verdict->has_value() && now < deadline) {
        QTimer::singleShot(100, ctx, [=] { EndWithVerdict(ctx, player, file, verdict, status, end, deadline); });
        return;
    }
    const QString why = verdict->has_value() ? **verdict : QStringLiteral("its check gave no answer");
    if (!why.isEmpty()) {
        Say(QStringLiteral("problem: %1: %2 cannot be played: %3").arg(player, file, why));
        status = 2;
    }
    if (end) QApplication::exit(status);
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
    // Passwords from the launcher leave the environment before any thread or child exists.
    SecretEnv::takeAll();
    // The toolkit's notes of its start (a missing runtime folder, for one) wait for the command
    // line to say where they go: the log beside the library's output, or standard error with
    // --verbose.
    HoldToolkitNotes();
    std::signal(SIGPIPE, SIG_IGN);
    const bool display = HasDisplay();
    if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesk-app"));
    QCommandLineParser cli;
    cli.addHelpOption();
    QCommandLineOption shotDir(QStringLiteral("screenshot"), QStringLiteral("Save a picture of each screen of the walk into DIR."), QStringLiteral("dir"));
    QCommandLineOption walk(QStringLiteral("walk"), QStringLiteral("Walk the screens and end (the default without a display)."));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("End after MS milliseconds."), QStringLiteral("ms"));
    QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Put this device into the local device list."), QStringLiteral("host"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Device port (34567)."), QStringLiteral("port"), QStringLiteral("34567"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Device user (admin); the password comes from TESK_DEVICE_PASSWORD."), QStringLiteral("user"), QStringLiteral("admin"));
    QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print every SDK call and screen change."));
    QCommandLineOption logScreens(QStringLiteral("log-screens"), QStringLiteral("Turn the hidden log screens on (a stored setting)."));
    cli.addOptions({shotDir, walk, quitAfter, host, port, user, verbose, logScreens});
    // Debug entries: the remote and cloud playback screens, which no screen opens.
    QCommandLineOption remotePlay(QStringLiteral("remote-playback"), QStringLiteral("Open the remote playback screen of DEVICE (\"first\": the list's first)."), QStringLiteral("device"));
    QCommandLineOption cloudPlay(QStringLiteral("cloud-playback"), QStringLiteral("Open the cloud playback screen of DEVICE (\"first\": the list's first)."), QStringLiteral("device"));
    QCommandLineOption playChannel(QStringLiteral("playback-channel"), QStringLiteral("Channel of --remote-playback/--cloud-playback (0)."), QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption cloudVideos(QStringLiteral("cloud-videos"), QStringLiteral("Open the cloud video list."));
    QCommandLineOption playCheck(QStringLiteral("playback-check"), QStringLiteral("With --remote-playback/--cloud-playback/--cloud-videos/--analysis-rules: check the screen, print the results and end (the default without a display)."));
    QCommandLineOption analysis(QStringLiteral("analysis-rules"), QStringLiteral("Open the analysis rules of DEVICE (\"first\": the list's first), channel --playback-channel; with --playback-check an area rule is drawn and saved."), QStringLiteral("device"));
    cli.addOptions({remotePlay, cloudPlay, playChannel, cloudVideos, playCheck, analysis});
    QCommandLineOption openLocal(QStringLiteral("open-local"), QStringLiteral("Play a local recording: a fisheye recording (.fvideo) or snapshot (.jpg) in the fisheye player, any other (an .mp4) in the movie player."), QStringLiteral("file"));
    cli.addOption(openLocal);
    QCommandLineOption openAlbum(QStringLiteral("open-album"), QStringLiteral("Open the local snapshot album (as the side menu's \"LocalAlbum\" does)."));
    cli.addOption(openAlbum);
    cli.process(qapp);
    // Inputs are checked where they enter: a value that cannot be used ends the run at once with
    // words, before anything is kept or tried with it.
    if (const QStringList bad = InputProblems(cli, port, host, playChannel, quitAfter, shotDir); !bad.isEmpty()) {
        for (const QString& b : bad) Say(QStringLiteral("problem: %1").arg(b));
        Say(QStringLiteral("ended with status 2"));
        return 2;
    }
    const int portNumber = NumberIn(cli.value(port), 1, 65535).value_or(0);
    const int channelNumber = NumberIn(cli.value(playChannel), 0, 255).value_or(0);
    const QString hostName = cli.value(host).trimmed();
    // The debug entries and the local players replace the walk; without a display they check
    // what they opened, say so and end.
    const bool entry = cli.isSet(remotePlay) || cli.isSet(cloudPlay) || cli.isSet(cloudVideos) || cli.isSet(analysis) ||
                       cli.isSet(openLocal) || cli.isSet(openAlbum);
    const bool walking = !entry && (cli.isSet(walk) || !display || cli.isSet(shotDir));
    const bool checking = cli.isSet(playCheck) || !display;
    if (cli.isSet(host))
        if (const QString why = LoginTooLong(cli.value(user)); !why.isEmpty()) {
            Say(why);
            Say(QStringLiteral("ended with status 2"));
            ReleaseToolkitNotes(cli.isSet(verbose) ? stderr : nullptr);
            return 2;
        }
    // A data folder that cannot hold anything (a file in its place, read-only storage) is said
    // before anything is tried there: off screen the program ends with the words; in a window
    // it says so and runs on, keeping nothing.
    const AppPaths::BaseState baseState = AppPaths::checkBase();
    bool stdoutKept = false;
    QString baseWords;
    if (baseState != AppPaths::BaseState::Usable) {
        // The words in the user's language: its table is loaded now, before the start-up would
        // (the library's report of it kept off standard output).
        if (!cli.isSet(verbose)) {
            KeepStdoutForOwnLines(GUI::GetDocumentPath(QStringLiteral("sdk-output.txt")));
            stdoutKept = true;
        }
        LoadLanguageTable();
        baseWords = GUI::GUI_TS("Data_Folder_Unusable")
                        .arg(QDir::toNativeSeparators(AppPaths::base()),
                             GUI::GUI_TS(baseState == AppPaths::BaseState::NotAFolder ? "Data_Folder_Not_A_Folder"
                                                                                      : "Data_Folder_Not_Writable"));
        Say(baseWords);
        if (walking || checking) {
            Say(QStringLiteral("ended with status 3"));
            ReleaseToolkitNotes(cli.isSet(verbose) ? stderr : stdout);
            return 3;
        }
    }
    if (cli.isSet(logScreens)) {
        SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLogScreens), true);
        SettingsStore::standard().synchronize();
    }

    if (cli.isSet(verbose)) ReleaseToolkitNotes(stderr);
    if (!cli.isSet(verbose)) {
        if (!stdoutKept) KeepStdoutForOwnLines(GUI::GetDocumentPath(QStringLiteral("sdk-output.txt")));
        // The application's own debug lines go with the library's, not to standard error.
        RouteDebugLines(stdout);
        // Sound libraries report a missing device (no sound card off screen) on their own:
        // OpenAL Soft says nothing, and what ALSA under it says goes with the library output.
        if (qEnvironmentVariableIsEmpty("ALSOFT_LOGLEVEL")) qputenv("ALSOFT_LOGLEVEL", "0");
        RouteSoundLibraryLines(stdout);
    }

    // Before any screen: the probe of the session bus is bounded, and no screen waits on it later.
    Secrets::start();
    SavedLogins::moveSecretsToStore();
    AccountCredentials::moveSecretsToStore();
    NetworkTools::moveSecretsToStore();
    DevicePasswords::moveSecretsToStore();
    // The local device list keeps its passwords here, not in its own file.
    DevicePasswords::install();

    QtMainLoopDriver::install();
    int rc = 0;
    // Every screen one area opens from another gets its maker. Called here, in the program's own
    // code, so that the program does not link when a screen of ScreenId.h has none.
    ScreenRegistry::provideAll();
    {
        AppDelegate app;
        if (walking || (entry && !display) || cli.isSet(verbose)) app.onEvent = [](const QString& e) { Say(e); };
        Say(QStringLiteral("data folder %1").arg(AppPaths::base()));
        Say(QStringLiteral("passwords kept by %1").arg(Secrets::store().name()));
        app.localDeviceGiven = cli.isSet(host);
        app.didFinishLaunching();
        if (!baseWords.isEmpty()) {
            auto* box = new QMessageBox(QMessageBox::Critical, GUI::GUI_TS("warning"), baseWords,
                                        QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("dataFolderUnusable"));
            box->open();
        }
        // The first video view opens the GL display and loads its driver (tens of
        // milliseconds): once here on a worker, so the first play window does not wait for it
        // on the GUI thread.
        BackgroundWork::Run(nullptr, [] {
            TESK_VIEW view = nullptr;
            if (TESK_ViewCreateOffscreen(1, 1, 1, &view) == TESK_VIEW_OK) TESK_ViewDestroy(view);
        });
        QObject::connect(&qapp, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) {
                if (app.isBackGround) app.applicationWillEnterForeground();
                app.applicationDidBecomeActive();
            } else if (!app.isBackGround) {
                NotificationCenter::defaultCenter().post(QLatin1String(Notify::WillResignActive));
                app.applicationWillResignActive();
            }
        });
        LocalDevice local(walking || checking);
        if (cli.isSet(host)) {
            QByteArray pwd = SecretEnv::value("TESK_DEVICE_PASSWORD");
            local.add(hostName, portNumber, cli.value(user), pwd);
            pwd.fill(0);
        }
        Walk::Options walkOptions;
        walkOptions.screenshotDir = cli.value(shotDir);
        walkOptions.localDevice = cli.isSet(host);
        if (cli.isSet(host)) walkOptions.device = QStringLiteral("%1:%2").arg(hostName).arg(portNumber);
        Walk w(&app, walkOptions);
        RemotePlaybackRequest remote;
        if (cli.isSet(remotePlay) || cli.isSet(cloudPlay)) {
            remote.playModel = cli.isSet(cloudPlay) ? 1 : 0;
            remote.device = cli.value(cli.isSet(cloudPlay) ? cloudPlay : remotePlay);
            remote.channel = channelNumber;
            remote.screenshotDir = cli.value(shotDir);
            remote.check = checking;
        } else if (cli.isSet(cloudVideos)) {
            remote.playModel = 2;
            remote.device = QStringLiteral("first");
            remote.check = checking;
            remote.screenshotDir = cli.value(shotDir);
        } else if (cli.isSet(analysis)) {
            remote.playModel = 3;
            remote.device = cli.value(analysis);
            remote.channel = channelNumber;
            remote.check = checking;
        }
        if (remote.playModel >= 0) OpenRemotePlaybackWhenReady(remote);
        else if (walking) QTimer::singleShot(0, &w, [&w] { w.start(); });
        if (cli.isSet(openLocal)) {
            const QString file = QFileInfo(cli.value(openLocal)).absoluteFilePath();
            const QString shots = cli.value(shotDir);
            const bool end = !display;
            QTimer::singleShot(0, &app, [&app, file, shots, end] {
                // A fisheye recording or snapshot is the fisheye player's; any other file (the
                // live view's or a download's MP4) the movie player's.
                const bool fisheye = FishEyeVideoVC::takes(file);
                const QString name = fisheye ? QStringLiteral("local fisheye player") : QStringLiteral("local movie player");
                if (!QFileInfo(file).isFile()) {
                    Say(QStringLiteral("%1: no such file %2").arg(name, file));
                    if (end) QApplication::exit(2);
                    return;
                }
                if (!app.menuController) {
                    Say(QStringLiteral("%1: no application window").arg(name));
                    if (end) QApplication::exit(2);
                    return;
                }
                // What the file holds, read as its player reads it: a file that is not a
                // recording (a text file) is said, not reported as played.
                auto verdict = std::make_shared<std::optional<QString>>();
                if (file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
                    *verdict = LocalFileCheck::pictureProblem(file);
                else
                    LocalFileCheck::recording(file, &app, [verdict](QString why) {
                        if (!verdict->has_value()) *verdict = why;
                    }, xs::DeadlineMs(15000));
                if (!fisheye) {
                    auto* movie = new SelfMoviePlayViewController();
                    movie->setPath(file);
                    movie->setMoviePath({file});
                    movie->setCurrentPlayVideoNum(0);
                    app.entryScreen = movie;
                    app.menuController->present(movie, true);
                    Say(QStringLiteral("screen local movie player %1").arg(file));
                    if (shots.isEmpty() && !end) return;
                    QTimer::singleShot(3000, &app, [&app, movie = QPointer<SelfMoviePlayViewController>(movie), shots, end, name, file, verdict] {
                        ReportWhenSettled(&app, movie.data(), name, end, [&app, movie, shots, end, name, file, verdict] {
                            const bool saved = shots.isEmpty() || SaveEntryPicture(movie, shots, QStringLiteral("/movie-player.png"));
                            const QString said = movie->labelMessage()->isVisible() ? movie->labelMessage()->text() : QString();
                            Say(QStringLiteral("local movie player at %1 of %2%3")
                                    .arg(movie->currentTimeLabel()->text(), movie->totalTimeLabel()->text(),
                                         said.isEmpty() ? QString() : QStringLiteral(", says \"%1\"").arg(said)));
                            EndWithVerdict(&app, name, file, verdict, saved ? 0 : 2, end);
                            return -1;
                        });
                    });
                    return;
                }
                auto* player = new FishEyeVideoVC();
                player->setFileName(file);
                player->setFisheyephotoOrvideo(file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) ? 2 : 1);
                app.entryScreen = player;
                app.menuController->present(player, true);
                Say(QStringLiteral("screen local fisheye player %1").arg(file));
                if (shots.isEmpty() && !end) return;
                QTimer::singleShot(3000, &app, [&app, player = QPointer<FishEyeVideoVC>(player), shots, end, name, file, verdict] {
                    ReportWhenSettled(&app, player.data(), name, end, [&app, player, shots, end, name, file, verdict] {
                        const bool saved = shots.isEmpty() || SaveEntryPicture(player, shots, QStringLiteral("/fisheye-player.png"));
                        const QString problem = player->problemText();
                        Say(QStringLiteral("local fisheye player at %1 of %2%3")
                                .arg(player->playTime()->text(), player->totalTime()->text(),
                                     problem.isEmpty() ? QString() : QStringLiteral(", says \"%1\"").arg(problem)));
                        // The screen's own words of a file it cannot play count as much as the check.
                        if (!problem.isEmpty() && (!verdict->has_value() || (*verdict)->isEmpty())) *verdict = problem;
                        EndWithVerdict(&app, name, file, verdict, saved ? 0 : 2, end);
                        return -1;
                    });
                });
            });
        }
        if (cli.isSet(openAlbum)) {
            const QString shots = cli.value(shotDir);
            const bool end = !display;
            QTimer::singleShot(0, &app, [&app, shots, end] {
                if (!app.menuController) {
                    Say(QStringLiteral("local album: no application window"));
                    if (end) QApplication::exit(2);
                    return;
                }
                auto* album = new MyPictureVC();
                app.entryScreen = album;
                if (!shots.isEmpty() || end) {
                    auto loaded = std::make_shared<bool>(false);
                    album->onLoaded = [&app, album = QPointer<MyPictureVC>(album), shots, end, loaded] {
                        if (*loaded) return;
                        *loaded = true;
                        ReportWhenSettled(&app, album.data(), QStringLiteral("local album"), end, [album, shots] {
                            Say(QStringLiteral("screen local album with %1 snapshots").arg(album->pathSnapArray().size()));
                            const bool saved = shots.isEmpty() || SaveEntryPicture(album, shots, QStringLiteral("/local-album.png"));
                            return saved ? 0 : 2;
                        });
                    };
                    // Closed before it loaded: said, rather than a run that never ends.
                    QObject::connect(album, &QObject::destroyed, &app, [loaded, end] {
                        if (!*loaded) EntryScreenGone(QStringLiteral("local album"), end);
                        *loaded = true;
                    });
                }
                app.menuController->setRootViewController(album, false);
            });
        }
        if (cli.isSet(quitAfter)) QTimer::singleShot(NumberIn(cli.value(quitAfter), 1, INT_MAX).value_or(1), &qapp, [] { QApplication::exit(0); });
        rc = QApplication::exec();
        // Work still running off the GUI thread (the display's warm-up above, a disk or bus job)
        // ends before the program does: left running, it met the libraries' exit handlers and
        // destructors half way (a run that ended at once, as a refused password ends it, could
        // abort on its way out).
        BackgroundWork::WaitForIdle();
        SettingsStore::standard().synchronize();
        Secrets::flush();
        if (AppDelegate::shared() && app.menuController && app.menuController->contains(ClickPicViewController::Instance()))
            app.menuController->dismiss(ClickPicViewController::Instance());
    }
    ClickPicViewController::DestroyInstance();
    ProgressHUD::destroyInstance();
    QtMainLoopDriver::uninstall();
    TESK_UnInit(1);
    Say(QStringLiteral("ended with status %1").arg(rc));
    FILE* own = AppOutput();
    SetAppOutput(nullptr);
    if (own != stdout) std::fclose(own);
    return rc;
}
