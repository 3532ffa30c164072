#pragma once
#include <QByteArray>
#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include "shell/BaseViewController.h"
#include "jfield/JObject.h"
#include "shell/ConfigAdapter.h"

class MyNavigationBar;
class NotReadBanner;
class QFrame;
class QPushButton;
class QVBoxLayout;

// The scaffold of every configuration screen: its title bar (back, and Save where the
// screen writes), its configuration adapter, and the one way answers are shown: a busy
// overlay while the device works, a failure in words, a saved notice.
//
// It also keeps track of the reads a screen's values come from. While one of them has failed
// (refused, timed out, unreadable, or an answer the screen could not use) the screen says so in
// a banner under its bar for as long as it stays that way, with a "Read again" key; the form
// moves down under the banner, its value rows are disabled, and Save does nothing until every
// such read has succeeded: a form of values never read would write defaults over the device's
// settings. A refusal that names none of the reads (a device whose login failed answers with
// the login's words) counts as the answer to one of those in flight. Until every such read has
// brought its values, while they are on their way too, the form shows no value (FormValues).
class ConfigScreen : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = ConfigAdapter::kTimeoutMs;
    // Every configuration screen's Save key looks the same: white words in the bar's 18-point
    // face (a screen with a bar of its own styles its key with this too).
    static void styleSaveKey(QPushButton* save);

    explicit ConfigScreen(QWidget* parent = nullptr);
    ~ConfigScreen() override;

    // The device and channel the screen configures.
    void setDevID(const QString& id) { m_devID = id; }
    QString devID() const { return m_devID; }
    void setChannelNum(int c) { m_channelNum = c; }
    int channelNum() const { return m_channelNum; }

    // The requests and answers of this screen's configurations go through it.
    ConfigAdapter* configAdapter() const { return m_adapter; }
    MyNavigationBar* navigationBar() const { return m_bar; }
    // A screen that is never shown (a check made by another area) says nothing of its answers.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }
    QPushButton* saveButton() const { return m_saveBtn; }

    // Whether every read of the screen's values has answered with values (true with none).
    bool valuesRead() const;
    // Whether one of them has failed: the banner is up (unless the screen is quiet).
    bool valuesNotRead() const;
    // The banner, while it is shown (null otherwise), and its key.
    QFrame* notReadBanner() const;
    QPushButton* readAgainButton() const { return m_readAgainBtn; }
    // What the banner's key does: the failed reads go out again.
    void readAgain();
    // Why the values were not read, in the user's words (one line each kind; a refused login
    // first): what the banner says over "Config_Not_Read". Empty while none failed.
    QStringList notReadWhy() const;

protected:
    struct Bar {
        const char* titleKey = "";
        double titleWidth = 200;
        double titleHeight = 20;
        QColor background{};      // invalid: the screen keeps its own
        bool boldTitle = true;
        std::function<void()> onSave{}; // a Save button on the right calls it; none: no button
        std::function<void()> onBack{}; // none: back closes the screen
    };
    // Builds the bar and shows it, at the top of the screen's layout.
    void createConfigBar(Bar bar);
    // The screen's body: under the bar (and under the not-read banner while that shows), laid
    // out by the toolkit to fill what the bar leaves at any window size.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }
    // Answers of the adapter; the defaults ignore them.
    virtual void onConfigRead(const ConfigAnswer& answer) { (void)answer; }
    virtual void onConfigWritten(const QString& name, SdkResult result) { (void)name, (void)result; }

    // What a read is for: values the screen shows and saves (tracked: see the class note), or a
    // look-up the screen can do without.
    enum class ReadFor { Values, Lookup };
    // Requests that say "Get_cfg_failed" / "Save_Failed" at once when the request could not
    // go out (no answer would come to end the overlay); false then.
    bool readConfig(const QString& devId, const QString& name, int channel, int bufSize = 0,
                    ReadFor purpose = ReadFor::Values);
    // A read of values, tracked, that says nothing itself; the adapter's immediate result.
    int sendRead(const QString& devId, const QString& name, int channel, int bufSize = 0, int timeoutMs = kTimeoutMs);
    // An answer the adapter took as read but the screen could not use (the member it needs is
    // missing, a code it counts as failure): the read of that name has failed.
    void markNotRead(const QString& name);
    // A screen that reads the device's text its own way (character references turned back into
    // characters) says what it took the values as: its saves go over that record.
    void readAs(const QString& name, const QJsonValue& values);
    // The same for a screen whose record parsed the answer (the field model): the values are
    // that record's tree, so the value shown and the value a save goes over are one reading.
    void readAs(const QString& name, JObject* record);
    // The banner's key: the default sends the failed reads again as they went; a screen that
    // keeps its own book of reads in flight starts its reading over instead.
    virtual void startReadAgain();
    // The names whose read has failed.
    QStringList failedReads() const;
    // Writes go out by one rule (shell/ConfigWrite.h): a configuration the screen read is
    // written as the device's own record with the screen's changes over it (members the read
    // did not carry are not sent), and a save that changes nothing sends nothing: it is
    // answered at once, on a later turn, as taken (1). One whose read never brought values is
    // not written (EE_NO_VALUES, no answer). A write of a name the screen never read (a command
    // such as a password change) goes as it is.
    // writeConfig says "Save_Failed" at once when the write could not go out; sendWrite returns
    // the adapter's immediate result (0 for a save that changes nothing).
    bool writeConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                     ConfigAdapter::Ending ending = ConfigAdapter::Ending::Nul, int failMs = 3000);
    int sendWrite(const QString& devId, const QString& name, const QByteArray& text, int channel,
                  ConfigAdapter::Ending ending = ConfigAdapter::Ending::Nul, int timeoutMs = kTimeoutMs);

    static void showBusy(const QString& text = QString());
    static void showBusy(const QString& text, int maskType); // ProgressHUD::MaskType
    static void endBusy();
    static bool isBusy();
    static void showFailure(const char* key, int durationMs = 3000);
    static void showFailureText(const QString& text, int durationMs = 3000);
    static void showSaved(const char* key = "Save_Success", int durationMs = 1500);
    // What a failed write says: why, when the device's answer could not be read, else "Save_Failed".
    static const char* saveFailedKey(SdkResult r);

    QString m_devID;
    int m_channelNum = 0;

private:
    struct ValueRead {
        QString devId;
        int channel = -1;
        int bufSize = 0;
        int timeoutMs = kTimeoutMs;
        bool answered = false;
        bool failed = false;
        QString why;  // of the failure, in the user's words
        bool refusedLogin = false;
        // What the last read brought (undefined while none did), and the record of a write on
        // its way with its channel: the device holds it once the write is taken.
        QJsonValue values{QJsonValue::Undefined};
        QJsonValue writing{QJsonValue::Undefined};
        int writingChannel = -1;
    };
    // The device's record a write on `channel` goes over: the read's, or its entry of a
    // device-wide list read with one entry per channel.
    static QJsonValue readRecordFor(const ValueRead& v, int channel);
    void writeAnswered(const QString& name, SdkResult r);
    bool allAnswered() const;
    void answerSeen(const ConfigAnswer& a);
    // A success that does not bring the values its read asked for, as the screens see it: a
    // refusal without a text (EE_NO_VALUES). None for any other answer.
    std::optional<ConfigAnswer> withoutValues(const ConfigAnswer& a) const;
    void readFailedNow(const QString& name, const QString& why);
    void showReadState();
    // Why a read failed, in the user's words.
    static QString whyOf(const ConfigAnswer& a);
    static QString whyOf(int code);

    // The bar, the banner and the body one under another.
    QVBoxLayout* screenLayout();

    ConfigAdapter* m_adapter;
    MyNavigationBar* m_bar = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_saveBtn = nullptr;
    bool m_quiet = false;
    QMap<QString, ValueRead> m_valueReads;
    bool m_readingAgain = false;
    NotReadBanner* m_banner = nullptr;
    QPushButton* m_readAgainBtn = nullptr;
};
