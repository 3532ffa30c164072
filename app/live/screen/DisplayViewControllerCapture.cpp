// Snapshot, local recording and image flip of the live view.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include "DisplayViewController.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kRecordRollMs = 60 * 1000;

QString Hex(uint32_t v) { return QString::asprintf("0x%08x", v); }

} // namespace

// ---- snapshot ----

QString DisplayViewController::captureCounterText(int64_t count) {
    QString t = QString::asprintf("%i", (int)count);
    while (t.size() < 6) t += QStringLiteral("1");
    return t;
}

QString DisplayViewController::unusedMediaPath(const QString& base, const QString& ext) {
    // The time-and-counter names repeat (counts 1 and 11; two windows in one second): a
    // taken name gets a suffix rather than overwriting a file.
    QString p = base + ext;
    for (int n = 2; m_takenPaths.contains(p) || QFile::exists(p); n++) p = base + QStringLiteral("_%1").arg(n) + ext;
    m_takenPaths.insert(p);
    return p;
}

void DisplayViewController::btnCaptureClicked(QWidget*) {
    if (getCurrenDisPlayViewStatues()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("capture_failure_pause"), 2000);
        return;
    }
    if (_fsTool && _fsTool->isVisible()) _lastTime = 0;
    _regularNum++;
    const QString dir = ZQPaths::getPhotoPath();
    QDir().mkpath(dir);
    const QString path =
        unusedMediaPath(dir + QStringLiteral("/") + getSystemTimeString() + captureCounterText(_regularNum), QStringLiteral(".jpg"));
    TESK_MediaSnapImage(entryHandle(_nSelectIndex), QFile::encodeName(path).constData(), 0);
}

// ---- recording ----

void DisplayViewController::btnRecordClicked(QWidget*) {
    if (getCurrenDisPlayViewStatues()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 2000);
        return;
    }
    if (_fsTool && _fsTool->isVisible()) _lastTime = 0;
    const int k = _nSelectIndex;
    if (k < 0 || k >= (int)_displayDataArray.size()) return;
    if (_displayDataArray[k].value("IFRecording").toString() != "NO") {
        stopRecordMedia(k);
        return;
    }
    if (_displayArray[k]->Statues() != BaseplayViewController::Playing) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 1000);
        return;
    }
    recordMedia(k);
    if (!_recodeTimer) {
        // Each tick closes the files being written and starts new ones, for the recording
        // windows only (a window merely selected at that moment is left alone).
        _recodeTimer = std::make_unique<UiTimer>(kRecordRollMs, true, [this] {
            bool any = false;
            for (int i = 0; i < (int)_displayDataArray.size(); i++) {
                if (_displayDataArray[i].value("IFRecording").toString() != "YES") continue;
                any = true;
                m_rolledPath[i] = m_recordPath.value(i);
                recordMedia(i);
            }
            if (!any) _recodeTimer.reset();
        });
    }
}

void DisplayViewController::recordMedia(int k) {
    if (k < 0 || k >= (int)_displayArray.size()) return;
    const QString dir = ZQPaths::getVideoPath();
    QDir().mkpath(dir);
    const QString ext = _displayArray[k]->isFeyeYuv() ? QStringLiteral(".fvideo") : QStringLiteral(".mp4");
    const QString path = unusedMediaPath(dir + QStringLiteral("/") + getSystemTimeString(), ext);
    m_recordPath[k] = path;
    TESK_MediaStartRecord(entryHandle(k), QFile::encodeName(path).constData(), 0);
}

// ---- image flip ----

QByteArray DisplayViewController::cameraParamJson(const SDK_CameraParam& p) {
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

bool DisplayViewController::parseCameraParam(const QByteArray& json, SDK_CameraParam* out) {
    if (!out || json.isEmpty()) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    const QString name = root.value(QStringLiteral("Name")).toString();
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
    return true;
}

void DisplayViewController::btnReversalClicked(QWidget*) {
    _lastTime = 0;
    const int k = _nSelectIndex;
    if (k >= 0 && k < (int)_displayArray.size() && _displayArray[k]->isFeyeYuv()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("No_Support_Fish"), 1000);
        return;
    }
    const QByteArray dev = curDevSN.toUtf8();
    const int rec = getWndAttrEx(dev.constData());
    if (rec < 0) return;  // no record of this device: never another device's values
    const SDK_CameraParam* held = getDevCameraParamInfo(dev.constData());
    if (!held) {
        updateDevCameraParamInfo(dev.constData());
        return;
    }
    SDK_CameraParam p = *held;
    p.PictureFlip = p.PictureFlip == 0 ? 1 : 0;
    p.PictureMirror = p.PictureMirror == 0 ? 1 : 0;
    const QByteArray json = cameraParamJson(p);
    m_flipRecord = rec;
    m_flipPending = p;
    TESK_DevSetConfigJson(m_answers->receiver(), dev.constData(), "Camera.Param", json.constData(), (int)json.size() + 1, 0, 15000, 0);
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Set_image_cfg"));
}
