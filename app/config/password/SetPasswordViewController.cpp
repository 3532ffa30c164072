#include "password/SetPasswordViewController.h"
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUtf8StringView>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "password/LoginHash.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/NSDeviceInfo.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
constexpr int kMsgGetConfigJson = 5128;
constexpr int kMsgSetConfigJson = 5129;
const char* const kUsers = "Users";
const char* const kModify = "ModifyPassword";

NSDeviceInfoPtr FindDevice(const QString& id) {
    for (const NSDeviceInfoPtr& d : AppState::instance().allDevs)
        if (d && d->devId() == id) return d;
    return nullptr;
}

void PutText(char* dst, size_t size, const QByteArray& text) {
    std::memset(dst, 0, size);
    std::memcpy(dst, text.constData(), std::min(size - 1, (size_t)text.size()));
}
} // namespace

SetPasswordViewController::SetPasswordViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("SetPasswordViewController"));
}

SetPasswordViewController::~SetPasswordViewController() = default;

void SetPasswordViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    createView();
    createNavgationbar();
}

void SetPasswordViewController::createNavgationbar() {
    m_bar = MyNavigationBar::makeCompactBar(this, "Change_DEVPassword", 250, 20, [this] { btnBackClicked(); });
    QFont tf = m_bar->titleLabel()->font();
    tf.setBold(true);
    m_bar->titleLabel()->setFont(tf);
    const double W = Points::fromPx(width());
    auto* save = new QPushButton(GUI::GUI_TS("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(Points::rect(W - 60, 10, 50, 30));
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
    connect(save, &QPushButton::clicked, this, [this] { btnSaveClicked(); });
    m_bar->setBtnRight(save);
    m_bar->showMyNavBar();
    m_saveBtn = save;
}

void SetPasswordViewController::createView() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 235, 235));
    setPalette(pal);
    const double W = Points::fromPx(width());
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("passwordBox"));
    box->setGeometry(Points::rect((W - 320) / 2, 20, 320, 320));
    const char* labels[] = {"old password", "new password", "Confirm_Password"};
    const char* holders[][2] = {{"oldPassword", "Enter the old password"}, {"New_Password", "Enter the new password"}, {"checkPassword", "Confirm the password"}};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(GUI::GUI_TS(labels[i]), box);
        l->setGeometry(Points::rect(20, 70 + 80 * i, 280, 40));
        l->setStyleSheet(QStringLiteral("color: black;"));
        m_labels[i] = l;
        auto* f = new QLineEdit(box);
        f->setObjectName(QStringLiteral("passwordField%1").arg(10 + i));
        f->setProperty("tag", 10 + i);
        f->setGeometry(Points::rect(20, 110 + 80 * i, 280, 40));
        f->setEchoMode(QLineEdit::Password);
        f->setPlaceholderText(GUI::GUI_TS2(holders[i][0], holders[i][1]));
        f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; background: white; color: black; }"));
        // Show or hide what was typed.
        QAction* eye = f->addAction(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))), QLineEdit::TrailingPosition);
        eye->setObjectName(QStringLiteral("showPassword"));
        eye->setProperty("imageName", QStringLiteral("pwd_hidden.png"));
        eye->setCheckable(true);
        connect(eye, &QAction::toggled, f, [f, eye](bool on) {
            f->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
            const QString pic = on ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png");
            eye->setIcon(QIcon(Images::named(pic)));
            eye->setProperty("imageName", pic);
        });
        connect(f, &QLineEdit::returnPressed, f, [f] { f->clearFocus(); });
        m_fields[i] = f;
    }
}

QString SetPasswordViewController::loginUser() const {
    if (NSDeviceInfoPtr d = FindDevice(m_devID)) {
        const SDBDeviceInfo* r = d->getUserData();
        const QString name = QString::fromUtf8(r->loginName, (qsizetype)strnlen(r->loginName, sizeof r->loginName));
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("admin");
}

void SetPasswordViewController::endEditing() {
    for (QLineEdit* f : m_fields)
        if (f) f->clearFocus();
}

void SetPasswordViewController::btnSaveClicked() {
    if (ProgressHUD::instance().isShown()) return;
    if (newPwdTF()->text() != confirmPwdTF()->text()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("EE_AS_RESET_PWD_CODE4"));
        return;
    }
    // A device left without a password is open to anyone on its network.
    if (newPwdTF()->text().isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Password_empty"));
        return;
    }
    endEditing();
    requestUsers();
}

void SetPasswordViewController::done() {
    endEditing();
    requestUsers();
}

void SetPasswordViewController::requestUsers() {
    ProgressHUD::instance().showStatus(QString());
    if (TESK_DevGetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), kUsers, 0, -1, kTimeoutMs, 0) < 0)
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
}

void SetPasswordViewController::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    const QString name = QString::fromUtf8(msg->str ? msg->str : "");
    if (msg->id == kMsgGetConfigJson && name == QLatin1String(kUsers)) onUsers(msg);
    else if (msg->id == kMsgSetConfigJson && name == QLatin1String(kModify)) onChanged(msg);
}

void SetPasswordViewController::onUsers(MsgContent* msg) {
    ProgressHUD::instance().dismiss();
    if (msg->param1 <= 0) {
        ProgressHUD::instance().showError(GUI::GetErrorStr(msg->param1));
        return;
    }
    QByteArray bytes;
    if (msg->pData) bytes = QByteArray(static_cast<const char*>(msg->pData), (qsizetype)std::strlen(static_cast<const char*>(msg->pData)));
    QJsonParseError err;
    QJsonDocument doc = QUtf8StringView(bytes).isValidUtf8() ? QJsonDocument::fromJson(bytes, &err) : QJsonDocument();
    WipeBytes(bytes);
    const QJsonValue users = doc.isObject() ? doc.object().value(QLatin1String(kUsers)) : QJsonValue();
    if (!users.isArray()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
        return;
    }
    // An early hint only: when the list holds the user's stored hash and the typed password
    // does not match it, nothing is sent. The device still decides on what is sent.
    const QString user = loginUser();
    for (const QJsonValue& u : users.toArray()) {
        const QJsonObject o = u.toObject();
        if (o.value(QLatin1String("Name")).toString() != user) continue;
        const QJsonValue stored = o.value(QLatin1String("Password"));
        if (stored.isString()) {
            QByteArray typed = HashLoginPassword(oldPwdTF()->text().toUtf8());
            const bool same = stored.toString().toUtf8() == typed;
            WipeBytes(typed);
            if (!same) {
                ProgressHUD::instance().showError(GUI::GUI_TS("the old password is not correct"));
                return;
            }
        }
        break;
    }
    doc = QJsonDocument();
    sendChange();
}

void SetPasswordViewController::sendChange() {
    QByteArray oldHash = HashLoginPassword(oldPwdTF()->text().toUtf8());
    QByteArray newHash = HashLoginPassword(newPwdTF()->text().toUtf8());
    QJsonObject o{{"UserName", loginUser()},
                  {"PassWord", QString::fromLatin1(oldHash)},
                  {"NewPassWord", QString::fromLatin1(newHash)},
                  {"EncryptType", "MD5"}};
    QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    WipeBytes(oldHash);
    WipeBytes(newHash);
    ProgressHUD::instance().showStatus(QString());
    // The terminating zero is sent with the text.
    const int r = TESK_DevSetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), kModify, text.constData(),
                                        (int)std::strlen(text.constData()) + 1, -1, kTimeoutMs, 0);
    WipeBytes(text);
    if (r < 0) ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"), 2000);
}

void SetPasswordViewController::onChanged(MsgContent* msg) {
    if (msg->param1 < 0) {
        ProgressHUD::instance().showError(GUI::GUI_TS(msg->param1 == kWrongPassword ? "the old password is not correct" : "Save_Failed"), 2000);
        return;
    }
    storeNewPassword();
    ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"), 2000);
    m_closing = true;
    RunAfter(2000, this, [this] {
        dismissViewController(true);
        endEditing();
    });
}

void SetPasswordViewController::storeNewPassword() {
    NSDeviceInfoPtr d = FindDevice(m_devID);
    if (!d) return;
    SDBDeviceInfo* rec = d->getUserData();
    QByteArray pwd = newPwdTF()->text().toUtf8();
    PutText(rec->loginPsw, sizeof rec->loginPsw, pwd);
    WipeBytes(pwd);
    // The device list's store and the session's credentials take it from the record.
    TESK_SysChangeDevInfo(MsgHandle(), rec, "", "", 0);
}

void SetPasswordViewController::btnBackClicked() { dismissViewController(true); }

void SetPasswordViewController::cancel() { dismissViewController(true); }
