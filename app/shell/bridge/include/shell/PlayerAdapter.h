#pragma once
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include "shell/SdkAdapter.h"

// A player's state as its pause answer reports it.
enum class PlayState { Stopped, Opening, Playing, Paused };
Q_DECLARE_METATYPE(PlayState)

// The once-a-second play report of a running player.
struct PlayInfo {
    int info = 0;        // the report's value (param1, 0 or above)
    int seconds = 0;     // the play time
    QString text;        // the report's text
    QString deviceTime;  // "yyyy-MM-dd hh:mm:ss" from the text's start; null when it has none
};
Q_DECLARE_METATYPE(PlayInfo)

// One decoded I420 picture (Y, U, V back to back), copied out of the decoder's buffer.
struct YuvPicture {
    int width = 0;
    int height = 0;
    QByteArray i420;
};
Q_DECLARE_METATYPE(YuvPicture)

// One information frame of the stream (lens shape, hardware dewarp, analysis results), copied
// as far as its announced length goes.
struct InfoFrame {
    int kind = 0;   // the frame's subtype
    int site = 0;   // param3 of the report
    QByteArray data;
};
Q_DECLARE_METATYPE(InfoFrame)

// A device attribute block (TESK_DevGetAttr), copied out of the answer.
struct DeviceAttr {
    int attr = 0;       // which attribute (4: the system information block)
    int state = 0;      // the answer's param2
    QString devId;      // the device the answer names
    QByteArray block;   // the attribute's bytes, as many as the answer announced
    int seq = 0;
};
Q_DECLARE_METATYPE(DeviceAttr)

// The firmware facts of a device's "SystemInfo" configuration.
struct SystemInfoAnswer {
    QString hardware;
    QString buildTime;
};
Q_DECLARE_METATYPE(SystemInfoAnswer)

// The players' domain of the SDK: the answers and notices of a player (start, stop, pause,
// speed, snapshot, recording, play reports, pictures), and the device answers the live
// screens read beside them (PTZ, talk, link loss, attributes, configuration reads and
// writes, system information). Requests are made with receiver() (a player is created
// with it, so every answer of that player arrives here); each answer comes out as one typed
// signal with copied values, on the GUI thread. Answers that cannot be read (no data, a
// short block, text that is not JSON) come out with an error result, never a crash.
class PlayerAdapter : public SdkAdapter {
    Q_OBJECT
public:
    // The error a lost media link is reported as.
    static constexpr int kLinkLost = -11202;
    // The error of an answer whose data cannot be read.
    static constexpr int kBadAnswer = -100000;

    explicit PlayerAdapter(QObject* parent = nullptr);

    // "yyyy-MM-dd hh:mm:ss" at the start of a play report's text, or null.
    static QString deviceTimeOf(const QString& text);
    // The pause answer's value as a state (1 playing, 0 and 2 paused).
    static PlayState pauseStateOf(int param1);

signals:
    // The player's start answer; streamKind tells the stream (3: the cloud's relay).
    void startAnswered(SdkResult result, int streamKind);
    // A started file player's span (the start answer's param2 and param3): the file's first
    // and last second.
    void fileSpan(int firstSecond, int lastSecond);
    void stopAnswered(SdkResult result);
    void pauseAnswered(SdkResult result, PlayState state);
    void speedAnswered(SdkResult result, int level);
    void recordStarted(SdkResult result, const QString& path);
    void recordStopped(SdkResult result, const QString& path);
    void snapshotTaken(SdkResult result, const QString& path);
    void thumbnailTaken(SdkResult result, const QString& path);
    void playInfo(const PlayInfo& info);
    // A play report with an error: the source failed while playing.
    void playFailed(SdkResult result, int streamKind);
    // The device link of a running player was lost.
    void linkLost(int streamKind);
    // The device link is back and the player's stream was asked again (a record player:
    // from where its plan was, paused if it was paused).
    void linkBack();
    // The stream stopped while the device link stayed: its media link closed (linkClosed), or no
    // media came for a while though the player played. The player asks for the stream again
    // until it comes (linkBack then).
    void streamStopped(bool linkClosed);
    void bufferingBegan();
    // Pictures again (result 0: the first picture, or after buffering).
    void bufferingEnded(SdkResult result);
    void refreshAnswered(SdkResult result);
    void playEnded(SdkResult result);
    void seekAnswered(SdkResult result);
    void yuvPicture(const YuvPicture& picture);
    void infoFrame(const InfoFrame& frame);

    void ptzAnswered(SdkResult result);
    void talkStarted(SdkResult result);
    void deviceDisconnected(const QString& devId);
    void deviceInfoChanged(SdkResult result, int seq);
    void deviceAttr(SdkResult result, const DeviceAttr& attr);
    // A configuration read other than "SystemInfo": its name and JSON text.
    void configRead(SdkResult result, const QString& name, const QByteArray& json, int seq);
    void configWritten(SdkResult result, const QString& name, int seq);
    void systemInfo(SdkResult result, const SystemInfoAnswer& info);

protected:
    bool onResult(const MsgContent& msg) override;
};
