/*
 * Turns the SDK's player and device messages into typed Qt signals. The base class hands each
 * message to onResult, which wraps param1 as the result, picks a case by message id, copies what
 * the message points to into Qt values and emits. The meaning of param1, param2, param3, str and
 * pData changes with the id, so each case reads them in its own way. No state is kept between
 * messages; where the sequence number is passed on, it lets a listener match an answer to its
 * request.
 */
#include "shell/PlayerAdapter.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include "TeskSDK/TeskMessages.h"

namespace {

// Larger pictures than this are not a decoder's: the report is dropped, not copied.
constexpr qint64 kMaxPictureSide = 16384;

// A null text becomes a null QString, so the cases below can call this without checking.
QString TextOf(const MsgContent& msg) { return msg.str ? QString::fromUtf8(msg.str) : QString(); }

// A zero-terminated text block (configuration answers).
QByteArray TextBlockOf(const MsgContent& msg) {
    // The length is found by scanning to the zero byte, so this fits only blocks that are
    // terminated text; binary blocks are copied with an explicit size instead.
    return msg.pData ? QByteArray(static_cast<const char*>(msg.pData)) : QByteArray();
}

void RegisterTypes() {
    // The static initializer runs once however many adapters are built. Registration lets queued
    // connections carry these types as signal arguments.
    static const bool done = [] {
        qRegisterMetaType<PlayState>("PlayState");
        qRegisterMetaType<PlayInfo>("PlayInfo");
        qRegisterMetaType<YuvPicture>("YuvPicture");
        qRegisterMetaType<InfoFrame>("InfoFrame");
        qRegisterMetaType<DeviceAttr>("DeviceAttr");
        qRegisterMetaType<SystemInfoAnswer>("SystemInfoAnswer");
        return true;
    }();
    (void)done;
}

} // namespace

PlayerAdapter::PlayerAdapter(QObject* parent) : SdkAdapter(parent) { RegisterTypes(); }

// Cuts the leading time stamp from a longer text: 25 characters give the first 19, while 18 give
// an empty string, so a partial stamp is not passed on.
QString PlayerAdapter::deviceTimeOf(const QString& text) { return text.size() >= 19 ? text.left(19) : QString(); }

PlayState PlayerAdapter::pauseStateOf(int param1) {
    // The player answers with its state: 1 playing, 2 paused; 0 is read as paused too.
    return param1 == 1 ? PlayState::Playing : PlayState::Paused;
}

// Returns true for an id it knows, even when the content was dropped as unusable, and false for
// the rest.
bool PlayerAdapter::onResult(const MsgContent& msg) {
    const SdkResult r = SdkResult::of(msg.param1);
    switch (msg.id) {
    case TeskMsg::EMSG_START_PLAY:
        emit startAnswered(r, msg.param3);
        // The span follows only a successful start, and after startAnswered, so a listener has
        // already handled the start when it arrives.
        if (r.ok()) emit fileSpan(msg.param2, msg.param3);
        return true;
    case TeskMsg::EMSG_CLOSE_SOURCE:
        emit stopAnswered(r);
        return true;
    case TeskMsg::EMSG_PAUSE_PLAY:
        // The state comes from the same param1 as the result, so a failure code reads as Paused;
        // the result has to be looked at first.
        emit pauseAnswered(r, pauseStateOf(msg.param1));
        return true;
    case TeskMsg::EMSG_SET_PLAY_SPEED:
        emit speedAnswered(r, msg.param2);
        return true;
    case TeskMsg::EMSG_START_RECORD:
        emit recordStarted(r, TextOf(msg));
        return true;
    case TeskMsg::EMSG_STOP_RECORD:
        emit recordStopped(r, TextOf(msg));
        return true;
    case TeskMsg::EMSG_SNAP_IMAGE:
        emit snapshotTaken(r, TextOf(msg));
        return true;
    case TeskMsg::EMSG_GET_THUMBNAIL:
        emit thumbnailTaken(r, TextOf(msg));
        return true;
    case TeskMsg::EMSG_ON_PLAY_INFO:
        // One message id serves two signals: a good result is a progress report, a failed one
        // means that playing failed.
        if (r.ok()) {
            PlayInfo info;
            info.info = msg.param1;
            info.seconds = msg.param2;
            info.text = TextOf(msg);
            info.deviceTime = deviceTimeOf(info.text);
            emit playInfo(info);
        } else {
            emit playFailed(r, msg.param3);
        }
        return true;
    case TeskMsg::EMSG_ON_MEDIA_NOTICE:
        emit linkLost(msg.param3);
        return true;
    case TeskMsg::EMSG_ON_STREAM_RECONNECTED:
        emit linkBack();
        return true;
    case TeskMsg::EMSG_ON_NO_DATA:
        emit streamStopped(msg.param1 == TeskMsg::ETESK_STREAM_LINK_CLOSED);
        return true;
    case TeskMsg::EMSG_BUFFER_BEGIN:
        emit bufferingBegan();
        return true;
    case TeskMsg::EMSG_BUFFER_END:
        emit bufferingEnded(r);
        return true;
    case TeskMsg::EMSG_REFRESH_PLAY:
        emit refreshAnswered(r);
        return true;
    case TeskMsg::EMSG_ON_PLAY_END:
        emit playEnded(r);
        return true;
    case TeskMsg::EMSG_SEEK_TIME_ANSWER:
        emit seekAnswered(r);
        return true;
    case TeskMsg::EMSG_ON_YUV_PICTURE: {
        const qint64 w = msg.param2, h = msg.param3;
        // param1 is the picture's size: a picture shorter than its sizes say is dropped.
        if (!msg.pData || w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return true;
        // Full-size luma plus two chroma planes, each halved with odd sides rounded up. For 5 x 3
        // that is 15 + 2 * 3 * 2 = 27 bytes.
        const qint64 size = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
        if (msg.param1 < size) return true;
        YuvPicture p;
        p.width = msg.param2;
        p.height = msg.param3;
        // The copy takes the computed size, not param1, so bytes beyond the planes are left
        // behind.
        p.i420 = QByteArray(static_cast<const char*>(msg.pData), size);
        emit yuvPicture(p);
        return true;
    }
    case TeskMsg::EMSG_ON_INFO_FRAME: {
        // param1 is the frame's length, param2 its kind.
        InfoFrame f;
        f.kind = msg.param2;
        f.site = msg.param3;
        // A frame without data is still reported, with its kind and site and an empty data field.
        if (msg.pData && msg.param1 > 0) f.data = QByteArray(static_cast<const char*>(msg.pData), msg.param1);
        emit infoFrame(f);
        return true;
    }
    case TeskMsg::EMSG_DEV_PTZ_CONTROL:
        emit ptzAnswered(r);
        return true;
    case TeskMsg::EMSG_DEV_START_TALK:
        emit talkStarted(r);
        return true;
    case TeskMsg::EMSG_DEV_DISCONNECT:
        emit deviceDisconnected(TextOf(msg));
        return true;
    case TeskMsg::EMSG_SYS_CHANGEDEVINFO:
        emit deviceInfoChanged(r, msg.seq);
        return true;
    case TeskMsg::EMSG_DEV_GET_ATTR: {
        DeviceAttr a;
        a.attr = msg.param3;
        a.state = msg.param2;
        a.devId = TextOf(msg);
        a.seq = msg.seq;
        // param1 is the block's size on success.
        if (r.ok() && msg.pData && msg.param1 > 0) a.block = QByteArray(static_cast<const char*>(msg.pData), msg.param1);
        // Sent on failure too, with an empty block, so the listener can still match the device,
        // attribute and sequence number.
        emit deviceAttr(r, a);
        return true;
    }
    case TeskMsg::EMSG_DEV_GET_CONFIG_JSON: {
        const QString name = TextOf(msg);
        const QByteArray json = TextBlockOf(msg);
        // Only this name is parsed here; other configurations go out as raw JSON for the listener
        // to read.
        if (name != QLatin1String("SystemInfo")) {
            emit configRead(r, name, json, msg.seq);
            return true;
        }
        SystemInfoAnswer info;
        if (!r.ok()) {
            emit systemInfo(r, info);
            return true;
        }
        QJsonParseError err{};
        const QJsonObject root = QJsonDocument::fromJson(json, &err).object();
        // Broken JSON, a root that is not an object and a missing "SystemInfo" object all end here
        // and are reported as a bad answer with empty fields. A missing text inside the object is
        // no error: it stays empty.
        if (err.error != QJsonParseError::NoError || !root.value(QLatin1String("SystemInfo")).isObject()) {
            emit systemInfo(SdkResult::of(kBadAnswer), info);
            return true;
        }
        const QJsonObject o = root.value(QLatin1String("SystemInfo")).toObject();
        info.hardware = o.value(QLatin1String("HardWare")).toString();
        info.buildTime = o.value(QLatin1String("BuildTime")).toString();
        emit systemInfo(r, info);
        return true;
    }
    case TeskMsg::EMSG_DEV_SET_CONFIG_JSON:
        emit configWritten(r, TextOf(msg), msg.seq);
        return true;
    default:
        return false;
    }
}
