#include "image/ImageSettingViewController.h"
#include <QJsonDocument>
#include <QLabel>
#include <QUtf8StringView>
#include "form/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
const char* const kName = "Camera.Param";

QJsonValue Hex(uint32_t v) { return QString::asprintf("0x%08x", v); }
QJsonValue Num(int32_t v) { return (qint64)v; }
int32_t Int(const QJsonObject& o, const char* key) { return BaseViewController::JsonValueToInt(o.value(QLatin1String(key))); }
uint32_t UInt(const QJsonObject& o, const char* key) { return (uint32_t)Int(o, key); }
} // namespace

ImageSettingViewController::ImageSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("ImageSettingViewController"));
}

ImageSettingViewController::~ImageSettingViewController() = default;

void ImageSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createNavgationbar();
    createView();
    initialData();
}

void ImageSettingViewController::createNavgationbar() {
    createConfigBar({.titleKey = "Configure_Image", .titleHeight = 25, .background = QColor(213, 213, 213), .saveFont = true});
}

void ImageSettingViewController::createView() {
    const double W = Points::fromPx(width());
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("flipRow"));
    row->setGeometry(Points::rect(0, 106, W, 66));
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, Qt::white);
    row->setPalette(pal);
    m_rowLabel = new QLabel(GUI::GUI_TS("Mirror_flip"), row);
    m_rowLabel->setObjectName(QStringLiteral("flipLabel"));
    m_rowLabel->setGeometry(Points::rect(20, 0, 120, 66));
    m_rowLabel->setAlignment(Qt::AlignCenter);
    m_rowLabel->setStyleSheet(QStringLiteral("color: black;"));
    m_switchView = new UISwitch(row);
    m_switchView->setObjectName(QStringLiteral("switchView"));
    const QSize s = m_switchView->sizeHint();
    m_switchView->setGeometry(Points::pt(W - 20) - s.width(), (Points::pt(66) - s.height()) / 2, s.width(), s.height());
    // Only a move by the user counts: the switch set from an answer does not.
    connect(m_switchView, &UISwitch::clicked, this, [this] { m_switchTouched = true; });
    row->show();
}

void ImageSettingViewController::initialData() {
    m_canSaved = false;
    m_isFlip = false;
    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    // An unreachable device sends no answer: the overlay would block Back for ever.
    readConfig(m_devID, QLatin1String(kName), m_channelNum);
}

void ImageSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    if (answer.state == ConfigReadState::Refused) {
        showFailure("Get_cfg_failed");
        return;
    }
    endBusy();
    readAnswer(answer);
}

void ImageSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (!result.ok()) {
        showFailure("Save_Failed");
        return;
    }
    if (name == QLatin1String(kName)) {
        showSaved();
        gotoMenuViewController();
    }
}

void ImageSettingViewController::readAnswer(const ConfigAnswer& answer) {
    if (!answer.ok() || !QUtf8StringView(answer.bytes).isValidUtf8()) return;
    const QJsonObject top = answer.object();
    const QJsonValue nameV = top.value(QLatin1String("Name"));
    if (!nameV.isString() || !nameV.toString().contains(QLatin1String(kName))) return;
    const QJsonValue memberV = top.value(nameV.toString());
    if (!memberV.isObject()) return;
    const QJsonObject o = memberV.toObject();
    SDK_CameraParam& c = m_cameraCfg;
    c.whiteBalance = UInt(o, "WhiteBalance");
    c.dayNightColor = UInt(o, "DayNightColor");
    c.elecLevel = Int(o, "ElecLevel");
    c.apertureMode = UInt(o, "ApertureMode");
    c.BLCMode = UInt(o, "BLCMode");
    if (o.value(QLatin1String("ExposureParam")).isObject()) {
        const QJsonObject e = o.value(QLatin1String("ExposureParam")).toObject();
        c.exposureConfig.level = Int(e, "Level");
        c.exposureConfig.leastTime = UInt(e, "LeastTime");
        c.exposureConfig.mostTime = UInt(e, "MostTime");
    }
    if (o.value(QLatin1String("GainParam")).isObject()) {
        const QJsonObject g = o.value(QLatin1String("GainParam")).toObject();
        c.gainConfig.gain = Int(g, "Gain");
        c.gainConfig.autoGain = Int(g, "AutoGain");
    }
    c.PictureFlip = UInt(o, "PictureFlip");
    c.PictureMirror = UInt(o, "PictureMirror");
    c.RejectFlicker = UInt(o, "RejectFlicker");
    c.EsShutter = UInt(o, "EsShutter");
    c.ircut_mode = Int(o, "IRCUTMode");
    c.dnc_thr = Int(o, "DncThr");
    c.ae_sensitivity = Int(o, "AeSensitivity");
    c.Night_nfLevel = Int(o, "Night_nfLevel");
    c.Ircut_swap = Int(o, "IrcutSwap");
    m_readMember = o;
    m_isFlip = c.PictureFlip != 0 && c.PictureMirror != 0;
    if (m_switchView) m_switchView->setOn(m_isFlip);
    m_switchTouched = false;
    m_canSaved = true;
}

QJsonObject ImageSettingViewController::cameraJson() const {
    const SDK_CameraParam& c = m_cameraCfg;
    QJsonObject o = m_readMember;
    o.insert(QStringLiteral("WhiteBalance"), Hex(c.whiteBalance));
    o.insert(QStringLiteral("DayNightColor"), Hex(c.dayNightColor));
    o.insert(QStringLiteral("ElecLevel"), Num(c.elecLevel));
    o.insert(QStringLiteral("ApertureMode"), Hex(c.apertureMode));
    o.insert(QStringLiteral("BLCMode"), Hex(c.BLCMode));
    QJsonObject e = o.value(QLatin1String("ExposureParam")).toObject();
    e.insert(QStringLiteral("Level"), Num(c.exposureConfig.level));
    e.insert(QStringLiteral("LeastTime"), Hex(c.exposureConfig.leastTime));
    e.insert(QStringLiteral("MostTime"), Hex(c.exposureConfig.mostTime));
    o.insert(QStringLiteral("ExposureParam"), e);
    QJsonObject g = o.value(QLatin1String("GainParam")).toObject();
    g.insert(QStringLiteral("Gain"), Num(c.gainConfig.gain));
    g.insert(QStringLiteral("AutoGain"), Num(c.gainConfig.autoGain));
    o.insert(QStringLiteral("GainParam"), g);
    o.insert(QStringLiteral("PictureFlip"), Hex(c.PictureFlip));
    o.insert(QStringLiteral("PictureMirror"), Hex(c.PictureMirror));
    o.insert(QStringLiteral("RejectFlicker"), Hex(c.RejectFlicker));
    o.insert(QStringLiteral("EsShutter"), Hex(c.EsShutter));
    o.insert(QStringLiteral("IRCUTMode"), Num(c.ircut_mode));
    o.insert(QStringLiteral("DncThr"), Num(c.dnc_thr));
    o.insert(QStringLiteral("AeSensitivity"), Num(c.ae_sensitivity));
    o.insert(QStringLiteral("Night_nfLevel"), Num(c.Night_nfLevel));
    o.insert(QStringLiteral("IrcutSwap"), Num(c.Ircut_swap));
    return o;
}

void ImageSettingViewController::saveChange() {
    if (!m_canSaved) return;
    if (m_switchTouched) {
        const uint32_t v = m_switchView && m_switchView->isOn() ? 1 : 0;
        m_cameraCfg.PictureFlip = v;
        m_cameraCfg.PictureMirror = v;
    }
    const QByteArray text = QJsonDocument(cameraJson()).toJson(QJsonDocument::Indented);
    // The terminating NUL is sent with the text.
    if (!writeConfig(m_devID, QLatin1String(kName), text, m_channelNum)) return;
    showBusy(GUI::GUI_TS("Set_image_cfg"));
}

void ImageSettingViewController::backAction() {
    if (isBusy()) return;
    dismissViewController(true);
}

void ImageSettingViewController::gotoMenuViewController() { dismissViewController(true); }
