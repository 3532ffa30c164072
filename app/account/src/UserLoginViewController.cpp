/*
 * Shows the login screen and runs its three ways in: a cloud account, the local device file, or a
 * device's own access point. Each way prepares the SDK and ends in a device list request, whose
 * answer comes to onDeviceList; that passes the list on, stores the user's entries, opens the
 * device list and dismisses this screen. The widgets are made on first use by their accessors and
 * placed by layoutViews. The screen outlives its dismissal, so field contents and the pending
 * login kind carry over from one login to the next.
 */
#include "account/UserLoginViewController.h"
#include <QResizeEvent>
#include <algorithm>
#include <QCryptographicHash>
#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <cstring>
#include "account/AccountCredentials.h"
#include "account/LoginEnvironment.h"
#include "account/LoginProblemViewController.h"
#include "account/SDKParser.h"
#include "shell/DeviceLoginFields.h"
#include "shell/StoreNoticeAlert.h"
#include "shell/SecretEnv.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PathComponent.h"
#include "shell/Points.h"
#include "shell/NoticePlace.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"

namespace {

constexpr int kShortMs = 1000, kLongMs = 3000;

QString S(const char* k) { return QLatin1String(k); }

// Copies at most size - 1 bytes: a 40-byte text for a 32-byte field is cut to 31. size must be at
// least 1, since size - 1 would wrap round at 0.
void CopyBytes(char* dst, size_t size, const QByteArray& src) {
    // Zero-filled by the caller; the last byte stays NUL.
    std::memcpy(dst, src.constData(), std::min((size_t)src.size(), size - 1));
}

// Records which way was taken, "Remote", "Local" or "AP", as soon as a login is tried, not when it
// succeeds.
void StoreConnectionMode(const char* mode) {
    SettingsStore& s = SettingsStore::standard();
    s.setValue(S(SettingKeys::kConnectionMode), S(mode));
    s.synchronize();
}

} // namespace

UserLoginViewController::UserLoginViewController() {
    setObjectName(QStringLiteral("UserLoginViewController"));
    // One screen for the process: dismissing it keeps it for the next logout.
    setProperty("keepAlive", true);
    // Both adapters are children of this screen and are connected once, so the same handlers serve
    // all three ways and later logins too.
    m_account = new AccountAdapter(this);
    connect(m_account, &AccountAdapter::deviceListLoaded, this, &UserLoginViewController::onDeviceList);
    m_devices = new DeviceListAdapter(this);
    connect(m_devices, &DeviceListAdapter::deviceAdded, this, &UserLoginViewController::onDeviceAdded);
    // The local device file is read: the list follows.
    connect(m_account, &AccountAdapter::localImported, this, [this] { m_account->loginGetDevList(QString(), QString()); });
}

// Made on first use, so another screen can fill the field in before this one's view has loaded.
// The same holds for the password field.
QLineEdit* UserLoginViewController::userNameTF() {
    if (!m_user) {
        m_user = new QLineEdit(this);
        m_user->setObjectName(QStringLiteral("userNameTF"));
        m_user->setPlaceholderText(GUI::GUI_TS("Please input UserName"));
        m_user->setFrame(false);
    }
    return m_user;
}

QLineEdit* UserLoginViewController::userPwdTF() {
    if (!m_pwd) {
        m_pwd = new QLineEdit(this);
        m_pwd->setObjectName(QStringLiteral("userPwdTF"));
        m_pwd->setPlaceholderText(GUI::GUI_TS("Please input password"));
        m_pwd->setEchoMode(QLineEdit::Password);
        m_pwd->setFrame(false);
    }
    return m_pwd;
}

QPushButton* UserLoginViewController::loginBtn() {
    if (!m_login) {
        m_login = new QPushButton(GUI::GUI_TS("Cloud"), this);
        m_login->setObjectName(QStringLiteral("loginBtn"));
        // Behind the title, its rounded corners kept at any width.
        m_login->setProperty("imageName", QStringLiteral("login.png"));
        m_login->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;%1}")
                                   .arg(Images::ninePatchCss(QStringLiteral("login.png"), 10)));
        connect(m_login, &QPushButton::clicked, this, [this] { cloudLoginBtnClick(); });
    }
    return m_login;
}

QPushButton* UserLoginViewController::problemBtn() {
    if (!m_problem) {
        m_problem = new QPushButton(GUI::GUI_TS("login_other_problem"), this);
        m_problem->setObjectName(QStringLiteral("problemBtn"));
        m_problem->setFlat(true);
        QFont f = m_problem->font();
        f.setPointSize(13);
        m_problem->setFont(f);
        m_problem->setStyleSheet(QStringLiteral("QPushButton{color:#1a5fbf;border:none;}"));
        // The hook is looked up at the click, not when the key is made, so one installed later
        // still takes effect.
        connect(m_problem, &QPushButton::clicked, this, [this] {
            if (auto& help = LoginEnvironment::shared().showHelp) help();
            else showLoginHelp();
        });
    }
    return m_problem;
}

// Builds a key out of a picture and a label in a row, centred by the stretches on both sides. The
// tag stored on it is what loginBtnClick later reads to tell the two keys apart.
QPushButton* UserLoginViewController::makeBottomButton(int tag, const char* icon, const char* textKey) {
    auto* b = new QPushButton(this);
    b->setProperty("tag", tag);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    auto* lay = new QHBoxLayout(b);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(Points::pt(4));
    auto* pic = new QLabel(b);
    pic->setObjectName(QStringLiteral("icon"));
    pic->setFixedSize(Points::pt(30), Points::pt(30));
    Images::setOn(pic, QLatin1String(icon));
    auto* text = new QLabel(GUI::GUI_TS(textKey), b);
    text->setObjectName(QStringLiteral("label"));
    QFont f = text->font();
    // The size is fixed when the key is made, so localLanguage must have been read by then;
    // viewDidLoad sees to that.
    f.setPointSize(bottomLabelPointSize(localLanguage));
    text->setFont(f);
    // Both labels lie on top of the key, so they let the mouse through for the key itself to get
    // the press.
    pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addStretch(1);
    lay->addWidget(pic);
    lay->addWidget(text);
    lay->addStretch(1);
    connect(b, &QPushButton::clicked, this, [this, b] { loginBtnClick(b); });
    return b;
}

QPushButton* UserLoginViewController::localLoginBtn() {
    if (!m_local) {
        m_local = makeBottomButton(kLocalTag, "LocalLogin.png", "LocalLogin");
        m_local->setObjectName(QStringLiteral("localLoginBtn"));
    }
    return m_local;
}

QPushButton* UserLoginViewController::APLoginBtn() {
    if (!m_ap) {
        m_ap = makeBottomButton(kAPTag, "APLogin.png", "DirectLogin");
        m_ap->setObjectName(QStringLiteral("APLoginBtn"));
    }
    return m_ap;
}

QLabel* UserLoginViewController::logoIV() {
    if (!m_logo) {
        m_logo = new QLabel(this);
        m_logo->setObjectName(QStringLiteral("logoIV"));
        Images::setOn(m_logo, QStringLiteral("logo.png"));
    }
    return m_logo;
}

QLabel* UserLoginViewController::loginBackIV() {
    if (!m_back) {
        m_back = new QLabel(this);
        m_back->setObjectName(QStringLiteral("loginBackIV"));
        // The fields' panel: its rounded corners kept as the window widens it.
        m_back->setProperty("imageName", QStringLiteral("LoginBackImage.png"));
        m_back->setStyleSheet(QStringLiteral("QLabel#loginBackIV { %1 }").arg(Images::ninePatchCss(QStringLiteral("LoginBackImage.png"), 10)));
    }
    return m_back;
}

QLabel* UserLoginViewController::otherLoginLb() {
    if (!m_other) {
        m_other = new QLabel(GUI::GUI_TS("Other_Ways_Login"), this);
        m_other->setObjectName(QStringLiteral("otherLoginLb"));
        m_other->setAlignment(Qt::AlignCenter);
        // The label lies across the middle line, which runs 12 points below its top edge; its
        // filled background is what interrupts the line behind the words.
        m_other->setAutoFillBackground(true);
        QFont f = m_other->font();
        f.setPointSize(14);
        m_other->setFont(f);
    }
    return m_other;
}

// Chinese gets 14 points, English and Korean 10. Any other or empty setting goes by the system's
// first preferred language, compared whole: "zh-Hans-CN" gives 14, while "zh-Hant-TW" or an empty
// list gives 10.
int UserLoginViewController::bottomLabelPointSize(const QString& lang) {
    if (lang == QLatin1String("zh_cn") || lang == QLatin1String("zh_tw")) return 14;
    if (lang == QLatin1String("english") || lang == QLatin1String("ko_kr")) return 10;
    const QStringList pref = LanguageSource()->preferredLanguages();
    const QString first = pref.isEmpty() ? QString() : pref.first();
    return (first == QLatin1String("zh-Hant-CN") || first == QLatin1String("zh-Hans-CN")) ? 14 : 10;
}

namespace {
constexpr double kFormWidth = 400;
} // namespace

void UserLoginViewController::layoutViews() {
    // m_line is made in viewDidLoad, after the language has been read. A resize before that stops
    // here, or the accessors below would make the two bottom keys with the language still unset.
    if (!m_line) return;
    // From the screen's size each time: the form keeps its places from the top and the other
    // logins theirs from the foot (a window made lower moved "Problems logging in?", kept at
    // its distance from the foot, over the password field).
    const double w = width() > 0 ? Points::fromPx(width()) : Points::screenWidth();
    // In points. A width of 375 gives a form 315 wide starting at 30; a width of 1000 gives one
    // 400 wide starting at 300.
    const double h = height() > 0 ? Points::fromPx(height()) : Points::screenHeight();
    // A phone's form on a wide window: at most kFormWidth wide, centred.
    const double fw = std::min(w - 60, kFormWidth), x = (w - fw) / 2;
    logoIV()->setGeometry(Points::rect((w - 120) / 2, 70, 120, 60));
    loginBackIV()->setGeometry(Points::rect(x, 170, fw, 100));
    // The fields sit on the panel.
    userNameTF()->setGeometry(Points::rect(x + 15, 176, fw - 30, 40));
    userPwdTF()->setGeometry(Points::rect(x + 15, 225, fw - 30, 40));
    // A field may have been made before the panel, which would then cover it, so the order is set
    // here and not left to creation.
    userNameTF()->raise();
    userPwdTF()->raise();
    loginBtn()->setGeometry(Points::rect(x, 295, fw, 44));
    problemBtn()->setGeometry(Points::rect(x, 350, fw, 26));
    const double lw = std::min(w - 40, kFormWidth + 40);
    m_line->setGeometry(Points::rect((w - lw) / 2, h - 110, lw, 1));
    otherLoginLb()->setGeometry(Points::rect((w - 260) / 2, h - 122, 260, 24));
    otherLoginLb()->raise();
    // The two other logins either side of the middle, as on a phone.
    const double bw = std::min(140.0, (w - 40) / 2 - 5);
    // The keys keep 35 points between them. On a width of 375 they are 140 wide and the left one
    // starts at 30; on 320 they shrink to 135 so that both still fit.
    localLoginBtn()->setGeometry(Points::rect(w / 2 - 17.5 - bw, h - 85, bw, 50));
    APLoginBtn()->setGeometry(Points::rect(w / 2 + 17.5, h - 85, bw, 50));
}

void UserLoginViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

void UserLoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    SettingsStore& s = SettingsStore::standard();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf2, 0xf4, 0xf7));
    setPalette(pal);
    // Read before any bottom key is made, because makeBottomButton takes its type size from it and
    // the keys are made just once.
    localLanguage = s.string(S(SettingKeys::kLanguage));

    // A message (a refused login) is placed clear of the form and the keys.
    for (QWidget* w : std::initializer_list<QWidget*>{loginBackIV(), userNameTF(), userPwdTF(), loginBtn(), problemBtn(),
                                                      otherLoginLb(), localLoginBtn(), APLoginBtn()})
        NoticePlace::keepClear(w);
    // The logo is the one part a message may lie over, the rest of the form being kept clear.
    NoticePlace::mayCover(logoIV());
    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("middleLine"));
    m_line->setStyleSheet(QStringLiteral("background:#c8cdd4;"));
    // Now that m_line exists the layout takes effect; earlier calls returned at once.
    layoutViews();

    // Stored cloud credentials come back into the fields; the first run may get an account
    // from the launcher (the demo set-up).
    QString user = s.string(QStringLiteral("username"));
    QString pwd = AccountCredentials::accountPassword(user);
    // The environment is consulted only when no user name is stored. A stored name without a
    // password does not bring it in.
    if (user.isEmpty()) {
        user = QString::fromLocal8Bit(qgetenv("TESK_APP_FIRST_USER"));
        pwd = QString::fromLocal8Bit(SecretEnv::value("TESK_APP_FIRST_PASSWORD"));
    }
    // A name without its password, or the reverse, fills in nothing, and whatever the fields
    // already hold stays.
    if (!user.isEmpty() && !pwd.isEmpty()) {
        userNameTF()->setText(user);
        userPwdTF()->setText(pwd);
    }
    connect(userPwdTF(), &QLineEdit::returnPressed, this, [this] { cloudLoginBtnClick(); });

    const QByteArray hosts = LoginEnvironment::shared().accountHosts.toUtf8();
    TESK_SysInitServer(hosts.constData(), kAccountPort);
}

void UserLoginViewController::mousePressEvent(QMouseEvent* e) {
    // A tap anywhere puts the keyboard away.
    userNameTF()->clearFocus();
    userPwdTF()->clearFocus();
    BaseViewController::mousePressEvent(e);
}

// The screen is kept after it goes, so a field would otherwise hold on to the focus.
void UserLoginViewController::viewWillDisappear() {
    userNameTF()->clearFocus();
    userPwdTF()->clearFocus();
}

// The view is loaded first on purpose: were viewDidLoad to run later, it would put the stored
// password back into the field just cleared.
void UserLoginViewController::resetFields() {
    loadViewIfNeeded();
    const QString user = SettingsStore::standard().string(QStringLiteral("username"));
    userNameTF()->setText(user);
    userPwdTF()->clear();
}

void UserLoginViewController::sendUserInfoByself(QObject*, const QString& user, const QString& password) {
    userNameTF()->setText(user);
    userPwdTF()->setText(password);
}

// An installed hook decides alone. Without one, any state but NotReachable counts as connected.
bool UserLoginViewController::connectedToNetwork() const {
    if (auto& f = LoginEnvironment::shared().connectedToNetwork) return f();
    return NetworkInfo()->reachability() != INetworkInfo::NotReachable;
}

// The SDK is brought up only if the hook is there and says yes, so each of the three ways can call
// this without knowing whether another has done so.
void UserLoginViewController::initNetSDK() {
    auto& take = LoginEnvironment::shared().takeInitSDK;
    if (take && take()) TESK_InitNetSDK(0);
}

// Kinds are 1 for the access point, 2 for local and 3 for cloud. onDeviceList reads the kind to
// decide on automatic login and sets it back to 0 on success; after a failure it stays until the
// next try overwrites it.
void UserLoginViewController::startLogin(int kind) {
    m_pendingKind = kind;
    LoginShowControl::getInstance().setLoginType(kind);
}

// The three checks come before anything is changed, so a try refused here leaves the stored mode,
// the device source and the SDK as they were.
void UserLoginViewController::cloudLoginBtnClick() {
    ProgressHUD& hud = ProgressHUD::instance();
    if (!connectedToNetwork()) {
        GUI::ShowError(GUI::GUI_TS("NO_Internet"));
        return;
    }
    if (userNameTF()->text().isEmpty()) {
        GUI::ShowError(GUI::GUI_TS("UserNameEmpty"));
        return;
    }
    if (userPwdTF()->text().isEmpty()) {
        GUI::ShowError(GUI::GUI_TS("Password_empty"));
        return;
    }
    LoginEnvironment& env = LoginEnvironment::shared();
    const QByteArray hosts = env.accountHosts.toUtf8();
    // Done again although viewDidLoad did it: the other two ways make their own server set-up call
    // in between, and the hosts are read afresh.
    TESK_SysInitServer(hosts.constData(), kAccountPort);
    StoreConnectionMode("Remote");
    hud.showStatus(GUI::GUI_TS("Logining2"));
    // 0 stands for cloud devices and 1 for local ones; onDeviceList asks for this value to decide
    // whose name becomes the current user.
    if (env.setDeviceSource) env.setDeviceSource(0);
    initNetSDK();
    m_account->loginGetDevList(userNameTF()->text(), userPwdTF()->text());
    startLogin(3);
    AppState::instance().isFistLogin = true;
}

void UserLoginViewController::loginBtnClick(QObject* sender) {
    const int tag = sender ? sender->property("tag").toInt() : 0;
    if (tag == kLocalTag) loginTypeWithLocalLogin();
    else if (tag == kAPTag) loginTypeWithAPLogin();
}

// Runs in two stages: localLogin reads the device file, and its localImported signal then asks for
// the list with empty credentials, which brings the answer to onDeviceList.
void UserLoginViewController::loginTypeWithLocalLogin() {
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Logining2"));
    LoginEnvironment& env = LoginEnvironment::shared();
    if (env.setDeviceSource) env.setDeviceSource(1);
    AppState::instance().isFistLogin = true;
    AppState::instance().curUserName = QStringLiteral("Local");
    StoreConnectionMode("Local");
    startLogin(2);
    // After a logout the device layer is down; local devices need it as much as cloud ones.
    initNetSDK();
    // A damaged store is told to the user, but the login goes on.
    if (TESK_SysInitLocalServer(QFile::encodeName(GUI::GetDocumentPath(QStringLiteral("LocalDB.db"))).constData()) ==
        EE_STORE_DAMAGED) {
        StoreNotice::note(StoreNotice::kDevices);
        StoreNotice::showPending();
    }
    m_account->localLogin(GUI::GetCachesPatch(QStringLiteral("LocalDB.db")));
}

// Gives each network its own database file. "My_AP 1" becomes "My_5FAP_201.db" and ".x" becomes
// "_2Ex.db".
QString UserLoginViewController::apDeviceFilePath(const QString& ssid) {
    // Network names are outside input: only [A-Za-z0-9.-] pass, every other byte (and "_",
    // the escape itself, and a leading ".") becomes "_XX", so names never collide or climb.
    const QByteArray bytes = ssid.toUtf8();
    QString name;
    for (int i = 0; i < bytes.size(); ++i) {
        const unsigned char c = (unsigned char)bytes[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           (c == '.' && i > 0);
        if (plain) name += QChar(c);
        else name += QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    // A lone "_" cannot clash with a real name, since an escape has two hex digits after it.
    if (name.isEmpty()) name = QStringLiteral("_");
    // A network name of 32 bytes, all escaped, makes 96 characters and keeps its form. Something
    // longer, such as 41 escaped bytes making 123, is replaced by its SHA-256 hash, 64 characters
    // long.
    if (name.size() > 120)
        name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return PathComponent::joinUnder(GUI::GetDocumentPath(), name + QStringLiteral(".db"));
}

SDBDeviceInfo UserLoginViewController::apDeviceRecord(const QString& ssid, const QString& password) {
    SDBDeviceInfo r;
    // Must come before the copies: CopyBytes writes no terminator and relies on the zeros already
    // there.
    std::memset(&r, 0, sizeof r);
    CopyBytes(r.Devmac, sizeof r.Devmac, kAPDeviceId);
    CopyBytes(r.Devname, sizeof r.Devname, GUI::AutoCopyUTF8Str(ssid));
    CopyBytes(r.loginName, sizeof r.loginName, "admin");
    // Whole (16 bytes fill the field) or not at all: the caller refuses one that does not fit.
    DeviceLoginFields::put(r.loginPsw, sizeof r.loginPsw, password);
    r.nPort = kAPPort;
    r.nType = 0;
    r.nID = 0;
    return r;
}

// Adds the access point's device to the network's own database and then asks for the list. Both
// answers come back separately, to onDeviceAdded and onDeviceList.
void UserLoginViewController::loginTypeWithAPLogin() {
    const QString ssid = NetHelpers::getCurrent_SSID();
    const QString path = NetHelpers::checkSSID(ssid) ? apDeviceFilePath(ssid) : QString();
    // An empty path stands for both cases: a network that checkSSID turns down and a name for
    // which no path came back.
    if (path.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, GUI::GUI_TS("prompt"),
                                    GUI::GUI_TS("Please check your WIFI setting and make sure you are connecting AP device."),
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("apAlert"));
        box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the box cannot live on the stack; it deletes itself when
        // closed.
        box->open();
        return;
    }
    // The device's own password when one was stored for it; else the factory account, and
    // the user is told so. One the device record cannot hold is said, not cut.
    const QString pwd = AccountCredentials::devicePassword(ssid);
    // refusal gives the reason as text, empty when the password fits. It is asked before the SDK
    // or the database is touched.
    if (const QString why = DeviceLoginFields::refusal(QString(), pwd); !why.isEmpty()) {
        ProgressHUD::instance().showError(why, kLongMs);
        return;
    }
    initNetSDK();
    if (TESK_SysInitAPServer(QFile::encodeName(path).constData()) == EE_STORE_DAMAGED) {
        StoreNotice::note(StoreNotice::kDevices);
        StoreNotice::showPending();
    }
    // This box informs and does not ask: the login below goes on while it is still open.
    if (pwd.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, GUI::GUI_TS("prompt"),
                                    GUI::GUI_TS("AP_Default_Password"), QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("apDefaultPasswordNotice"));
        box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    const SDBDeviceInfo rec = apDeviceRecord(ssid, pwd);
    m_devices->addDevice(rec);
    m_account->loginGetDevList(QString(), QString());
    StoreConnectionMode("AP");
    startLogin(1);
}

void UserLoginViewController::onDeviceAdded(SdkResult result, const DeviceRecord& device) {
    ProgressHUD& hud = ProgressHUD::instance();
    hud.dismiss();
    // On a second login to the same access point its device is already in the database, so while
    // connected to one this answer is expected and passes without a message.
    if (result.code == EE_OBJ_EXIST) {
        if (!NetHelpers::checkSSID(NetHelpers::getCurrent_SSID())) hud.showError(GUI::GUI_TS("Device_Exist"), kShortMs);
    } else if (!result.ok() || !device.valid) {
        // A good result without a valid record is reported as kBadAnswer, since its own code would
        // describe a success.
        hud.showError(SDKParser::parseError(result.ok() ? AccountAdapter::kBadAnswer : result.code), kLongMs);
    } else {
        // The message carries a plain pointer to this local copy, which is gone when the branch
        // ends, so receivers must not keep it.
        SDBDeviceInfo rec = device.record;
        GUI::SendMessag(S(Notify::OnAddDev), &rec, result.code);
    }
}

// The common end of all three ways. Only a negative code is a failure; it leaves the screen open
// and the stored entries as they were.
void UserLoginViewController::onDeviceList(SdkResult result, const QList<DeviceRecord>& devices) {
    ProgressHUD& hud = ProgressHUD::instance();
    hud.dismiss();
    const int code = result.code;
    if (code < 0) {
        // These codes have words of their own, with two codes each for an unknown user and a wrong
        // password; the rest go through the error table.
        if (code == -200001 || code == -100001) hud.showError(GUI::GUI_TS("User_not_exist"), kShortMs);
        else if (code == -100003 || code == -200003) hud.showError(GUI::GUI_TS("Invalid_Password"), kShortMs);
        else if (code == -99993) hud.showError(GUI::GUI_TS("Login_Error"), kShortMs);
        else hud.showError(SDKParser::parseError(code), kLongMs);
        return;
    }
    std::vector<SDBDeviceInfo> records = AccountAdapter::packed(devices);
    // An account without devices is still a login: it sends null and a count of 0. Otherwise the
    // pointer leads into the local vector and is good only until this method returns.
    GUI::SendMessag(S(Notify::DevListUpdate), records.empty() ? nullptr : records.data(), (int)records.size());
    LoginEnvironment& env = LoginEnvironment::shared();
    // With no hook the source counts as cloud. For local devices the name "Local" set at the start
    // is kept.
    const int source = env.deviceSource ? env.deviceSource() : 0;
    if (source == 0) AppState::instance().curUserName = userNameTF()->text();
    // Every login that succeeded keeps the two fields (the local and access-point ways too);
    // the password goes to the credential store, never into the settings.
    {
        SettingsStore& s = SettingsStore::standard();
        s.setValue(QStringLiteral("username"), userNameTF()->text());
        // Also takes out a password that an existing settings file may still hold.
        s.remove(QStringLiteral("password"));
        // Automatic login is on until the user turns it off.
        if (m_pendingKind == 3 && !s.contains(QStringLiteral("auto"))) s.setValue(QStringLiteral("auto"), true);
        s.synchronize();
        // Only two empty fields clear the stored password; with just one filled, the pair is
        // stored as it is.
        if (userNameTF()->text().isEmpty() && userPwdTF()->text().isEmpty())
            AccountCredentials::clearAccountPassword();
        else
            AccountCredentials::setAccountPassword(userNameTF()->text(), userPwdTF()->text());
    }
    // Reset after the automatic login setting above has used it, and before other screens take
    // over.
    m_pendingKind = 0;
    if (env.showDeviceList) env.showDeviceList();
    if (NavigationStack* nav = navigationStack()) nav->dismiss(this, true);
}

// Used by problemBtn when no showHelp hook is set. The presenting link is set before the screen is
// shown; the register steps follow links of this kind back to the login screen.
LoginProblemViewController* UserLoginViewController::showLoginHelp() {
    auto* help = new LoginProblemViewController();
    help->delegate = this;
    help->setPresentingViewController(this);
    presentViewController(help, false);
    return help;
}
