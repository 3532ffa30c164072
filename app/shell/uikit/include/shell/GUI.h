#pragma once
#include <QByteArray>
#include <QString>
#include "shell/NSMessage.h"

class QMessageBox;

// Helpers every screen uses: texts by key, SDK error texts, alerts and error overlays,
// C text conversion, simple input tests, paths, the time as text and the bus.
class GUI {
public:
    static QString GUI_TS(const char* key);
    static QString GUI_TS2(const char* key, const char* dflt);
    // UTF-8; else GB 18030; else empty. Null gives empty.
    static QString ToNSStr(const char* text);
    static QString ToNSStr(const QByteArray& bytes);
    static QString GetErrorStr(int code);
    static QString currentLanguage();

    // Non-modal alerts (opened, never run); the returned box deletes itself when closed.
    static QMessageBox* ShowInfo(const QString& msgKey, const QString& titleKey = QString());
    static QMessageBox* ShowAlarm(const QString& msgKey, const QString& titleKey);
    static void ShowError(const QString& msg, const QString& title);
    static void ShowError(const QString& msg);
    static void ShowNError(int code, const QString& title);
    static void ShowNError(int code);
    static void ShowSDKError(int unused, int code, const char* unusedText);

    static bool IsChinese(const QString& text);
    static QByteArray UTF8StrToGBKData(const QString& text);
    static QByteArray AutoCopyUTF8Str(const QString& text);
    static bool IsIPAddress(const QString& text);
    static bool IsDevID(const QString& text);

    static QString GetDocumentPath(const QString& name = QString());
    static QString GetCachesPatch(const QString& name = QString());
    static QString GetSystemTimeString();
    static QString GetSystemTimeString2();

    static void SendMessag(const QString& name, void* obj, int p1, int p2);
    static void SendMessag(const QString& name, int p1);
    static void SendMessag(const QString& name, int p1, int p2);
    static void SendMessag(const QString& name, void* obj, int p1);
    static void SendMessag(const QString& name, const NSMessage* msg);
};
