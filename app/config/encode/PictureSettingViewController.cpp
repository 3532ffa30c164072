/*
 * Shows and edits the main and extra stream formats of one channel of a device. Loading takes two
 * reads in order: the encoding list fills the record and the rows, and then the encoder's
 * capability supplies the limits that decide what each choice list offers. While the user edits,
 * the labels are the working state: the text is what gets saved, and the view tag beside it holds
 * the number the limits are computed with. Saving copies the controls into the record, lays the
 * record over the JSON entry as it was read, and sends that one entry.
 */
#include "encode/PictureSettingViewController.h"
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QEvent>
#include <cstddef>
#include <cstring>
#include "encode/EncodeFormats.h"
#include "form/FormPage.h"
#include "form/FormRow.h"
#include "form/FormValues.h"
#include "form/ConfigMode.h"
#include "binding/JsonFields.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"

namespace {
// A write result that counts as success here: the settings are accepted, and the user is told to
// wait for a reboot.
constexpr int kWaitReboot = -11401;
const char* const kEncode = "Simplify.Encode";
const char* const kCapability = "EncodeCapability";
constexpr double kRowHeight = 40;
constexpr double kListRowHeight = 35;

// A stream's numbers and switches; its three names are list positions, read and written below.
constexpr JsonField kFormatFieldList[] = {
    {nullptr, "AudioEnable", JsonField::Bool, offsetof(SDK_MEDIA_FORMAT, bAudioEnable)},
    {nullptr, "VideoEnable", JsonField::Bool, offsetof(SDK_MEDIA_FORMAT, bVideoEnable)},
    {"Video", "BitRate", JsonField::Int, offsetof(SDK_MEDIA_FORMAT, vfFormat.nBitRate)},
    {"Video", "FPS", JsonField::Int, offsetof(SDK_MEDIA_FORMAT, vfFormat.nFPS)},
    {"Video", "GOP", JsonField::Int, offsetof(SDK_MEDIA_FORMAT, vfFormat.iGOP)},
    {"Video", "Quality", JsonField::Int, offsetof(SDK_MEDIA_FORMAT, vfFormat.iQuality)},
};
// One table serves reading and writing, so a field added to the list above is handled in both
// directions.
constexpr JsonFields kFormatFields{kFormatFieldList};

// A missing or unknown name gives -1: "1080P" becomes 14, while a word outside the list becomes -1
// and WriteFormat then leaves the device's text alone.
void FillFormat(SDK_MEDIA_FORMAT& f, const QJsonObject& o) {
    kFormatFields.read(o, f);
    const QJsonObject v = o.value(QLatin1String("Video")).toObject();
    f.vfFormat.iBitRateControl = EncodeFormats::IndexIn(EncodeFormats::BitRateControlNames(), v.value(QLatin1String("BitRateControl")).toString());
    f.vfFormat.iCompression = EncodeFormats::IndexIn(EncodeFormats::CompressionNames(), v.value(QLatin1String("Compression")).toString());
    f.vfFormat.iResolution = EncodeFormats::IndexIn(EncodeFormats::ResolutionNames(), v.value(QLatin1String("Resolution")).toString());
}

// The stream's object as read, with this page's fields written over it. A name the lists do
// not hold (-1) keeps the device's own text.
QJsonObject WriteFormat(const QJsonObject& read, const SDK_MEDIA_FORMAT& f) {
    // Starts from the object as read, so keys this page does not know go back to the device
    // unchanged.
    QJsonObject o = kFormatFields.write(f, read);
    // Taken from o and not from read, because the numbers just written sit in this nested object
    // and would be lost otherwise.
    QJsonObject v = o.value(QLatin1String("Video")).toObject();
    auto name = [&v](const char* key, const QStringList& list, int index) {
        if (index >= 0 && index < list.size()) v.insert(QLatin1String(key), list.at(index));
    };
    name("BitRateControl", EncodeFormats::BitRateControlNames(), f.vfFormat.iBitRateControl);
    name("Compression", EncodeFormats::CompressionNames(), f.vfFormat.iCompression);
    name("Resolution", EncodeFormats::ResolutionNames(), f.vfFormat.iResolution);
    // v is a copy; without putting it back, the three names would never reach the result.
    o.insert(QStringLiteral("Video"), v);
    return o;
}
} // namespace

PictureSettingViewController::PictureSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("PictureSettingViewController"));
    std::memset(&m_cfg, 0, sizeof m_cfg);
    std::memset(&m_encodeCfg, 0, sizeof m_encodeCfg);
}

PictureSettingViewController::~PictureSettingViewController() = default;

QString PictureSettingViewController::GetResolutionByNO(int index) { return EncodeFormats::GetResolutionByNO(index); }

// Returns a reference in every case: a channel outside 0 to 31 gets a shared all-zero entry
// instead of an index past the array.
const SDK_CONFIG_ENCODE_SIMPLIIFY& PictureSettingViewController::channelCfg() const {
    static const SDK_CONFIG_ENCODE_SIMPLIIFY none{};
    return m_channelNum >= 0 && m_channelNum < 32 ? m_cfg.vEncodeConfigAll[m_channelNum] : none;
}

void PictureSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    m_canSetting = true;
    for (const QString& k : EncodeFormats::QualityKeys()) m_qualityArray << GUI::GUI_TS(k.toUtf8().constData());
    createConfigBar({.titleKey = "Configure_Encoding", .titleHeight = 25,
                     .background = QColor(213, 213, 213), .boldTitle = false,
                     .onSave = [this] { btnSaveClicked(); }, .onBack = [this] { btnBackClicked(); }});
    // The rows must exist before the read is sent, because the answer is written straight into
    // their labels and switches.
    createView();
    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    // An unreachable device sends no answer: the overlay would block Back for ever.
    // The device-wide list, one entry per channel (the SDK refuses one short of the channels).
    if (!readConfig(m_devID, QLatin1String(kEncode), -1)) m_canSetting = false;
}

void PictureSettingViewController::createView() {
    m_page = new FormPage(this, QColor(213, 213, 213));
    m_page->setObjectName(QStringLiteral("encodeScroll"));
    // White rows inset on the grey page, two points apart.
    m_page->setInset(10);
    // A tap outside the rows hides the choice list.
    m_page->content()->installEventFilter(this);
    // Each row takes 38 points plus a gap of 2, which together make the row height of 40.
    auto row = [&](const char* key) {
        FormRow* r = m_page->addRow(FormLabel::text(GUI::GUI_TS(key)), kRowHeight - 2);
        m_page->addSpacing(2);
        return r;
    };
    // Builds a row that opens a choice list. The tag names the button, lets rowButton() find it
    // and tells btnClicked() which list to fill. The label's own tag is something else: it carries
    // the shown value as a number.
    auto value = [&](FormRow* r, int tag, const char* name) {
        QLabel* v = r->addValue(QLatin1String(name));
        SetViewTag(v, 0);
        QPushButton* b = r->tapArea();
        b->setObjectName(QStringLiteral("row%1").arg(tag));
        SetViewTag(b, tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { btnClicked(tag); });
        m_rowButtons << b;
        return v;
    };
    auto sw = [&](FormRow* r, const char* name) {
        auto* s = new UISwitch();
        s->setObjectName(QLatin1String(name));
        r->addControl(s);
        return s;
    };
    m_page->addSpacing(10);
    m_page->addHeading(GUI::GUI_TS("Main_stream"), QStringLiteral("Main_stream"));
    m_mainRes = value(row("Resolution:"), kMainRes, "mainResolution");
    m_mainFps = value(row("Frame_Rate2"), kMainFps, "mainFrameRate");
    m_mainQuality = value(row("Definition2"), kMainQuality, "mainQuality");
    m_voice = sw(row("Voice"), "voice_Switch");
    m_page->addSpacing(10);
    m_page->addHeading(GUI::GUI_TS("Sub_stream"), QStringLiteral("Sub_stream"));
    m_subRes = value(row("Resolution:"), kSubRes, "subResolution");
    m_subFps = value(row("Frame_Rate2"), kSubFps, "subFrameRate");
    m_subQuality = value(row("Definition2"), kSubQuality, "subQuality");
    m_subVoice = sw(row("Voice"), "subVoice_Switch");
    m_enVideo = sw(row("Video2"), "enVideo");
    // The label's tag is the extra rate used in the budget sums. It starts at the top rate until a
    // record sets the device's own; with 0, an extra stream would cost nothing and any offered
    // resolution would fit a budget that is not overdrawn.
    SetViewTag(m_subFps, 25);
    connect(m_enVideo, &UISwitch::clicked, this, [this] { videoValueChanged(); });
    setBody(m_page);

    // A child of the screen and not of the page, so it floats above the rows and does not scroll
    // with them. One list serves all six choice rows and is refilled at each tap.
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("choiceList"));
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:black;color:white;}"));
    m_list->resize(Points::pt(180), Points::pt(245));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->hide();
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { pickListRow(m_list->row(it)); });
}

// Only listens: the event always goes on to the base class, so hiding the list takes nothing from
// the page.
bool PictureSettingViewController::eventFilter(QObject* o, QEvent* e) {
    if (m_page && o == m_page->content() && e->type() == QEvent::MouseButtonRelease) cleanBtnClicked();
    return ConfigScreen::eventFilter(o, e);
}

QLabel* PictureSettingViewController::valueLabel(int tag) const {
    switch (tag) {
    case kMainRes: return m_mainRes;
    case kMainFps: return m_mainFps;
    case kMainQuality: return m_mainQuality;
    case kSubRes: return m_subRes;
    case kSubFps: return m_subFps;
    case kSubQuality: return m_subQuality;
    default: return nullptr;
    }
}

QPushButton* PictureSettingViewController::rowButton(int tag) const {
    for (QPushButton* b : m_rowButtons)
        if (ViewTag(b) == tag) return b;
    return nullptr;
}

// Text and tag have to change together. UpdateParam(false) reads the text back, while btnClicked()
// and CheckSubResRate() calculate with the tag. Position 12, for instance, shows "960P" and keeps
// 12 as its tag.
void PictureSettingViewController::SetLableRes(QLabel* l, int index) {
    if (!l) return;
    FormValues::setValue(l, QString(), GetResolutionByNO(index));
    SetViewTag(l, index);
}

void PictureSettingViewController::SetLableRate(QLabel* l, int value) {
    if (!l) return;
    FormValues::setValue(l, QString(), QString::number(value));
    SetViewTag(l, value);
}

void PictureSettingViewController::SetLableQuality(QLabel* l, int q) {
    if (!l) return;
    // A quality outside the list shows as an empty text. On saving, that text is not found in the
    // list, and the device's number stays.
    FormValues::setValue(l, QString(), q >= 0 && q < m_qualityArray.size() ? m_qualityArray.at(q) : QString());
    SetViewTag(l, q);
}

uint32_t PictureSettingViewController::GetMainResMark() const { return EncodeFormats::MainResMask(m_encodeCfg, m_channelNum); }
uint32_t PictureSettingViewController::GetSubResMark(int R) const { return EncodeFormats::SubResMask(m_encodeCfg, m_channelNum, R); }

// Handles the answers of both reads. A result code below 1 is a failure: it blocks editing and
// names the part that is missing.
void PictureSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    if (answer.result.code < 1) {
        m_canSetting = false;
        markNotRead(answer.name);
        showFailure("Get_cfg_failed");
        return;
    }
    // The loading words stay until every read is in: the capability, read after the encoding,
    // decides what the rows offer.
    if (!readAnswer(answer)) endBusy();
    // Editing comes back once every read has brought its values (after "Read again").
    m_canSetting = !valuesNotRead();
}

// Codes 0 and 1 and the reboot code are successes, but only 0 leaves the page; the other two show
// their words for two seconds and stay. Any other code shows the error and fills the controls from
// the record again, which by then holds the edited values.
void PictureSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    // Done before the name is looked at, so that the saving words come down whichever write has
    // ended.
    endBusy();
    if (name != QLatin1String(kEncode)) return;
    if (result.code == 0) {
        showSaved();
        gotoMenuViewController();
    } else if (result.code == 1) {
        showBusy(GUI::GUI_TS("Save_Success"));
        dismissLater(2000);
    } else if (result.code == kWaitReboot) {
        showBusy(GUI::GUI_TS("Configure_success_wait_reboot"));
        dismissLater(2000);
    } else {
        showFailureText(GUI::GetErrorStr(result.code));
        UpdateParam(true);
    }
}

void PictureSettingViewController::dismissLater(int ms) {
    RunAfter(ms, this, [] { endBusy(); });
}

// Returns true when the encoding has arrived and the capability read was attempted after it, which
// tells onConfigRead() to leave the loading words up. Everything else returns false, including the
// capability answer that ends the loading.
bool PictureSettingViewController::readAnswer(const ConfigAnswer& answer) {
    if (!answer.ok()) {
        markNotRead(answer.name);
        return false;
    }
    const QJsonObject top = answer.object();
    const QString name = top.value(QLatin1String("Name")).toString();
    if (name == QLatin1String(kEncode)) {
        const QJsonArray list = top.value(name).toArray();
        // Two limits apply: the record has room for 32 channels, and the device may have sent
        // fewer. Channel 4 of a list of 4 is refused here.
        if (m_channelNum < 0 || m_channelNum >= 32 || m_channelNum >= list.size()) {
            markNotRead(answer.name);
            return false;
        }
        const QJsonObject entry = list.at(m_channelNum).toObject();
        // The whole record is cleared but only this channel is filled, so the other channels'
        // entries are zero and say nothing about the device.
        std::memset(&m_cfg, 0, sizeof m_cfg);
        SDK_CONFIG_ENCODE_SIMPLIIFY& c = m_cfg.vEncodeConfigAll[m_channelNum];
        FillFormat(c.dstMainFmt, entry.value(QLatin1String("MainFormat")).toObject());
        FillFormat(c.dstExtraFmt, entry.value(QLatin1String("ExtraFormat")).toObject());
        // Kept as the base for saving: channelJson() writes the edited fields over this entry.
        m_readEntry = entry;
        UpdateParam(true);
        // Either it went out (the loading words stay) or it said why not.
        if (!readConfig(m_devID, QLatin1String(kCapability), -1)) m_canSetting = false;
        return true;
    } else if (name == QLatin1String(kCapability)) {
        // The converter is shared by the whole process, so the page keeps its own copy of the
        // record and does not depend on what the instance is given later.
        EncodeCapabilityData* d = EncodeCapabilityData::shareInstance();
        d->setSoureData(top.value(name).toObject());
        m_encodeCfg = d->encodeCfg();
        // Calculated again because UpdateParam(true) ran before this answer and used the limits
        // held at that time.
        m_nMinSubRes = EncodeFormats::MinSubRes(m_encodeCfg, m_channelNum);
        m_capabilityArrived = true;
    }
    return false;
}

// Copies in either direction: true fills the controls from the record, false collects the controls
// into the record. The main stream's video switch has no control here, so it keeps the value read
// from the device.
void PictureSettingViewController::UpdateParam(bool toControls) {
    if (m_channelNum < 0 || m_channelNum >= 32) return;
    SDK_CONFIG_ENCODE_SIMPLIIFY& c = m_cfg.vEncodeConfigAll[m_channelNum];
    if (toControls) {
        SetLableRes(m_mainRes, c.dstMainFmt.vfFormat.iResolution);
        SetLableRate(m_mainFps, c.dstMainFmt.vfFormat.nFPS);
        SetLableQuality(m_mainQuality, c.dstMainFmt.vfFormat.iQuality);
        m_voice->setOn(c.dstMainFmt.bAudioEnable);
        SetLableRes(m_subRes, c.dstExtraFmt.vfFormat.iResolution);
        SetLableRate(m_subFps, c.dstExtraFmt.vfFormat.nFPS);
        SetLableQuality(m_subQuality, c.dstExtraFmt.vfFormat.iQuality);
        m_subVoice->setOn(c.dstExtraFmt.bAudioEnable);
        m_enVideo->setOn(c.dstExtraFmt.bVideoEnable);
        // From here on there is an entry to write back; btnSaveClicked() refuses to save without
        // this mark.
        m_recordShown = true;
        m_nMinSubRes = EncodeFormats::MinSubRes(m_encodeCfg, m_channelNum);
        return;
    }
    auto take = [this](SDK_VIDEO_FORMAT& v, QLabel* res, QLabel* fps, QLabel* quality) {
        // Works from the shown words: "960P" gives 12 again, and the word for an unknown
        // resolution gives -1, which keeps the device's own name when the entry is written.
        v.iResolution = EncodeFormats::ResolutionIndexOfShown(res->text());
        v.nFPS = fps->text().toInt();
        const int q = (int)m_qualityArray.indexOf(quality->text());
        // A quality outside the seven keeps the device's value.
        if (q >= 0) v.iQuality = q;
    };
    take(c.dstMainFmt.vfFormat, m_mainRes, m_mainFps, m_mainQuality);
    c.dstMainFmt.bAudioEnable = m_voice->isOn();
    take(c.dstExtraFmt.vfFormat, m_subRes, m_subFps, m_subQuality);
    c.dstExtraFmt.bVideoEnable = m_enVideo->isOn();
    // Sound of the extra stream counts only while its video is on. With video off, both the record
    // and the switch are set to off, so the screen shows what is sent.
    if (c.dstExtraFmt.bVideoEnable) {
        c.dstExtraFmt.bAudioEnable = m_subVoice->isOn();
    } else {
        c.dstExtraFmt.bAudioEnable = false;
        m_subVoice->setOn(false);
    }
}

// Replaces only the two formats inside the entry that was read; whatever else the device put there
// is returned as it came.
QJsonObject PictureSettingViewController::channelJson() const {
    const SDK_CONFIG_ENCODE_SIMPLIIFY& c = channelCfg();
    QJsonObject o = m_readEntry;
    o.insert(QStringLiteral("MainFormat"), WriteFormat(m_readEntry.value(QLatin1String("MainFormat")).toObject(), c.dstMainFmt));
    o.insert(QStringLiteral("ExtraFormat"), WriteFormat(m_readEntry.value(QLatin1String("ExtraFormat")).toObject(), c.dstExtraFmt));
    return o;
}

// Fills two parallel lists, the words to show and the positions they stand for. For positions 3
// and 4 the rows read "CIF" and "QCIF", and picking row 1 gives m_valueSave[1] = 4.
void PictureSettingViewController::UpdateResTableV(const QList<int>& indices) {
    m_dwMaskArray.clear();
    std::memset(m_valueSave, 0, sizeof m_valueSave);
    for (int i = 0; i < indices.size() && i < 32; ++i) {
        m_dwMaskArray << GetResolutionByNO(indices[i]);
        m_valueSave[i] = indices[i];
    }
}

// Row i stands for rate i + 1, which pickListRow() relies on. With n = 0 the list is empty,
// meaning that not even one frame per second fits.
void PictureSettingViewController::UpdateRateTableV(int n, bool leadingBlank) {
    m_dwMaskArray.clear();
    for (int k = 1; k <= n; ++k) m_dwMaskArray << (leadingBlank ? QStringLiteral(" %1") : QStringLiteral("%1")).arg(k);
}

void PictureSettingViewController::btnClicked(int tag) {
    if (!m_canSetting) return;
    const int c = m_channelNum;
    // The tags are read, not the texts, since the limits need list positions and plain numbers.
    const int R = ViewTag(m_mainRes), F = ViewTag(m_mainFps), r = ViewTag(m_subRes), f = ViewTag(m_subFps);
    switch (tag) {
    // Main choices leave room for one frame of the smallest extra resolution; extra choices below
    // get what the main stream leaves at its present resolution and rate.
    case kMainRes: UpdateResTableV(EncodeFormats::MainResolutions(m_encodeCfg, c, F, m_nMinSubRes)); break;
    case kMainFps: UpdateRateTableV(EncodeFormats::MainMaxFps(m_encodeCfg, c, R, m_nMinSubRes), true); break;
    case kSubRes: UpdateResTableV(EncodeFormats::SubResolutions(m_encodeCfg, c, R, F, f)); break;
    case kSubFps: UpdateRateTableV(EncodeFormats::SubMaxFps(m_encodeCfg, c, R, F, r), false); break;
    case kMainQuality:
    case kSubQuality: m_dwMaskArray = m_qualityArray; break;
    default: return;
    }
    m_list->clear();
    for (const QString& t : m_dwMaskArray) {
        auto* it = new QListWidgetItem(t, m_list);
        it->setSizeHint(QSize(Points::pt(180), Points::pt(kListRowHeight)));
    }
    // A second tap on the row that filled the list last only toggles it; it keeps its place and
    // size.
    if (m_list->property("tag").toInt() == tag + 900) {
        m_list->setVisible(m_list->isHidden());
        if (m_list->isVisible()) m_list->raise();
        return;
    }
    const double H = Points::fromPx(height());
    // As tall as its choices, up to seven rows (a list of three was mostly empty); longer
    // lists scroll.
    const int rows = std::clamp<int>((int)m_dwMaskArray.size(), 1, 7);
    // Three choices give 105 points and seven or more give 245, plus the frame on both sides, so
    // that the last row is not cut.
    m_list->resize(Points::pt(180), Points::pt(rows * kListRowHeight) + 2 * m_list->frameWidth());
    // The tag also sets the height on the screen: a row whose tag is 40 higher opens its list 20
    // points lower.
    m_list->move(Points::pt(30), Points::pt((H - 545 + tag) / 2));
    m_list->setProperty("tag", tag + 900);
    m_list->show();
    m_list->raise();
}

void PictureSettingViewController::pickListRow(int row) {
    m_list->hide();
    const int tag = m_list->property("tag").toInt() - 900;
    // Guards both lookups below: the words have as many entries as were offered, m_valueSave has
    // 32.
    if (row < 0 || row >= m_dwMaskArray.size() || row >= 32) return;
    switch (tag) {
    case kMainRes:
        SetLableRes(m_mainRes, m_valueSave[row]);
        // A larger main stream leaves less of the budget, so the extra stream may have to shrink
        // at once; the same holds for the main rate.
        CheckSubResRate();
        break;
    case kMainFps:
        SetLableRate(m_mainFps, row + 1);
        CheckSubResRate();
        break;
    case kMainQuality: SetLableQuality(m_mainQuality, row); break;
    // No check is needed after an extra choice, because its list was already limited to what fits
    // beside the main stream.
    case kSubRes: SetLableRes(m_subRes, m_valueSave[row]); break;
    case kSubFps: SetLableRate(m_subFps, row + 1); break;
    case kSubQuality: SetLableQuality(m_subQuality, row); break;
    default: break;
    }
}

// Starts from the extra stream as shown and touches the labels only when the pair had to change.
void PictureSettingViewController::CheckSubResRate() {
    int r = ViewTag(m_subRes), f = ViewTag(m_subFps);
    if (EncodeFormats::CheckSubResRate(m_encodeCfg, m_channelNum, ViewTag(m_mainRes), ViewTag(m_mainFps), r, f)) {
        SetLableRes(m_subRes, r);
        SetLableRate(m_subFps, f);
    }
}

void PictureSettingViewController::cleanBtnClicked() { m_list->hide(); }

void PictureSettingViewController::videoValueChanged() {
    // Applies at once the rule that saving enforces as well. Turning video on again does not bring
    // the voice switch back.
    if (!m_enVideo->isOn()) m_subVoice->setOn(false);
}

void PictureSettingViewController::btnSaveClicked() {
    // Nothing read (or a read failed): there is no entry to write back.
    if (!m_canSetting || !m_recordShown) {
        UIHelpers::showAlertWithTitle(GUI::GUI_TS("prompt"), GUI::GUI_TS("Save_Failed"), GUI::GUI_TS("OK"));
        return;
    }
    m_list->hide();
    // Has to run before channelJson(), which builds the text from the record and not from the
    // controls.
    UpdateParam(false);
    // Holds this channel's entry alone, although the read fetched the whole list; the channel
    // number goes along with the write.
    const QByteArray text = QJsonDocument(channelJson()).toJson(QJsonDocument::Indented);
    showBusy(GUI::GUI_TS("Saving2"));
    // The terminating NUL is sent with the text.
    writeConfig(m_devID, QLatin1String(kEncode), text, m_channelNum);
}

void PictureSettingViewController::btnBackClicked() {
    // Back does nothing while loading or saving words are up, so the page is not left in the
    // middle of an exchange.
    if (isBusy()) return;
    gotoMenuViewController();
}

void PictureSettingViewController::gotoMenuViewController() { dismissViewController(true); }
