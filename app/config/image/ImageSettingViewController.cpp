#include "image/ImageSettingViewController.h"
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QUtf8StringView>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "form/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
constexpr int kMsgGetConfigJson = 5128;
constexpr int kMsgSetConfigJson = 5129;
const char* const kName = "Camera.Param";

QJsonValue Hex(uint32_t v) { return QString::asprintf("0x%08x", v); }
QJsonValue Num(int32_t v) { return (qint64)v; }
int32_t Int(const QJsonObject& o, const char* key) { return BaseViewController::JsonValueToInt(o.value(QLatin1String(key))); }
uint32_t UInt(const QJsonObject& o, const char* key) { return (uint32_t)Int(o, key); }
} // namespace

ImageSettingViewController::ImageSettingViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("ImageSettingViewController"));
}

ImageSettingViewController::~ImageSettingViewController() = default;

void ImageSettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    createNavgationbar();
    createView();
    initialData();
}

void ImageSettingViewController::createNavgationbar() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(213, 213, 213));
    setPalette(pal);
    m_bar = MyNavigationBar::makeCompactBar(this, "Configure_Image", 200, 25, [this] { backAction(); });
    QFont tf = m_bar->titleLabel()->font();
    tf.setBold(true);
    m_bar->titleLabel()->setFont(tf);
    const double W = Points::fromPx(width());
    auto* save = new QPushButton(GUI::GUI_TS("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(Points::rect(W - 60, 10, 50, 30));
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
    QFont f(QStringLiteral("Geeza Pro"));
    f.setPixelSize(Points::pt(18));
    save->setFont(f);
    connect(save, &QPushButton::clicked, this, [this] { saveChange(); });
    m_bar->setBtnRight(save);
    m_bar->showMyNavBar();
    m_saveBtn = save;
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
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Loading_Cfg2"));
    // An unreachable device sends no answer: the overlay would block Back for ever.
    if (TESK_DevGetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), kName, 0, m_channelNum, kTimeoutMs, 0) < 0)
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
}

void ImageSettingViewController::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    if (msg->id == kMsgGetConfigJson) {
        if (msg->param1 < 0) {
            ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
            return;
        }
        ProgressHUD::instance().dismiss();
        readAnswer(msg);
    } else if (msg->id == kMsgSetConfigJson) {
        if (msg->param1 < 0) {
            ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
            return;
        }
        if (QString::fromUtf8(msg->str ? msg->str : "") == QLatin1String(kName)) {
            ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
            gotoMenuViewController();
        }
    }
}

void ImageSettingViewController::readAnswer(MsgContent* msg) {
    if (!msg->pData) return;
    const QByteArray bytes(static_cast<const char*>(msg->pData), (qsizetype)std::strlen(static_cast<const char*>(msg->pData)));
    if (!QUtf8StringView(bytes).isValidUtf8()) return;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject top = doc.object();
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
    if (TESK_DevSetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), kName, text.constData(),
                              (int)text.size() + 1, m_channelNum, kTimeoutMs, 0) < 0) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        return;
    }
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Set_image_cfg"));
}

void ImageSettingViewController::backAction() {
    if (ProgressHUD::instance().isShown()) return;
    dismissViewController(true);
}

void ImageSettingViewController::gotoMenuViewController() { dismissViewController(true); }
