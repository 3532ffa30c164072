/*
 * Keeps one player model per kind, device and channel, and turns the player's numbered messages
 * into delegate calls. Commands such as pause and stopRecord go straight to the TESK functions
 * with m_player, while reports arrive in OnTeskSDKResult, which settles m_status and the recording
 * state and tells the delegate. A delegate call may delete the model, so code that goes on
 * afterwards first checks a QPointer to itself. Info frames branch off into onInfoFrame, which
 * decides whether pictures are drawn to the view or handed over as YUV.
 */
#include "shell/MediaPlayerModel.h"
#include "TeskSDK/TeskMessages.h"
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <map>
#include "TeskSDK/TeskSDK.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/PathComponent.h"
#include "shell/PlistFile.h"
#include "shell/ThumbnailCache.h"
#include "shell/UiTimer.h"

namespace {

enum {
    kStart = 5501, kStop = 5502, kPause = 5503, kRecordStart = 5505, kRecordStop = 5506, kSnap = 5507,
    kPlayInfo = 5508, kNotice = 5513, kBuffering = 5516, kFirstPicture = 5517, kRefresh = 5520, kYuv = 5524,
    kInfoFrame = 5526, kThumbnail = 5527
};
// The error a media-channel notice is reported as.
constexpr int kDisconnected = -11202;

struct Cache {
    std::map<QString, MediaPlayerModel*> models;
    std::map<int, MediaPlayerModel::Maker> makers;
};
Cache& TheCache() {
    static Cache c;
    return c;
}

int16_t ReadI16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The channel's last picture: the device thumbnail file, checked to stay in its folder.
QString ThumbnailFile(const QString& devId, int channel) {
    return PathComponent::joinUnder(Config::devThumbnailPath(),
                                    QStringLiteral("%1_%2.jpg").arg(PathComponent::encode(devId)).arg(channel));
}

} // namespace

// The same kind, device and channel give the same object each time; channel 2 of device abc has a
// key ending in devid:abc;channel:2. A new model comes from the registered maker, or is a plain
// MediaPlayerModel if there is none or it is empty. Kinds other than live and playback give null.
MediaPlayerModel* MediaPlayerModel::getModel(int type, const QString& devId, int channel) {
    if (type != KindLive && type != KindPlayback) return nullptr;
    const QString key = QStringLiteral("type:%1;devid:%2;channel:%3").arg(type).arg(devId).arg(channel);
    Cache& c = TheCache();
    auto it = c.models.find(key);
    if (it != c.models.end()) return it->second;
    auto maker = c.makers.find(type);
    MediaPlayerModel* m = maker != c.makers.end() && maker->second ? maker->second() : new MediaPlayerModel();
    m->m_type = type;
    m->m_devID = devId;
    m->m_channel = channel;
    m->m_mediaId = key;
    c.models[key] = m;
    return m;
}

// Affects only models made later; those already cached stay as they are.
void MediaPlayerModel::registerKind(int type, Maker maker) { TheCache().makers[type] = std::move(maker); }

void MediaPlayerModel::resetCacheForTests() {
    // The map is emptied before the deletes, so a destructor that looks in the cache finds no
    // half-deleted model. Registered makers stay.
    auto models = std::move(TheCache().models);
    TheCache().models.clear();
    for (auto& kv : models) delete kv.second;
}

MediaPlayerModel::MediaPlayerModel() = default;
MediaPlayerModel::~MediaPlayerModel() = default;

MediaPlayerModelDelegate* MediaPlayerModel::delegate() const { return live(); }

// A delegate that is a QObject is followed through m_delegateObj and reads as null once that is
// null. Another kind of delegate is not followed, so its owner must call setDelegate(nullptr)
// before destroying it.
MediaPlayerModelDelegate* MediaPlayerModel::live() const {
    if (m_delegateIsObject && !m_delegateObj) return nullptr;
    return m_delegate;
}

void MediaPlayerModel::setDelegate(MediaPlayerModelDelegate* d) {
    m_delegate = d;
    QObject* o = dynamic_cast<QObject*>(d);
    m_delegateObj = o;
    m_delegateIsObject = o != nullptr;
}

bool MediaPlayerModel::recordTimerValid() const { return m_recordTimer && m_recordTimer->isValid(); }

int MediaPlayerModel::start() {
    // resumue acts only on a paused player, so it has to run before the status changes.
    if (m_status == StatusPaused) resumue();
    m_status = StatusStarting;
    return 0;
}

int MediaPlayerModel::stop() {
    m_status = StatusStopped;
    m_bSound = false;
    // A stopped player writes no file any more.
    endRecordClock();
    return TESK_MediaStop(m_player, 0);
}

int MediaPlayerModel::pause() {
    if (m_status != StatusPlaying) return -1;
    int r = TESK_MediaPause(m_player, 1, 0);
    m_status = StatusPaused;
    return r;
}

int MediaPlayerModel::resumue() {
    if (m_status != StatusPaused) return -1;
    m_status = StatusPlaying;
    return TESK_MediaPause(m_player, 0, 0);
}

int MediaPlayerModel::openSound(int volume) {
    m_bSound = true;
    return TESK_MediaSetSound(m_player, volume, 0);
}

int MediaPlayerModel::closeSound() {
    m_bSound = false;
    return TESK_MediaSetSound(m_player, 0, 0);
}

void MediaPlayerModel::endRecordClock() {
    m_bRecord = false;
    if (m_recordTimer) m_recordTimer->invalidate();
    m_recordTime = 0;
}

int MediaPlayerModel::stopRecord() {
    endRecordClock();
    return TESK_MediaStopRecord(m_player, 0);
}

// Sends decoded pictures to this object's message handle and stops drawing to the view. Subtype 3
// with code 10 in onInfoFrame sets both attributes back.
void MediaPlayerModel::yuvMode() {
    TESK_SetIntAttr(m_player, AttrYuvReceiver, msgHandle());
    TESK_SetIntAttr(m_player, AttrDrawToView, 0);
}

void MediaPlayerModel::fisheyeYUV() {
    m_isYuv = true;
    yuvMode();
}

// Asks for a snapshot into the user's thumbnail folder, made first if needed, and skips it when no
// folder or file name can be had. The returned picture name is the same either way.
QString MediaPlayerModel::checkImgFromLocal(const QString& userName, const QString& deviceName, int channel) {
    const QString folder = ThumbnailCache::userFolder(userName);
    if (!folder.isEmpty() && (QFileInfo(folder).isDir() || PlistFile::MakePath(folder))) {
        const QString file = ThumbnailCache::file(folder, deviceName, channel);
        if (!file.isEmpty()) TESK_MediaSnapImage(m_player, file.toUtf8().constData(), 1);
    }
    return QStringLiteral("dev_thumbnail.png");
}

void MediaPlayerModel::recordTimePlus() {
    ++m_recordTime;
    qInfo().noquote() << QStringLiteral("%1 channel[%2] record time[%3]").arg(m_devID).arg(m_channel).arg(m_recordTime);
}

void MediaPlayerModel::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    // The delegate may drop its last hold on things while being called: keep this alive.
    QPointer<MediaPlayerModel> self(this);
    const QString text = msg->str ? QString::fromUtf8(msg->str) : QString();
    switch (msg->id) {
    case kStart:
        if (msg->param1 == 0) {
            // The decoder's first picture may be handed over before the player's own answer:
            // a window already playing stays playing.
            if (m_status != StatusPlaying) m_status = StatusStarting;
            qInfo().noquote() << QStringLiteral("four-window play started");
        } else {
            m_status = StatusStopped;
            qInfo().noquote() << QStringLiteral("four-window play failed");
        }
        if (auto* d = live()) d->mediaPlayerStartResult(this, msg->param1, msg->param3);
        break;
    case kStop:
        if (auto* d = live()) d->mediaPlayerStopResult(this, msg->param1);
        break;
    case kPause:
        if (msg->param1 == 0) m_status = StatusPaused;
        else if (msg->param1 == 1) m_status = StatusPlaying;
        if (auto* d = live()) d->mediaPlayerPauseOrResumeResult(this, msg->param1);
        break;
    case kRecordStart:
        if (auto* d = live()) d->mediaPlayerStartRecordResult(this, msg->param1);
        if (!self) return;
        if (auto* d = live()) d->mediaPlayerStartRecordResultPath(this, msg->param1, text);
        if (!self) return;
        // A refused recording is not a recording: no flag, no clock.
        if (msg->param1 == 0) {
            m_bRecord = true;
            // A repeated start report leaves a running clock alone. A new clock is raised once by
            // hand, so the count reads 1 at once rather than after the first tick.
            if (!recordTimerValid()) {
                m_recordTime = 0;
                m_recordTimer = std::make_unique<UiTimer>(1000, true, [this] { recordTimePlus(); });
                recordTimePlus();
            }
        }
        break;
    case kRecordStop:
        // A failed end may come unasked (the disk filled up): the recording is over either way.
        if (msg->param1 != 0 && m_bRecord) {
            m_bRecord = false;
            if (m_recordTimer) m_recordTimer->invalidate();
            m_recordTime = 0;
        }
        // After a normal end m_bRecord and m_recordTime still hold their values during both
        // callbacks; after a failure they are already cleared.
        if (auto* d = live()) d->mediaPlayerStopRecordResult(this, msg->param1);
        if (!self) return;
        if (auto* d = live()) d->mediaPlayerStopRecordResultPath(this, msg->param1, text);
        if (!self) return;
        // The screens stop recordings through the player handle, not through stopRecord: the
        // player's own report ends the clock, whoever asked.
        endRecordClock();
        break;
    case kSnap:
        if (auto* d = live()) d->mediaPlayerSnapImagePath(this, text, msg->param1);
        break;
    case kPlayInfo:
        // A negative param1 is reported through the same callback as a failed start. Otherwise
        // three callbacks follow, and the last gets the first 19 characters of the text, or a null
        // string if it is shorter.
        if (msg->param1 >= 0) {
            if (auto* d = live()) d->mediaPlayerTimeInfo(this, msg->param2);
            if (!self) return;
            if (auto* d = live()) d->mediaPlayerInfo(this, msg->param1, text);
            if (!self) return;
            if (auto* d = live()) d->mediaPlayerDevTime(this, text.size() >= 19 ? text.left(19) : QString());
        } else if (auto* d = live()) {
            d->mediaPlayerStartResult(this, msg->param1, msg->param3);
        }
        break;
    case kNotice:
        if (auto* d = live()) d->mediaPlayerStartResult(this, kDisconnected, msg->param3);
        break;
    case kBuffering:
        if (auto* d = live()) d->mediaPlayerBuffering(this, true);
        break;
    case kFirstPicture:
        if (msg->param1 == 0) {
            // StatusPlaying is set here rather than by the start answer, so after a fresh start
            // pause gives -1 until the first picture arrives.
            m_status = StatusPlaying;
            TESK_MediaGetThumbnail(m_player, ThumbnailFile(m_devID, m_channel).toUtf8().constData(), 1);
        }
        // A model with a negative channel gets no end-of-buffering call.
        if (m_channel >= 0)
            if (auto* d = live()) d->mediaPlayerBuffering(this, false);
        break;
    case kRefresh:
        if (auto* d = live()) d->mediaPlayerRefreshPlayResult(this, msg->param1);
        break;
    // The windows tell the user that a recording ended or that nothing is recorded where
    // they sought.
    case TeskMsg::EMSG_ON_PLAY_END:
        if (auto* d = live()) d->mediaPlayerPlayEnd(this, msg->param1);
        break;
    case TeskMsg::EMSG_SEEK_TIME_ANSWER:
        if (auto* d = live()) d->mediaPlayerSeekResult(this, msg->param1);
        break;
    case kYuv:
        if (auto* d = live()) d->mediaPlayerYuv(this, msg->param2, msg->param3, (const uint8_t*)msg->pData);
        break;
    case kInfoFrame:
        onInfoFrame(msg->param1, msg->param2, msg->param3, (const uint8_t*)msg->pData);
        break;
    case kThumbnail:
        if (auto* d = live()) d->mediaPlayerThumbnailImagePath(this, text, msg->param1);
        break;
    default:
        break;
    }
}

// Sets where pictures go according to the subtype, then reports a kind and a mode; 0, 0 goes out
// when the frame is too short, has an unknown subtype or calls for no change. Subtype 8 is passed
// to the delegate as it is and announces nothing.
void MediaPlayerModel::onInfoFrame(int length, int subtype, int param3, const uint8_t* data) {
    QPointer<MediaPlayerModel> self(this);
    auto announce = [&](int kind, int mode) {
        // centerOffSet may have deleted the model, so self is tested before live() touches a
        // member.
        if (!self) return;
        if (auto* d = live()) d->mediaPlayerHardandsoft(this, kind, mode);
    };
    // A frame is read only as far as its announced length goes.
    const bool has = data != nullptr;
    switch (subtype) {
    case 4: {
        if (!has || length < 32) return announce(0, 0);
        const int lens = data[9];
        // The values are 16-bit in the host's byte order and are copied out by ReadI16, since data
        // + 10 need not be aligned. On a little-endian host the bytes 0x80 0x02 give 2 * 256 + 128
        // = 640.
        const int16_t x = ReadI16(data + 10), y = ReadI16(data + 12), r = ReadI16(data + 14),
                      w = ReadI16(data + 16), h = ReadI16(data + 18);
        yuvMode();
        m_isYuv = true;
        if (auto* d = live()) d->centerOffSet(this, x, y, r, w, h);
        // Lens values 1 and 2 give mode 0, other values mode 1.
        return announce(4, lens == 1 || lens == 2 ? 0 : 1);
    }
    case 3: {
        // The code sits at byte 8, so 9 bytes are enough. A shorter or null frame gives -1 and
        // ends in announce(0, 0).
        const int code = has && length > 8 ? data[8] : -1;
        if (code == 10) {
            TESK_SetIntAttr(m_player, AttrYuvReceiver, 0);
            TESK_SetIntAttr(m_player, AttrDrawToView, 1);
            m_isYuv = false;
            return announce(3, 10);
        }
        if (code == 12) {
            yuvMode();
            m_isYuv = true;
            return announce(3, 12);
        }
        return announce(0, 0);
    }
    case 8:
        if (auto* d = live()) d->mediaPlayerAnalyzel(this, length, param3, data);
        return;
    case 5:
        // Only a stored verdict of 0 stops this. With no verdict yet, or another one, the pictures
        // are switched to YUV.
        if (FisheyeStore::getCorrectdev(m_devID) == QStringLiteral("0")) return announce(0, 0);
        yuvMode();
        return announce(5, 0);
    default:
        return announce(0, 0);
    }
}
