/*
 * Keeps one record per play-list position, up to 32, and fills it from asynchronous player
 * answers. A request method finds the record by device serial, marks it asked and sends the
 * record's index along; the answer handler uses the index that comes back to store the values and
 * mark them known. Picture flip builds on this: it needs camera values already known, sends a
 * changed copy and leaves the record alone until the write is answered. Lookups search only the
 * positions below the set count, so the count and the serials have to be in place before anything
 * is asked.
 */
#include "LiveDeviceRecords.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "shell/BaseViewController.h"
#include "shell/ConfigWrite.h"
#include "shell/MyStringManager.h"
#include "shell/PlayerAdapter.h"
#include "shell/ProgressHUD.h"

namespace {

// The system information block (attribute 4) and where its serial lies.
constexpr int kSysInfoSize = 816;
// With these two values the serial covers bytes 224 to 255 of the block.
constexpr int kSerialAt = 224;
constexpr int kSerialMax = 32;

// Zero-padded to eight digits, so 1 becomes "0x00000001".
QString Hex(uint32_t v) { return QString::asprintf("0x%08x", v); }

} // namespace

// The adapter is borrowed, not owned: requests use its receiver, so it must still exist whenever
// one is sent. The connections name this object as context, so Qt drops them when it is destroyed.
LiveDeviceRecords::LiveDeviceRecords(PlayerAdapter* answers, QObject* parent) : QObject(parent), m_answers(answers) {
    connect(answers, &PlayerAdapter::deviceAttr, this, &LiveDeviceRecords::onDeviceAttr);
    connect(answers, &PlayerAdapter::configRead, this,
            [this](SdkResult r, const QString&, const QByteArray& json, int i) { onCameraParam(r, json, i); });
    connect(answers, &PlayerAdapter::configWritten, this, [this](SdkResult r) { onWritten(r); });
}

// Copies at most 63 bytes into the 64-byte field. The records start zeroed and the last byte is
// never written, so the serial always ends in a null, which the later string conversion relies on.
void LiveDeviceRecords::setDevice(int i, const QByteArray& devSn, int channel) {
    if (i < 0 || i >= kMaxChannels) return;
    std::strncpy(m_records[i].szDevSN, devSn.constData(), sizeof(m_records[i].szDevSN) - 1);
    m_records[i].nChnIndex = channel;
}

void LiveDeviceRecords::onDeviceAttr(SdkResult r, const DeviceAttr& a) {
    if (a.attr != 4 || !r.ok()) return;
    const int i = a.seq;
    // Demands at least one byte of the serial field, which keeps the length computed below
    // positive. A block of 224 bytes is dropped whole; one of 240 leaves 16 bytes to search for
    // the serial.
    if (i < 0 || i >= kMaxChannels || a.block.size() < kSerialAt + 1) return;
    const char* block = a.block.constData();
    const int len = qMin(int(a.block.size()), kSysInfoSize);
    // The serial may fill its field without an end: read at most its 32 bytes.
    const size_t snLen = strnlen(block + kSerialAt, (size_t)qMin(kSerialMax, len - kSerialAt));
    // The pair is kept only for the device this screen asked and that answered after a
    // logged-in request (a good answer needs the login).
    if (snLen > 0 && !a.devId.isEmpty() && a.devId == QString::fromUtf8(m_records[i].szDevSN))
        MyStringManager::updateDevIP_DevSN(a.devId, QString::fromUtf8(block + kSerialAt, (int)snLen));
    // The software text is taken from the start of the same block, up to its first null byte.
    setDevSoftInfo(i, block, len, a.state);
}

// The progress display is closed before any check, so a failed answer or one with a bad index does
// not leave it standing.
void LiveDeviceRecords::onCameraParam(SdkResult r, const QByteArray& json, int i) {
    ProgressHUD::instance().dismiss();
    if (i < 0 || i >= kMaxChannels) return;
    SDK_CameraParam p{};
    QJsonObject member;
    // An answer that cannot be read leaves nothing asked: the next press asks again.
    if (r.ok() && parseCameraParam(json, &p, &member)) {
        setDevCameraParamInfo(i, &p);
        // Kept beside the parsed values because flip() builds its write on this object, not on the
        // parsed fields alone.
        m_cameraHeld[i] = member;
    } else {
        m_records[i].nCameraParamState = 0;
    }
}

// Completes the write begun by flip(). Parsed values and raw object are replaced together so that
// the next flip starts from a matching pair. After a failure both stay as they were, and another
// press computes the same turn again.
void LiveDeviceRecords::onWritten(SdkResult r) {
    ProgressHUD::instance().dismiss();
    // The local copy follows the device only once the device took the new values.
    if (m_flipRecord >= 0 && m_flipRecord < kMaxChannels && r.ok() && m_records[m_flipRecord].nCameraParamState == 2) {
        m_records[m_flipRecord].cameraCfg = m_flipPending;
        m_cameraHeld[m_flipRecord] = m_flipSent;
    }
    m_flipRecord = -1;
}

LiveDeviceRecords::Flip LiveDeviceRecords::flip(const QByteArray& dev) {
    const int rec = getWndAttrEx(dev.constData());
    if (rec < 0) return Flip::NoRecord;  // no record of this device: never another device's values
    // Null both when nothing was asked and while an answer is pending. In the second case the
    // update call below sends nothing, so repeated presses return Asked without piling up
    // requests.
    const SDK_CameraParam* held = getDevCameraParamInfo(dev.constData());
    if (!held) {
        updateDevCameraParamInfo(dev.constData());
        return Flip::Asked;
    }
    // Works on a copy, since the pointer leads into the live record, which must not change before
    // the device agrees.
    SDK_CameraParam p = *held;
    // Each value is toggled on its own: flip 1 with mirror 0 becomes flip 0 with mirror 1. Any
    // non-zero value counts as on and turns to 0.
    p.PictureFlip = p.PictureFlip == 0 ? 1 : 0;
    p.PictureMirror = p.PictureMirror == 0 ? 1 : 0;
    // The values are kept as fields; what goes to the device is its own record with the two
    // turned (a member it never sent would go as 0 over its setting).
    const configwrite::Write w = configwrite::over(m_cameraHeld[rec], QStringLiteral("Camera.Param"), cameraParamJson(p));
    if (w.kind != configwrite::Write::Send) return Flip::Unchanged;
    // Noted before the request goes out, so that onWritten() finds the record and its pending
    // values.
    m_flipRecord = rec;
    m_flipPending = p;
    m_flipSent = w.record.toObject();
    // The length includes the terminating null that QByteArray keeps after its data.
    TESK_DevSetConfigJson(m_answers->receiver(), dev.constData(), "Camera.Param", w.text.constData(), (int)w.text.size() + 1,
                          0, 15000, 0);
    return Flip::Sent;
}

int LiveDeviceRecords::getWndAttrEx(const char* devId) const {
    // An unknown device has no record: answering record 0 would lend it another device's.
    if (!devId || !*devId) return -1;
    // Only the serial is compared, not the channel: when several positions hold channels of one
    // device, the first position's record serves them all.
    for (int i = 0; i < kMaxChannels && i < m_count; i++)
        if (std::strncmp(m_records[i].szDevSN, devId, sizeof(m_records[i].szDevSN)) == 0) return i;
    return -1;
}

void LiveDeviceRecords::updateDevSoftInfo(const char* devId) {
    const int i = getWndAttrEx(devId);
    // Only the unasked state passes, so repeated calls cost one request.
    if (i < 0 || m_records[i].nSofteWareState != 0) return;
    m_records[i].nSofteWareState = 1;
    TESK_DevGetAttr(m_answers->receiver(), devId, 4, kSysInfoSize, -1, 1000, i);
}

QByteArray LiveDeviceRecords::getDevSoftInfo(const char* devId) const {
    const int i = getWndAttrEx(devId);
    if (i < 0) return QByteArray();
    const SWndAttr& a = m_records[i];
    // The text may fill all 128 bytes with no null after it, hence the bounded length.
    return QByteArray(a.szSofteWare, (int)strnlen(a.szSofteWare, sizeof(a.szSofteWare)));
}

int LiveDeviceRecords::getDevNetState(const char* devId) const {
    const int i = getWndAttrEx(devId);
    return i < 0 ? 0 : m_records[i].nNetState;
}

// Marks the record known even when the text is null or empty; the old text is cleared first, so a
// shorter version leaves no tail of a longer one.
void LiveDeviceRecords::setDevSoftInfo(int i, const char* text, int len, int state) {
    if (i < 0 || i >= kMaxChannels) return;
    SWndAttr& a = m_records[i];
    a.nSofteWareState = 2;
    std::memset(a.szSofteWare, 0, sizeof(a.szSofteWare));
    if (text && len > 0) {
        const size_t n = strnlen(text, (size_t)qMin<int>(len, sizeof(a.szSofteWare)));
        std::memcpy(a.szSofteWare, text, n);
    }
    a.nNetState = state;
}

void LiveDeviceRecords::updateDevCameraParamInfo(const char* devId) {
    const int i = getWndAttrEx(devId);
    if (i < 0 || m_records[i].nCameraParamState != 0) return;
    m_records[i].nCameraParamState = 1;
    TESK_DevGetConfigJson(m_answers->receiver(), devId, "Camera.Param", 0, 0, 15000, i);
}

const SDK_CameraParam* LiveDeviceRecords::getDevCameraParamInfo(const char* devId) const {
    const int i = getWndAttrEx(devId);
    if (i < 0) return nullptr;
    const SWndAttr& a = m_records[i];
    // The pointer refers to the record itself, so later answers change what it shows; copy the
    // values to keep them.
    return a.nCameraParamState == 2 ? &a.cameraCfg : nullptr;
}

// A null pointer marks the values unknown again, which lets the next update ask anew.
void LiveDeviceRecords::setDevCameraParamInfo(int i, const SDK_CameraParam* p) {
    if (i < 0 || i >= kMaxChannels) return;
    if (p) {
        m_records[i].nCameraParamState = 2;
        std::memcpy(&m_records[i].cameraCfg, p, sizeof(SDK_CameraParam));
    } else {
        m_records[i].nCameraParamState = 0;
    }
}

QByteArray LiveDeviceRecords::cameraParamJson(const SDK_CameraParam& p) {
    QJsonObject exposure{{"Level", p.exposureConfig.level},
                         {"LeastTime", Hex(p.exposureConfig.leastTime)},
                         {"MostTime", Hex(p.exposureConfig.mostTime)}};
    QJsonObject gain{{"Gain", p.gainConfig.gain}, {"AutoGain", p.gainConfig.autoGain}};
    QJsonObject o{{"WhiteBalance", Hex(p.whiteBalance)},
                  {"DayNightColor", Hex(p.dayNightColor)},
                  {"ElecLevel", p.elecLevel},
                  {"ApertureMode", Hex(p.apertureMode)},
                  {"BLCMode", Hex(p.BLCMode)},
                  {"ExposureParam", exposure},
                  {"GainParam", gain},
                  {"PictureFlip", Hex(p.PictureFlip)},
                  {"PictureMirror", Hex(p.PictureMirror)},
                  {"RejectFlicker", Hex(p.RejectFlicker)},
                  {"EsShutter", Hex(p.EsShutter)},
                  {"IRCUTMode", p.ircut_mode},
                  {"DncThr", p.dnc_thr},
                  {"AeSensitivity", p.ae_sensitivity},
                  {"Night_nfLevel", p.Night_nfLevel},
                  {"IrcutSwap", p.Ircut_swap}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Fills the outputs only on success, so a caller's values survive a rejected answer.
bool LiveDeviceRecords::parseCameraParam(const QByteArray& json, SDK_CameraParam* out, QJsonObject* member) {
    if (!out || json.isEmpty()) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    const QString name = root.value(QStringLiteral("Name")).toString();
    // The name may carry more than the bare key, for example a channel suffix; the full name is
    // then the key looked up in the root.
    if (!name.contains(QStringLiteral("Camera.Param"))) return false;
    const QJsonValue v = root.value(name);
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    auto I = [](const QJsonValue& x) { return BaseViewController::JsonValueToInt(x); };
    SDK_CameraParam p{};
    p.whiteBalance = (uint32_t)I(o.value("WhiteBalance"));
    p.dayNightColor = (uint32_t)I(o.value("DayNightColor"));
    p.elecLevel = I(o.value("ElecLevel"));
    p.apertureMode = (uint32_t)I(o.value("ApertureMode"));
    p.BLCMode = (uint32_t)I(o.value("BLCMode"));
    // Without this group, or if it is not an object, its fields stay 0 and the answer is still
    // accepted.
    if (o.value("ExposureParam").isObject()) {
        const QJsonObject e = o.value("ExposureParam").toObject();
        p.exposureConfig.level = I(e.value("Level"));
        p.exposureConfig.leastTime = (uint32_t)I(e.value("LeastTime"));
        p.exposureConfig.mostTime = (uint32_t)I(e.value("MostTime"));
    }
    if (o.value("GainParam").isObject()) {
        const QJsonObject g = o.value("GainParam").toObject();
        p.gainConfig.gain = I(g.value("Gain"));
        p.gainConfig.autoGain = I(g.value("AutoGain"));
    }
    p.PictureFlip = (uint32_t)I(o.value("PictureFlip"));
    p.PictureMirror = (uint32_t)I(o.value("PictureMirror"));
    p.RejectFlicker = (uint32_t)I(o.value("RejectFlicker"));
    p.EsShutter = (uint32_t)I(o.value("EsShutter"));
    p.ircut_mode = I(o.value("IRCUTMode"));
    p.dnc_thr = I(o.value("DncThr"));
    p.ae_sensitivity = I(o.value("AeSensitivity"));
    p.Night_nfLevel = I(o.value("Night_nfLevel"));
    p.Ircut_swap = I(o.value("IrcutSwap"));
    *out = p;
    if (member) *member = o;
    return true;
}
