/*
 * Reads one channel's camera settings, offers a single switch for flip and mirror, and writes the
 * settings back. Loading builds the form and requests the configuration; readAnswer then fills
 * m_cameraCfg through the field table and keeps the raw member beside it. Save puts the record
 * back over that member, and a successful write closes the page. m_canSaved blocks saving until an
 * answer has been read, and m_switchTouched records whether the switch may change the record.
 */
#include "image/ImageSettingViewController.h"
#include <QJsonDocument>
#include <QLabel>
#include <cstddef>
#include "binding/JsonFields.h"
#include "form/FormPage.h"
#include "form/FormRow.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
const char* const kName = "Camera.Param";

// "Camera.Param" as this page keeps it (the day noise level is not the page's).
constexpr JsonField kCameraFieldList[] = {
    {nullptr, "WhiteBalance", JsonField::Hex, offsetof(SDK_CameraParam, whiteBalance)},
    {nullptr, "DayNightColor", JsonField::Hex, offsetof(SDK_CameraParam, dayNightColor)},
    {nullptr, "ElecLevel", JsonField::Int, offsetof(SDK_CameraParam, elecLevel)},
    {nullptr, "ApertureMode", JsonField::Hex, offsetof(SDK_CameraParam, apertureMode)},
    {nullptr, "BLCMode", JsonField::Hex, offsetof(SDK_CameraParam, BLCMode)},
    {"ExposureParam", "Level", JsonField::Int, offsetof(SDK_CameraParam, exposureConfig.level)},
    {"ExposureParam", "LeastTime", JsonField::Hex, offsetof(SDK_CameraParam, exposureConfig.leastTime)},
    {"ExposureParam", "MostTime", JsonField::Hex, offsetof(SDK_CameraParam, exposureConfig.mostTime)},
    {"GainParam", "Gain", JsonField::Int, offsetof(SDK_CameraParam, gainConfig.gain)},
    {"GainParam", "AutoGain", JsonField::Int, offsetof(SDK_CameraParam, gainConfig.autoGain)},
    {nullptr, "PictureFlip", JsonField::Hex, offsetof(SDK_CameraParam, PictureFlip)},
    {nullptr, "PictureMirror", JsonField::Hex, offsetof(SDK_CameraParam, PictureMirror)},
    {nullptr, "RejectFlicker", JsonField::Hex, offsetof(SDK_CameraParam, RejectFlicker)},
    {nullptr, "EsShutter", JsonField::Hex, offsetof(SDK_CameraParam, EsShutter)},
    {nullptr, "IRCUTMode", JsonField::Int, offsetof(SDK_CameraParam, ircut_mode)},
    {nullptr, "DncThr", JsonField::Int, offsetof(SDK_CameraParam, dnc_thr)},
    {nullptr, "AeSensitivity", JsonField::Int, offsetof(SDK_CameraParam, ae_sensitivity)},
    {nullptr, "Night_nfLevel", JsonField::Int, offsetof(SDK_CameraParam, Night_nfLevel)},
    {nullptr, "IrcutSwap", JsonField::Int, offsetof(SDK_CameraParam, Ircut_swap)},
};
// The same table serves readAnswer and cameraJson, so adding or dropping an entry changes what is
// loaded and what is saved together.
constexpr JsonFields kCameraFields{kCameraFieldList};
} // namespace

ImageSettingViewController::ImageSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("ImageSettingViewController"));
}

ImageSettingViewController::~ImageSettingViewController() = default;

void ImageSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createConfigBar({.titleKey = "Configure_Image", .titleHeight = 25,
                     .background = QColor(213, 213, 213),
                     .onSave = [this] { saveChange(); }, .onBack = [this] { backAction(); }});
    // The view comes before the request so that the switch exists when the answer arrives;
    // readAnswer skips a missing switch without reporting it.
    createView();
    initialData();
}

void ImageSettingViewController::createView() {
    auto* page = new FormPage(this, QColor(213, 213, 213));
    page->setObjectName(QStringLiteral("imageForm"));
    page->addSpacing(40);
    FormRow* row = page->addRow(FormLabel::text(GUI::GUI_TS("Mirror_flip")), 66);
    row->setObjectName(QStringLiteral("flipRow"));
    m_rowLabel = row->titleLabel();
    m_rowLabel->setObjectName(QStringLiteral("flipLabel"));
    m_rowLabel->setWordWrap(true);
    m_switchView = new UISwitch();
    m_switchView->setObjectName(QStringLiteral("switchView"));
    row->addControl(m_switchView);
    // Only a move by the user counts: the switch set from an answer does not.
    connect(m_switchView, &UISwitch::clicked, this, [this] { m_switchTouched = true; });
    setBody(page);
}

void ImageSettingViewController::initialData() {
    // Until the new answer is read, Save does nothing, even if an earlier answer had allowed it.
    m_canSaved = false;
    m_isFlip = false;
    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    // An unreachable device sends no answer: the overlay would block Back for ever.
    readConfig(m_devID, QLatin1String(kName), m_channelNum);
}

void ImageSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    // m_canSaved is left alone here, so after initialData it stays false and a refused read cannot
    // be followed by a save.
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
    // Only the write of the camera configuration closes the page; success under another name is
    // ignored.
    if (name == QLatin1String(kName)) {
        showSaved();
        gotoMenuViewController();
    }
}

void ImageSettingViewController::readAnswer(const ConfigAnswer& answer) {
    const std::optional<QJsonObject> member = answer.ok() ? answer.member() : std::nullopt;
    if (!member) {
        // Nothing of the camera's values came: the switch shows none of them.
        markNotRead(QLatin1String(kName));
        return;
    }
    // Kept as the base for saving: cameraJson writes the record's fields over this object.
    m_readMember = *member;
    kCameraFields.read(m_readMember, m_cameraCfg);
    // The switch is on only when both values are non-zero. A device with flip 1 and mirror 0 shows
    // it off, and saving without a tap leaves flip at 1. m_isFlip keeps the state from the answer
    // and does not follow later taps.
    m_isFlip = m_cameraCfg.PictureFlip != 0 && m_cameraCfg.PictureMirror != 0;
    if (m_switchView) m_switchView->setOn(m_isFlip);
    // The answer has just replaced the record and the switch position, so an earlier tap no longer
    // counts.
    m_switchTouched = false;
    m_canSaved = true;
}

QJsonObject ImageSettingViewController::cameraJson() const { return kCameraFields.write(m_cameraCfg, m_readMember); }

void ImageSettingViewController::saveChange() {
    if (!m_canSaved) return;
    // A tapped switch sets both values alike, to 1 or 0, even if they differed before.
    if (m_switchTouched) {
        const uint32_t v = m_switchView && m_switchView->isOn() ? 1 : 0;
        m_cameraCfg.PictureFlip = v;
        m_cameraCfg.PictureMirror = v;
    }
    const QByteArray text = QJsonDocument(cameraJson()).toJson(QJsonDocument::Indented);
    // The terminating NUL is sent with the text.
    if (!writeConfig(m_devID, QLatin1String(kName), text, m_channelNum)) return;
    // Shown only after writeConfig has returned true; shown earlier, a write that did not start
    // would leave backAction blocked by isBusy().
    showBusy(GUI::GUI_TS("Set_image_cfg"));
}

void ImageSettingViewController::backAction() {
    // Leaving is refused while a read or write still shows its overlay.
    if (isBusy()) return;
    dismissViewController(true);
}

// Closes the page after a successful save, without the busy test that backAction makes.
void ImageSettingViewController::gotoMenuViewController() { dismissViewController(true); }
