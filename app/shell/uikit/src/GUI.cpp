/*
 * Gathers the small services that screens share: localized texts, alerts, error notices, string
 * checks and encodings, folder paths, time stamps and messages. Numeric errors are turned into
 * text by GetErrorStr and then go through ShowError to the progress HUD. The SendMessag overloads
 * pack their arguments into an NSMessage and end in the one that posts to the notification center.
 */
#include "shell/GUI.h"
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/Texts.h"
#include "shell/UiTimer.h"

namespace {

// open() returns at once, so the caller gets the box while it is still on screen. The box deletes
// itself when closed, and a pointer kept longer than that dangles.
QMessageBox* Alert(const QString& msgKey, const QString& titleKey) {
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("GUIAlert"));
    if (!titleKey.isEmpty()) box->setWindowTitle(LanguageTools::ZQLocalizedString(titleKey));
    box->setText(LanguageTools::ZQLocalizedString(msgKey));
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    box->open();
    return box;
}

} // namespace

QString GUI::GUI_TS(const char* key) { return Texts::text(key); }
QString GUI::GUI_TS2(const char* key, const char* dflt) { return Texts::text(key, dflt); }
QString GUI::ToNSStr(const char* text) { return Texts::fromC(text); }
QString GUI::ToNSStr(const QByteArray& bytes) { return Texts::fromC(bytes); }

QString GUI::GetErrorStr(int code) {
    static const struct {
        int code;
        const char* key;
    } kTable[] = {
        {-11613, "EE_DVR_CONNECT_FAILE"}, {-213630, "Invalid_Password"}, {-11307, "Device_NotExist"},
        {-11502, "Stream_Enabled_Error"}, {-200005, "Login_Error"}, {-11301, "Invalid_Password"},
        {-11302, "Invaled_UserName"}, {-11608, "Server_failed"}, {0, "Login_Error"}, {-11304, "Nopower"},
        {-11700, "Software_version_error"}, {-10005, "Login_Timeout"}, {-11604, "NO_DEVICE"},
        {-11612, "SERVER_FULL"}, {-11204, "EE_DVR_NATCONNET_REACHED_MAX"},
        {-11614, "H264_DVR_NO_CONNECT_FRONT"}, {-200003, "Password_Error"}, {-200004, "EE_USER_NO_DEV"},
        {-200002, "EE_SQL_ERROR"}, {-200007, "EE_USER_EXSIT"}, {-210414, "PhoneNumber_nonexistence"},
        {-210514, "PhoneNumber_nonexistence"}, {-210614, "PhoneNumber_nonexistence"},
        {-210008, "EE_DSS_NOT_SUP_MAIN"}, {-210009, "EE_TPS_NOT_SUP_MAIN"}, {-400008, "Device_not_online"},
        {-400016, "User_Exists"},
    };
    // Several codes may share a key, and 0 has a row of its own, so it gives the Login_Error text
    // and not the fallback below.
    for (const auto& row : kTable)
        if (row.code == code) return GUI_TS2(row.key, "");
    // The fallback keeps the number readable: 42 gives the Unknown_Error text followed by "(42)".
    return QStringLiteral("%1(%2)").arg(GUI_TS("Unknown_Error")).arg(code);
}

QString GUI::currentLanguage() { return LanguageTools::getIOSSystemCurrentLanguage(); }

QMessageBox* GUI::ShowInfo(const QString& msgKey, const QString& titleKey) { return Alert(msgKey, titleKey); }
QMessageBox* GUI::ShowAlarm(const QString& msgKey, const QString& titleKey) { return Alert(msgKey, titleKey); }

// The title is accepted but not shown, so the overloads with and without one give the same notice.
void GUI::ShowError(const QString& msg, const QString& /*title*/) { ProgressHUD::instance().showError(msg, 3000); }
void GUI::ShowError(const QString& msg) { ShowError(msg, GUI_TS("Error_Warning")); }
void GUI::ShowNError(int code, const QString& title) { ShowError(GetErrorStr(code), title); }
void GUI::ShowNError(int code) { ShowError(GetErrorStr(code)); }
void GUI::ShowSDKError(int, int code, const char*) { ShowError(GetErrorStr(code), QString()); }

// One matching character is enough, so mixed text such as "cam中" counts as Chinese.
bool GUI::IsChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x4E00 && c.unicode() < 0x9FFF) return true;
    return false;
}

QByteArray GUI::UTF8StrToGBKData(const QString& text) {
    QByteArray out;
    // GB18030 extends GBK, so GBK characters keep their two-byte codes. A failed conversion gives
    // an empty array, not a partial one.
    if (!Texts::convert("GB18030", "UTF-8", text.toUtf8(), &out)) return QByteArray();
    return out;
}

QByteArray GUI::AutoCopyUTF8Str(const QString& text) {
    // The encoding follows the content: one Chinese character switches the whole string to
    // GB18030, and other text goes out as UTF-8. Plain ASCII has the same bytes in both.
    return IsChinese(text) ? UTF8StrToGBKData(text) : text.toUtf8();
}

bool GUI::IsIPAddress(const QString& text) {
    if (text.size() < 7 || text.size() > 17) return false;
    static const QRegularExpression kRe(QRegularExpression::anchoredPattern(QStringLiteral(
        "((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]\\d|\\d)\\.){3}(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]\\d|[1-9])")));
    return kRe.match(text).hasMatch();
}

bool GUI::IsDevID(const QString& text) { return text.size() > 4; }

QString GUI::GetDocumentPath(const QString& name) {
    // A null name asks for the folder itself. An empty name that isn't null gives the folder with
    // a slash at its end.
    return name.isNull() ? AppPaths::documents() : AppPaths::documents() + u'/' + name;
}

QString GUI::GetCachesPatch(const QString& name) {
    return name.isNull() ? AppPaths::caches() : AppPaths::caches() + u'/' + name;
}

QString GUI::GetSystemTimeString() { return UiNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString GUI::GetSystemTimeString2() { return UiNow().toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")); }

void GUI::SendMessag(const QString& name, void* obj, int p1, int p2) {
    NSMessage m;
    m.obj = obj;
    m.param1 = p1;
    m.param2 = p2;
    // m lives on this stack frame, so the pointer passed on is valid just until this call returns.
    SendMessag(name, &m);
}
void GUI::SendMessag(const QString& name, int p1) { SendMessag(name, nullptr, p1, 0); }
void GUI::SendMessag(const QString& name, int p1, int p2) { SendMessag(name, nullptr, p1, p2); }
void GUI::SendMessag(const QString& name, void* obj, int p1) { SendMessag(name, obj, p1, 0); }
void GUI::SendMessag(const QString& name, const NSMessage* msg) { NotificationCenter::defaultCenter().post(name, msg); }
