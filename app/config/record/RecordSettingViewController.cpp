/*
 * Lets the user edit recording settings for a channel's main and extra streams through one pair of
 * sliders. The first read asks which streams the device supports; its answer trims the segments
 * and starts the read of each supported stream. Slider moves go straight into the record of the
 * selected segment, and switching segments loads the other record into the sliders. Saving is
 * refused until every supported stream has been read. With two streams the main one is written
 * first and the extra one follows from its answer, after which the screen closes.
 */
#include "record/RecordSettingViewController.h"
#include <QEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTabBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include "form/FormPage.h"
#include "form/FormRow.h"
#include "form/FormValues.h"
#include "form/UISlider.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TypeScale.h"

namespace {
const char* const kSupport = "SupportExtRecord";
const char* const kMain = "Record";
const char* const kExt = "ExtRecord";
enum Stream { MainStream = 0, ExtStream = 1 };

// The segments' words in a form value's type, whole: the bar as wide as its words need at the
// least (a narrow window puts it under its title, FormRow::setStacksWhenNarrow).
void SetSegmentType(QTabBar* bar) {
    bar->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 8px; }"));
    TypeScale::apply(bar, TypeScale::Role::Value);
}
} // namespace

RecordSettingViewController::RecordSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("RecordSettingViewController"));
}

RecordSettingViewController::~RecordSettingViewController() = default;

void RecordSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createConfigBar({.titleKey = "Configure_Video", .background = QColor(213, 213, 213), .boldTitle = false,
                     .onSave = [this] { saveDone(); }, .onBack = [this] { btnBackClicked(); }});
    createViews();
    read(kSupport, -1);
}

void RecordSettingViewController::createViews() {
    auto* page = new FormPage(this, QColor(213, 213, 213));
    page->setObjectName(QStringLiteral("recordForm"));
    page->addSpacing(14);
    // The rows lie on the page's grey, without bands of their own.
    const QColor grey(213, 213, 213);
    FormRow* streamRow = page->addRow(FormLabel::text(GUI::GUI_TS("Stream_setting")), 50);
    streamRow->setBackground(grey);
    m_streamLab = streamRow->titleLabel();
    m_streamLab->setObjectName(QStringLiteral("streamLab"));
    // The bold font is set before the column width is measured further down, because bold words
    // are wider.
    if (!GUI::currentLanguage().startsWith(QLatin1String("zh"))) {
        QFont b = m_streamLab->font();
        b.setBold(true);
        m_streamLab->setFont(b);
    }
    m_segView = new QTabBar();
    m_segView->setObjectName(QStringLiteral("segView"));
    m_segView->setDrawBase(false);
    m_segView->setExpanding(true);
    m_segView->setUsesScrollButtons(false);
    m_segView->setElideMode(Qt::ElideRight);
    m_segView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    SetSegmentType(m_segView);
    addSegments();
    streamRow->addControl(m_segView, 1);
    streamRow->setStacksWhenNarrow(true);
    m_streamRow = streamRow;
    // Connected once the tabs are in place, so showParams cannot run while the sliders are still
    // null.
    connect(m_segView, &QTabBar::currentChanged, this, [this](int i) { showParams(i); });

    // Builds one caption-and-slider row. The caption starts empty because setTimeLabText and
    // setLengthLabText write the title and value together.
    auto sliderRow = [&](const char* labelName, const char* sliderName, double min, double max) {
        FormRow* r = page->addRow(QString(), 50);
        r->setBackground(grey);
        r->titleLabel()->setObjectName(QLatin1String(labelName));
        auto* sl = new UISlider();
        sl->setObjectName(QLatin1String(sliderName));
        sl->setMinimumValue(min);
        sl->setMaximumValue(max);
        r->addControl(sl, 1);
        return std::pair<QLabel*, UISlider*>(r->titleLabel(), sl);
    };
    std::tie(m_timeLab, m_timeSlider) = sliderRow("timeLab", "timeSlider", 0, 30);
    std::tie(m_lengthLab, m_lengthSlider) = sliderRow("lengthLab", "lengthSlider", 1, 120);
    // The captions with their values are as wide as the longest one they can show, so a value
    // changing under the finger does not move the slider; the controls start in one column.
    const QFontMetrics fm(m_timeLab->font());
    // The 30 and 120 are the upper ends of the slider ranges above; a changed range needs the same
    // change here, or longer captions may shift the slider.
    const int column = std::max({fm.horizontalAdvance(FormLabel::withValue(GUI::GUI_TS("Prerecord"), QStringLiteral("30") + GUI::GUI_TS("Second"))),
                                 fm.horizontalAdvance(FormLabel::withValue(GUI::GUI_TS("Length"), QStringLiteral("120") + GUI::GUI_TS("m"))),
                                 QFontMetrics(m_streamLab->font()).horizontalAdvance(m_streamLab->text())});
    for (QLabel* l : {m_streamLab, m_timeLab, m_lengthLab}) l->setMinimumWidth(column);
    setTimeLabText(0);
    setLengthLabText(1);
    setBody(page);
    connect(m_timeSlider, &UISlider::valueChangedF, this, [this](double v) {
        // updateParams sets this property while it loads a record. Without the test, loading would
        // come back through this handler and write the slider's value into the record.
        if (m_timeSlider->property("updating").toBool()) return;
        // The slider gives fractions, while the record holds whole numbers: 12.9 becomes 12 in
        // both the caption and the record.
        const int n = (int)std::floor(v);
        setTimeLabText(n);
        if (SDK_RECORDCONFIG* r = selectedRecord()) r->iPreRecord = n;
    });
    connect(m_lengthSlider, &UISlider::valueChangedF, this, [this](double v) {
        if (m_lengthSlider->property("updating").toBool()) return;
        const int n = (int)std::floor(v);
        setLengthLabText(n);
        if (SDK_RECORDCONFIG* r = selectedRecord()) r->iPacketLength = n;
    });
}

void RecordSettingViewController::setTimeLabText(int v) {
    FormValues::setValue(m_timeLab, GUI::GUI_TS("Prerecord"), QString::number(v) + GUI::GUI_TS("Second"));
}

void RecordSettingViewController::setLengthLabText(int v) {
    FormValues::setValue(m_lengthLab, GUI::GUI_TS("Length"), QString::number(v) + GUI::GUI_TS("m"));
}

void RecordSettingViewController::read(const char* name, int channel) {
    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    if (!readConfig(m_devID, QLatin1String(name), channel)) {
        // No answer will come for this one.
        removeSegments();
        return;
    }
    // Noted only when the request was accepted. onConfigRead takes this set as the list of answers
    // still awaited, and the busy overlay stays until it is empty.
    m_pendingReads.insert(QLatin1String(name));
}

SDK_RECORDCONFIG* RecordSettingViewController::selectedRecord() {
    const int i = m_segView->currentIndex();
    if (i < 0) return nullptr;
    // The stream comes from the tab's data, not its position: on a device with only the extra
    // stream, that tab moves to index 0.
    return m_segView->tabData(i).toInt() == ExtStream ? &m_aux : &m_main;
}

void RecordSettingViewController::startReadAgain() {
    // The streams a device records depend on its first answer: reading starts over.
    m_pendingReads.clear();
    // The records keep their earlier values, but with the read flags cleared saveDone refuses to
    // write them until fresh answers arrive.
    m_mainAble = m_auxAble = m_mainRead = m_auxRead = false;
    // The bar must be empty first, because addSegments assigns its data to indexes 0 and 1.
    removeSegments();
    addSegments();
    m_streamRow->setStacksWhenNarrow(true);
    read(kSupport, -1);
}

void RecordSettingViewController::addSegments() {
    // Adding the first tab makes it current before its data is set; with signals blocked,
    // showParams does not see that half-built state.
    QSignalBlocker block(m_segView);
    m_segView->addTab(GUI::GUI_TS("Main_stream"));
    m_segView->setTabData(0, (int)MainStream);
    m_segView->addTab(GUI::GUI_TS("Sub_stream"));
    m_segView->setTabData(1, (int)ExtStream);
    m_segView->setCurrentIndex(0);
}

void RecordSettingViewController::removeSegments() {
    QSignalBlocker block(m_segView);
    while (m_segView->count()) m_segView->removeTab(0);
}

void RecordSettingViewController::showParams(int segment) {
    // QTabBar reports -1 when no tab is left, and there is no record to show then.
    if (segment < 0 || segment >= m_segView->count()) return;
    updateParams(m_segView->tabData(segment).toInt() == ExtStream ? m_aux : m_main);
}

void RecordSettingViewController::updateParams(const SDK_RECORDCONFIG& r) {
    // Both marks are set before either slider moves and cleared after both have, so neither
    // handler writes into a record during loading.
    m_timeSlider->setProperty("updating", true);
    m_lengthSlider->setProperty("updating", true);
    m_lengthSlider->setValue(r.iPacketLength);
    m_timeSlider->setValue(r.iPreRecord);
    m_timeSlider->setProperty("updating", false);
    m_lengthSlider->setProperty("updating", false);
    // The handlers returned early, so the captions are set here, from the record's own numbers and
    // not from the slider positions.
    setLengthLabText(r.iPacketLength);
    setTimeLabText(r.iPreRecord);
}

void RecordSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    const QString& name = answer.name;
    // An answer that is not awaited, such as one arriving after its name was cleared by a restart,
    // changes nothing.
    if (!m_pendingReads.remove(name)) return;
    const std::optional<QJsonObject> answered =
        answer.ok() ? answer.member() : std::nullopt;
    if (!answered) {
        // Also an answer without usable data: the overlay must not stay up for ever.
        markNotRead(name);
        showFailure("Get_cfg_failed");
        // Without segments selectedRecord() is null, so the sliders no longer edit a record. After
        // a failed stream read, that stream stays supported but unread, which makes saveDone
        // refuse the whole save.
        removeSegments();
        if (name == QLatin1String(kSupport)) m_mainAble = m_auxAble = false;
        return;
    }
    // With two streams awaited, the first answer leaves the overlay up and the second takes it
    // down. After the support answer the set is empty, and read() puts the overlay up again.
    if (m_pendingReads.isEmpty()) endBusy();
    const QJsonObject& member = *answered;
    if (name == QLatin1String(kSupport)) {
        const int ability = JsonValueToInt(member.value(QLatin1String("AbilityPram")));
        // Removing a tab can change the current one, which would show a record that has not been
        // read yet.
        QSignalBlocker block(m_segView);
        // 0 means main stream only, 1 extra stream only and 2 both. Any other number leaves both
        // flags false, so no stream is read and saveDone refuses.
        if (ability == 0) {
            m_mainAble = true;
            m_segView->removeTab(1);
            read(kMain, m_channelNum);
        } else if (ability == 1) {
            m_auxAble = true;
            m_segView->removeTab(0);
            m_segView->setCurrentIndex(0);
            read(kExt, m_channelNum);
        } else if (ability == 2) {
            m_mainAble = m_auxAble = true;
            read(kExt, m_channelNum);
            read(kMain, m_channelNum);
        }
        return;
    }
    SDK_RECORDCONFIG& r = name == QLatin1String(kExt) ? m_aux : m_main;
    recordcfg::Read(member, r);
    if (name == QLatin1String(kExt)) {
        // The whole received object is kept because the later write is built on top of it.
        m_auxReceived = member;
        m_auxRead = true;
    } else {
        m_mainReceived = member;
        m_mainRead = true;
    }
    // Only the visible stream refreshes the sliders. If the extra stream answers while the main
    // segment is selected, its values wait in m_aux until showParams loads them.
    if (selectedRecord() == &r) updateParams(r);
}

bool RecordSettingViewController::write(const char* name) {
    const bool ext = std::strcmp(name, kExt) == 0;
    // Until saveDone has chosen the modes, an unknown mode name goes back as received; afterwards
    // the chosen mode replaces it.
    const QByteArray text = QJsonDocument(recordcfg::Write(ext ? m_aux : m_main, ext ? m_auxReceived : m_mainReceived, !m_modeChosen))
                                .toJson(QJsonDocument::Indented);
    return sendWrite(m_devID, QLatin1String(name), text, m_channelNum) >= 0;
}

void RecordSettingViewController::saveDone() {
    if (m_saving) return;
    // Nothing to write, or a stream whose read failed (its record is all zero).
    if ((!m_mainAble && !m_auxAble) || (m_mainAble && !m_mainRead) || (m_auxAble && !m_auxRead)) {
        showFailure("Get_cfg_failed");
        return;
    }
    // With two streams the selected segment decides which one records: choosing the extra stream
    // gives it mode 1, "Manual", and the main stream mode 0, "Close". A device with a single
    // stream keeps the mode it sent.
    if (m_mainAble && m_auxAble) {
        const int i = m_segView->currentIndex();
        const bool mainRecords = i >= 0 && m_segView->tabData(i).toInt() == MainStream;
        m_main.iRecordMode = mainRecords ? 1 : 0;
        m_aux.iRecordMode = mainRecords ? 0 : 1;
        m_modeChosen = true;
    }
    showBusy(GUI::GUI_TS("Saving"));
    // Only one write is started here. With both streams supported it is the main one, and
    // onConfigWritten sends the other.
    if (!write(m_mainAble ? kMain : kExt)) {
        showFailure("Save_Failed");
        return;
    }
    // Set only after the write was accepted, so a refused request leaves Save usable.
    m_saving = true;
}

void RecordSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (!m_saving) return;
    if (name != QLatin1String(kMain) && name != QLatin1String(kExt)) return;
    if (!result.ok()) {
        m_saving = false;
        showFailure("Save_Failed");
        return;
    }
    // The main stream's answer is only half of a two-stream save. m_saving stays true while the
    // extra stream is written, so another press of Save is ignored in between. A failure here
    // leaves the main stream's new settings already on the device.
    if (m_mainAble && m_auxAble && name != QLatin1String(kExt)) {
        if (!write(kExt)) {
            m_saving = false;
            showFailure("Save_Failed");
        }
        return;
    }
    // Reached after the extra stream's answer, or after the single write of a device with one
    // stream.
    m_saving = false;
    showSaved();
    gotoMenuViewController();
}

void RecordSettingViewController::btnBackClicked() { gotoMenuViewController(); }

void RecordSettingViewController::gotoMenuViewController() { dismissViewController(true); }
