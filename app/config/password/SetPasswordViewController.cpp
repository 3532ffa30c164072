/*
 * Shows three password fields and runs a password change as two device exchanges, one after the
 * other. Save checks the typed text, then reads the user list. The answer to that read either
 * stops the change, when the old password visibly differs from the stored hash, or leads to the
 * write request. Once the device accepts the write, the new password goes into the local device
 * record and the screen closes after its message. The typed text is kept only in the fields and
 * read again at each step, so they must stay unchanged until the record is updated.
 */
#include "password/SetPasswordViewController.h"
#include "shell/DeviceListAdapter.h"
#include "shell/DeviceLoginFields.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include "form/FormPage.h"
#include "form/FormRow.h"
#include "password/LoginHash.h"
#include "shell/AppState.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NSDeviceInfo.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
const char* const kUsers = "Users";
const char* const kModify = "ModifyPassword";

// Searches the shared device list on each call, so the caller works with the current entry instead
// of a pointer kept across a request. Empty entries are skipped, and null means that no device has
// this id.
NSDeviceInfoPtr FindDevice(const QString& id) {
    for (const NSDeviceInfoPtr& d : AppState::instance().allDevs)
        if (d && d->devId() == id) return d;
    return nullptr;
}

} // namespace

SetPasswordViewController::SetPasswordViewController(QWidget* parent)
    : ConfigScreen(parent), m_devices(new DeviceListAdapter(this)) {
    setObjectName(QStringLiteral("SetPasswordViewController"));
}

SetPasswordViewController::~SetPasswordViewController() = default;

void SetPasswordViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createView();
    createConfigBar({.titleKey = "Change_DEVPassword", .titleWidth = 250,
                     .onSave = [this] { btnSaveClicked(); }, .onBack = [this] { btnBackClicked(); }});
}

void SetPasswordViewController::createView() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 235, 235));
    setPalette(pal);
    auto* page = new FormPage(this, QColor(235, 235, 235));
    page->setObjectName(QStringLiteral("passwordBox"));
    page->addSpacing(14);
    // The order of the three rows is fixed: index 0 is the old password, 1 the new one and 2 its
    // repetition. The accessors in the header pick fields by these positions, and the tags and
    // object names follow them as 10, 11 and 12.
    const char* labels[] = {"old password", "new password", "Confirm_Password"};
    const char* holders[][2] = {{"oldPassword", "请输入原始密码"}, {"New_Password", "请输入新密码"}, {"checkPassword", "请确认密码"}};
    for (int i = 0; i < 3; ++i) {
        // The words over their field, the field across the row.
        auto* row = new FormRow(FormLabel::text(GUI::GUI_TS(labels[i])), nullptr, FormRow::Shape::Stacked);
        row->setBackground(QColor(235, 235, 235));
        page->addWidget(row);
        QLabel* l = row->titleLabel();
        m_labels[i] = l;
        auto* f = new QLineEdit();
        f->setObjectName(QStringLiteral("passwordField%1").arg(10 + i));
        f->setProperty("tag", 10 + i);
        f->setMinimumHeight(Points::pt(40));
        row->addControl(f);
        f->setEchoMode(QLineEdit::Password);
        f->setPlaceholderText(GUI::GUI_TS2(holders[i][0], holders[i][1]));
        f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; background: white; color: black; }"));
        connect(f, &QLineEdit::returnPressed, f, [f] { f->clearFocus(); });
        m_fields[i] = f;
    }
    setBody(page);
}

// Used both to find the user's entry in the list and to name the user in the request, so both
// steps speak of the same account. A missing device and an empty stored name both end at the
// fallback.
QString SetPasswordViewController::loginUser() const {
    if (NSDeviceInfoPtr d = FindDevice(m_devID)) {
        const SDBDeviceInfo* r = d->getUserData();
        const QString name = DeviceLoginFields::text(r->loginName, sizeof r->loginName);
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("admin");
}

void SetPasswordViewController::endEditing() {
    for (QLineEdit* f : m_fields)
        if (f) f->clearFocus();
}

void SetPasswordViewController::btnSaveClicked() {
    // A second press while a request is running would start another change beside the first.
    if (isBusy()) return;
    // Two empty fields are equal and pass this comparison, which is why emptiness is tested
    // separately below. After both tests the repeated password is known to be non-empty too.
    if (newPwdTF()->text() != confirmPwdTF()->text()) {
        showFailure("EE_AS_RESET_PWD_CODE4");
        return;
    }
    // A device left without a password is open to anyone on its network.
    if (newPwdTF()->text().isEmpty()) {
        showFailure("Password_empty");
        return;
    }
    if (refuseLongPassword()) return;
    endEditing();
    requestUsers();
}

void SetPasswordViewController::done() {
    if (refuseLongPassword()) return;
    endEditing();
    requestUsers();
}

bool SetPasswordViewController::refuseLongPassword() {
    // The device would take a longer password, but its record here keeps 16 bytes: the next
    // login would send another one. Refused before anything is sent.
    const QString why = DeviceLoginFields::refusal(QString(), newPwdTF()->text());
    if (why.isEmpty()) return false;
    showFailureText(why);
    return true;
}

void SetPasswordViewController::requestUsers() {
    showBusy();
    // The user list is a hint before the change, not values the screen shows.
    readConfig(m_devID, QLatin1String(kUsers), -1, 0, ReadFor::Lookup);
}

void SetPasswordViewController::onConfigRead(const ConfigAnswer& answer) {
    if (answer.name == QLatin1String(kUsers)) onUsers(answer);
}

void SetPasswordViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (name == QLatin1String(kModify)) onChanged(result);
}

void SetPasswordViewController::onUsers(const ConfigAnswer& answer) {
    endBusy();
    // Only a positive code counts as an answer. Zero and negative codes end the change here with
    // their own error text, before the content is looked at.
    if (answer.result.code <= 0) {
        showFailureText(GUI::GetErrorStr(answer.result.code));
        return;
    }
    // The adapter wipes the answer's text once this returns.
    QJsonObject doc = answer.ok() ? answer.object() : QJsonObject();
    const QJsonValue users = doc.value(QLatin1String(kUsers));
    if (!users.isArray()) {
        showFailure("Get_cfg_failed");
        return;
    }
    // An early hint only: when the list holds the user's stored hash and the typed password
    // does not match it, nothing is sent. The device still decides on what is sent.
    const QString user = loginUser();
    // The first entry with the user's name decides, and the loop ends there. An entry that is no
    // object gives an empty name and is passed over, since loginUser() is never empty. If the user
    // is not listed, or has no text under "Password", no comparison is possible and the request is
    // sent anyway.
    for (const QJsonValue& u : users.toArray()) {
        const QJsonObject o = u.toObject();
        if (o.value(QLatin1String("Name")).toString() != user) continue;
        const QJsonValue stored = o.value(QLatin1String("Password"));
        if (stored.isString()) {
            // The typed password is hashed first because the list is compared in the 8-character
            // form, not as plain text.
            QByteArray typed = HashLoginPassword(oldPwdTF()->text().toUtf8());
            const bool same = stored.toString().toUtf8() == typed;
            WipeBytes(typed);
            if (!same) {
                showFailure("the old password is not correct");
                return;
            }
        }
        break;
    }
    doc = QJsonObject();
    sendChange();
}

void SetPasswordViewController::sendChange() {
    // Both passwords travel as 8-character hashes. Their characters are plain digits and letters,
    // so the Latin-1 conversion below loses nothing.
    QByteArray oldHash = HashLoginPassword(oldPwdTF()->text().toUtf8());
    QByteArray newHash = HashLoginPassword(newPwdTF()->text().toUtf8());
    QJsonObject o{{"UserName", loginUser()},
                  {"PassWord", QString::fromLatin1(oldHash)},
                  {"NewPassWord", QString::fromLatin1(newHash)},
                  {"EncryptType", "MD5"}};
    QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    WipeBytes(oldHash);
    WipeBytes(newHash);
    showBusy();
    // The terminating zero is sent with the text.
    writeConfig(m_devID, QLatin1String(kModify), text, -1, ConfigAdapter::Ending::Nul, 2000);
    // Wiped only after writeConfig has returned, because the call still needs the text.
    WipeBytes(text);
}

void SetPasswordViewController::onChanged(SdkResult result) {
    if (!result.ok()) {
        // Only the device's wrong-password code gets its own message; any other failure is shown
        // as a failed save, and the local record keeps the old password in both cases.
        showFailure(result.code == kWrongPassword ? "the old password is not correct" : "Save_Failed", 2000);
        return;
    }
    // The record is updated before the delayed close, while the field still holds the new
    // password.
    storeNewPassword();
    showSaved("Save_Success", 2000);
    m_closing = true;
    // The delay equals the message's 2000 ms, so the screen stays while the success text is up.
    RunAfter(2000, this, [this] {
        dismissViewController(true);
        endEditing();
    });
}

void SetPasswordViewController::storeNewPassword() {
    NSDeviceInfoPtr d = FindDevice(m_devID);
    if (!d) return;
    SDBDeviceInfo* rec = d->getUserData();
    // The size of the record's buffer goes along as the limit; refuseLongPassword() has already
    // turned away text that would not fit, before the device was asked.
    DeviceLoginFields::put(rec->loginPsw, sizeof rec->loginPsw, newPwdTF()->text());
    // The device list's store and the session's credentials take it from the record.
    m_devices->changeDevice(*rec, 0);
}

void SetPasswordViewController::btnBackClicked() { dismissViewController(true); }

void SetPasswordViewController::cancel() { dismissViewController(true); }
