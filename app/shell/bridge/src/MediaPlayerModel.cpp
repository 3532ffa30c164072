/*
 * Keeps one player model per kind, device and channel, and passes the player's answers on to its
 * delegate. Commands go straight to the SDK and set the status at once; answers come back through
 * PlayerAdapter signals, wired in connectAnswers, and may correct it. Playing is reached when
 * buffering ends, not when start is answered. A delegate may destroy the model inside a callback,
 * so handlers that call it more than once check a QPointer in between. Information frames decide
 * whether pictures are drawn to the view or handed over as YUV.
 */
#include "shell/MediaPlayerModel.h"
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

struct Cache {
    std::map<QString, MediaPlayerModel*> models;
    std::map<int, MediaPlayerModel::Maker> makers;
};
Cache& TheCache() {
    static Cache c;
    return c;
}

// Copied because the value may lie at an odd address; it is read in the machine's own byte order.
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

// The kind is part of the key, so live view and playback of the same channel get separate models.
// The cache keeps the pointer and hands the same one to later callers, who must not delete it.
// Other kinds give null.
MediaPlayerModel* MediaPlayerModel::getModel(int type, const QString& devId, int channel) {
    if (type != KindLive && type != KindPlayback) return nullptr;
    const QString key = QStringLiteral("type:%1;devid:%2;channel:%3").arg(type).arg(devId).arg(channel);
    Cache& c = TheCache();
    auto it = c.models.find(key);
    if (it != c.models.end()) return it->second;
    auto maker = c.makers.find(type);
    // Without a registered maker, or with an empty one, the base model is made.
    MediaPlayerModel* m = maker != c.makers.end() && maker->second ? maker->second() : new MediaPlayerModel();
    m->m_type = type;
    m->m_devID = devId;
    m->m_channel = channel;
    m->m_mediaId = key;
    c.models[key] = m;
    return m;
}

// Affects only models made afterwards; those already cached keep their class.
void MediaPlayerModel::registerKind(int type, Maker maker) { TheCache().makers[type] = std::move(maker); }

void MediaPlayerModel::resetCacheForTests() {
    // The map is emptied before the models are deleted, so a lookup made while one dies cannot
    // return a dying model.
    auto models = std::move(TheCache().models);
    TheCache().models.clear();
    for (auto& kv : models) delete kv.second;
}

MediaPlayerModel::MediaPlayerModel() : m_answers(new PlayerAdapter(this)) { connectAnswers(); }
MediaPlayerModel::~MediaPlayerModel() = default;

MediaPlayerModelDelegate* MediaPlayerModel::delegate() const { return live(); }

// A delegate that is a QObject counts as gone once m_delegateObj reads null. For a plain one
// nothing can be noticed: it must be unset with setDelegate before it dies.
MediaPlayerModelDelegate* MediaPlayerModel::live() const {
    if (m_delegateIsObject && !m_delegateObj) return nullptr;
    return m_delegate;
}

void MediaPlayerModel::setDelegate(MediaPlayerModelDelegate* d) {
    m_delegate = d;
    // The kind is worked out while the delegate is surely alive; live() must not cast a pointer
    // that may be dangling.
    QObject* o = dynamic_cast<QObject*>(d);
    m_delegateObj = o;
    m_delegateIsObject = o != nullptr;
}

bool MediaPlayerModel::recordTimerValid() const { return m_recordTimer && m_recordTimer->isValid(); }

int MediaPlayerModel::start() {
    // resumue refuses any status but paused, so it has to run before the status changes; the
    // playing status it sets is then replaced by starting. No stream is opened here, and the
    // result of resuming is not returned.
    if (m_status == StatusPaused) resumue();
    m_status = StatusStarting;
    return 0;
}

int MediaPlayerModel::restart() {
    stop();
    return start();
}

int MediaPlayerModel::stop() {
    m_status = StatusStopped;
    m_bSound = false;
    // A stopped player writes no file any more.
    endRecordClock();
    return TESK_MediaStop(m_player, 0);
}

// Returns -1 without asking the player unless it is playing. The status changes before the answer
// arrives; onPauseAnswer sets it again from the state reported.
int MediaPlayerModel::pause() {
    if (status() != StatusPlaying) return -1;
    int r = TESK_MediaPause(m_player, 1, 0);
    m_status = StatusPaused;
    return r;
}

int MediaPlayerModel::resumue() {
    if (status() != StatusPaused) return -1;
    m_status = StatusPlaying;
    // The same call serves both ways: 1 pauses, 0 resumes.
    const int r = TESK_MediaPause(m_player, 0, 0);
    return r;
}

int MediaPlayerModel::openSound(int volume) {
    m_bSound = true;
    return TESK_MediaSetSound(m_player, volume, 0);
}

// Muting is volume 0; the volume used before is not kept here, so openSound must be given it
// again.
int MediaPlayerModel::closeSound() {
    m_bSound = false;
    return TESK_MediaSetSound(m_player, 0, 0);
}

// Harmless to repeat, which matters because stop, stopRecord and the player's own report can all
// end the same recording.
void MediaPlayerModel::endRecordClock() {
    m_bRecord = false;
    if (m_recordTimer) m_recordTimer->invalidate();
    m_recordTime = 0;
}

int MediaPlayerModel::stopRecord() {
    endRecordClock();
    return TESK_MediaStopRecord(m_player, 0);
}

// Sends decoded pictures to this model's message handle and stops the player drawing them itself;
// they then arrive through yuvPicture. Case 3 of onInfoFrame with code 10 undoes both settings.
void MediaPlayerModel::yuvMode() {
    TESK_SetIntAttr(m_player, AttrYuvReceiver, msgHandle());
    TESK_SetIntAttr(m_player, AttrDrawToView, 0);
}

void MediaPlayerModel::fisheyeYUV() {
    m_isYuv = true;
    yuvMode();
}

// Asks for a snapshot into the user's thumbnail folder, made first if it is missing. The returned
// name is fixed and does not tell whether a picture was asked for or written.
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

void MediaPlayerModel::connectAnswers() {
    PlayerAdapter* a = m_answers;
    // The delegate may drop its last hold on things while being called: every step checks
    // that the model still lives (QPointer) before it goes on.
    connect(a, &PlayerAdapter::startAnswered, this, &MediaPlayerModel::onStartAnswer);
    // live() is asked at the time of each answer, so a delegate changed or destroyed since the
    // connection is respected.
    connect(a, &PlayerAdapter::stopAnswered, this, [this](SdkResult r) {
        if (auto* d = live()) d->mediaPlayerStopResult(this, r.code);
    });
    connect(a, &PlayerAdapter::pauseAnswered, this, &MediaPlayerModel::onPauseAnswer);
    connect(a, &PlayerAdapter::recordStarted, this, &MediaPlayerModel::onRecordStarted);
    connect(a, &PlayerAdapter::recordStopped, this, &MediaPlayerModel::onRecordStopped);
    connect(a, &PlayerAdapter::snapshotTaken, this, [this](SdkResult r, const QString& path) {
        if (auto* d = live()) d->mediaPlayerSnapImagePath(this, path, r.code);
    });
    connect(a, &PlayerAdapter::thumbnailTaken, this, [this](SdkResult r, const QString& path) {
        if (auto* d = live()) d->mediaPlayerThumbnailImagePath(this, path, r.code);
    });
    connect(a, &PlayerAdapter::playInfo, this, &MediaPlayerModel::onPlayInfo);
    // A later failure reaches the delegate through the same callback as a start answer; the status
    // is not touched here.
    connect(a, &PlayerAdapter::playFailed, this, [this](SdkResult r, int streamKind) {
        if (auto* d = live()) d->mediaPlayerStartResult(this, r.code, streamKind);
    });
    // A lost link has no result of its own, so kLinkLost is passed as the start code.
    connect(a, &PlayerAdapter::linkLost, this, [this](int streamKind) {
        if (auto* d = live()) d->mediaPlayerStartResult(this, PlayerAdapter::kLinkLost, streamKind);
    });
    // The decoder answers a speed with the level it took in place of a result.
    connect(a, &PlayerAdapter::speedAnswered, this, [this](SdkResult r, int) {
        // Levels run from -3 to 3, so a small negative code is a slower speed and not an error.
        // Anything outside is dropped without telling the delegate.
        if (r.code < -3 || r.code > 3) return;
        if (auto* d = live()) d->mediaPlayerSpeedTaken(this, r.code);
    });
    connect(a, &PlayerAdapter::linkBack, this, [this] {
        if (auto* d = live()) d->mediaPlayerStream(this, MediaPlayerModelDelegate::StreamEvent::Back);
    });
    connect(a, &PlayerAdapter::streamStopped, this, [this](bool linkClosed) {
        using E = MediaPlayerModelDelegate::StreamEvent;
        if (auto* d = live()) d->mediaPlayerStream(this, linkClosed ? E::LinkClosed : E::NoPictures);
    });
    connect(a, &PlayerAdapter::bufferingBegan, this, [this] {
        if (auto* d = live()) d->mediaPlayerBuffering(this, true);
    });
    connect(a, &PlayerAdapter::bufferingEnded, this, &MediaPlayerModel::onBufferingEnded);
    connect(a, &PlayerAdapter::refreshAnswered, this, [this](SdkResult r) {
        if (auto* d = live()) d->mediaPlayerRefreshPlayResult(this, r.code);
    });
    // The windows tell the user that a recording ended or that nothing is recorded where
    // they sought.
    connect(a, &PlayerAdapter::playEnded, this, [this](SdkResult r) {
        if (auto* d = live()) d->mediaPlayerPlayEnd(this, r.code);
    });
    connect(a, &PlayerAdapter::seekAnswered, this, [this](SdkResult r) {
        if (auto* d = live()) d->mediaPlayerSeekResult(this, r.code);
    });
    // The delegate gets a pointer into the picture's own bytes, so it must copy what it wants to
    // keep after the call.
    connect(a, &PlayerAdapter::yuvPicture, this, [this](const YuvPicture& p) {
        if (auto* d = live())
            d->mediaPlayerYuv(this, p.width, p.height, reinterpret_cast<const uint8_t*>(p.i420.constData()));
    });
    connect(a, &PlayerAdapter::infoFrame, this, &MediaPlayerModel::onInfoFrame);
}

void MediaPlayerModel::onStartAnswer(SdkResult r, int streamKind) {
    if (r.code == 0) {
        // The decoder's first picture may be handed over before the player's own answer:
        // a window already playing stays playing. A paused player whose stream was opened
        // again after a lost link stays paused until it is resumed (it would not be).
        if (m_status != StatusPlaying && m_status != StatusPaused) m_status = StatusStarting;
        qInfo().noquote() << QStringLiteral("四画面播放成功～～");
    } else {
        // A failed start stops the model from any status, playing and paused included.
        m_status = StatusStopped;
        qInfo().noquote() << QStringLiteral("四画面播放失败～～");
    }
    if (auto* d = live()) d->mediaPlayerStartResult(this, r.code, streamKind);
}

void MediaPlayerModel::onPauseAnswer(SdkResult r, PlayState state) {
    // The status follows the state the player answers, its paused answer 2 included: a model
    // still starting when its player paused (a window out of view while its device was lost)
    // would otherwise stay starting and never be resumed when back in view.
    if (r.ok()) m_status = state == PlayState::Playing ? StatusPlaying : StatusPaused;
    if (auto* d = live()) d->mediaPlayerPauseOrResumeResult(this, r.code);
}

// The delegate hears the result before the flag and clock change, so during both callbacks they
// still show the earlier state.
void MediaPlayerModel::onRecordStarted(SdkResult r, const QString& path) {
    QPointer<MediaPlayerModel> self(this);
    if (auto* d = live()) d->mediaPlayerStartRecordResult(this, r.code);
    if (!self) return;
    if (auto* d = live()) d->mediaPlayerStartRecordResultPath(this, r.code, path);
    if (!self) return;
    // A refused recording is not a recording: no flag, no clock.
    if (r.code == 0) {
        m_bRecord = true;
        // A second start report while the clock runs keeps the count going instead of starting
        // from zero.
        if (!recordTimerValid()) {
            m_recordTime = 0;
            m_recordTimer = std::make_unique<UiTimer>(1000, true, [this] { recordTimePlus(); });
            // Counted once at once, then every 1000 ms: the time reads 1 straight away and 2 after
            // the first tick.
            recordTimePlus();
        }
    }
}

// After a success the clock is ended last, so the delegate can still read the recorded time in
// both callbacks. After a failure during a recording it is already reset when they run.
void MediaPlayerModel::onRecordStopped(SdkResult r, const QString& path) {
    QPointer<MediaPlayerModel> self(this);
    // A failed end may come unasked (the disk filled up): the recording is over either way.
    if (r.code != 0 && m_bRecord) endRecordClock();
    if (auto* d = live()) d->mediaPlayerStopRecordResult(this, r.code);
    if (!self) return;
    if (auto* d = live()) d->mediaPlayerStopRecordResultPath(this, r.code, path);
    if (!self) return;
    // The screens stop recordings through the player handle, not through stopRecord: the
    // player's own report ends the clock, whoever asked.
    endRecordClock();
}

// One report is split into three callbacks; if the model dies in one of them, the rest are
// skipped.
void MediaPlayerModel::onPlayInfo(const PlayInfo& info) {
    QPointer<MediaPlayerModel> self(this);
    if (auto* d = live()) d->mediaPlayerTimeInfo(this, info.seconds);
    if (!self) return;
    if (auto* d = live()) d->mediaPlayerInfo(this, info.info, info.text);
    if (!self) return;
    if (auto* d = live()) d->mediaPlayerDevTime(this, info.deviceTime);
}

// Only a successful end marks the model as playing and refreshes the channel's thumbnail file, but
// the delegate is told that buffering is over either way. A model with a negative channel does not
// pass that on.
void MediaPlayerModel::onBufferingEnded(SdkResult r) {
    if (r.code == 0) {
        m_status = StatusPlaying;
        TESK_MediaGetThumbnail(m_player, ThumbnailFile(m_devID, m_channel).toUtf8().constData(), 1);
    }
    if (m_channel >= 0)
        if (auto* d = live()) d->mediaPlayerBuffering(this, false);
}

// Picks the picture mode from the frame's kind. Frames that are too short or not recognised are
// announced as kind 0, mode 0, and leave the drawing settings as they are.
void MediaPlayerModel::onInfoFrame(const InfoFrame& frame) {
    QPointer<MediaPlayerModel> self(this);
    auto announce = [&](int kind, int mode) {
        // centerOffSet runs before the announcement in case 4 and may destroy the model, so the
        // check belongs in here.
        if (!self) return;
        if (auto* d = live()) d->mediaPlayerHardandsoft(this, kind, mode);
    };
    const auto* data = reinterpret_cast<const uint8_t*>(frame.data.constData());
    const int length = int(frame.data.size());
    switch (frame.kind) {
    case 4: {
        // The fields read below end at byte 19, so this length test must stay ahead of them.
        if (length < 32) return announce(0, 0);
        const int lens = data[9];
        const int16_t x = ReadI16(data + 10), y = ReadI16(data + 12), r = ReadI16(data + 14),
                      w = ReadI16(data + 16), h = ReadI16(data + 18);
        // Switched before the delegate is called: afterwards the model may be gone and its members
        // must not be touched.
        yuvMode();
        m_isYuv = true;
        if (auto* d = live()) d->centerOffSet(this, x, y, r, w, h);
        // Lens 1 or 2 is announced as mode 0, any other value as mode 1: a lens byte of 3 gives
        // kind 4, mode 1.
        return announce(4, lens == 1 || lens == 2 ? 0 : 1);
    }
    case 3: {
        // The code is the ninth byte. A shorter frame gives -1, which matches neither code and
        // ends in the 0, 0 announcement.
        const int code = length > 8 ? data[8] : -1;
        if (code == 10) {
            // Back to the player's own drawing: the picture receiver is cleared and drawing to the
            // view turned on.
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
        // Passed on raw and without an announcement. An empty frame gives a null pointer with
        // length 0, so the delegate must check before reading.
        if (auto* d = live()) d->mediaPlayerAnalyzel(this, length, frame.site, length > 0 ? data : nullptr);
        return;
    case 5:
        // A stored "0" for this device keeps the normal picture; any other value, a missing one
        // included unless the store returns "0" for it, switches to YUV.
        if (FisheyeStore::getCorrectdev(m_devID) == QStringLiteral("0")) return announce(0, 0);
        yuvMode();
        return announce(5, 0);
    default:
        return announce(0, 0);
    }
}
