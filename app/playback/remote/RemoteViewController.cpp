#include "RemoteViewController.h"
#include <QCalendarWidget>
#include <QDate>
#include <QFontMetricsF>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStringList>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "TeskSDK/TeskSDK.h"
#include "playback/MyProgressView.h"
#include "playback/RecordMap.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RecordingsAdapter.h"
#include "shell/SettingsStore.h"
#include "shell/SystemTime.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

// Answers of the SDK this screen reads.
enum {
    kSpeed = 5500,
    kPause = 5503,
    kRecordStart = 5505,
    kRecordStop = 5506,
    kSnapshot = 5507,
    kPlayInfo = 5508,
    kPlaying = 5517,
    kPicture = 5524,
    kInfoFrame = 5526,
};
constexpr int kMinutes = 1440;
constexpr double kPointsPerDay[3] = {2880, 17280, 1036800};

QString TwoDigits(long v) { return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v); }

// Shows the named picture; while the resources lack it, a symbol stands in (not a text).
void SetPicture(QPushButton* b, const QString& picture, const QString& glyph) {
    Images::setBackground(b, picture);
    b->setText(Images::named(picture).isNull() ? glyph : QString());
}

QPushButton* ToolButton(QWidget* parent, const char* name, const QString& picture, const QString& glyph) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    QFont f = b->font();
    f.setPixelSize(22);
    b->setFont(f);
    SetPicture(b, picture, glyph);
    return b;
}

const QString kPauseGlyph = QStringLiteral("\u275A\u275A");
const QString kPlayGlyph = QStringLiteral("\u25B6");

// Locale of the date picker: the stored language choice, or the phone's first language.
QLocale PickerLocale() {
    const QString choice = SettingsStore::standard().string(QStringLiteral("Language_String"));
    QString code = QStringLiteral("en_US");
    if (choice.isEmpty() || choice == QLatin1String("auto")) {
        const QStringList langs = QLocale::system().uiLanguages();
        const QString first = langs.isEmpty() ? QString() : langs.first();
        if (first.contains(QLatin1String("zh-Hans"))) code = QStringLiteral("zh_CN");
        else if (first.contains(QLatin1String("zh-Hant"))) code = QStringLiteral("zh_TW");
        else if (first.contains(QLatin1String("ko-"))) code = QStringLiteral("ko_KR");
    } else if (choice == QLatin1String("zh_cn")) {
        code = QStringLiteral("zh_CN");
    } else if (choice == QLatin1String("zh_tw")) {
        code = QStringLiteral("zh_TW");
    } else if (choice == QLatin1String("ko_kr")) {
        code = QStringLiteral("ko_KR");
    }
    return QLocale(code);
}

} // namespace

// ---- segmented control ----

RemoteSegments::RemoteSegments(const QStringList& items, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgb(21,150,230); background: white; color: rgb(21,150,230); }"
        "QPushButton:checked { background: rgb(21,150,230); color: white; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < items.size(); i++) {
        auto* b = new QPushButton(items[i], this);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        row->addWidget(b);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_buttons.push_back(b);
    }
}

void RemoteSegments::setSelectedSegmentIndex(int i) {
    m_selected = i;
    for (int k = 0; k < m_buttons.size(); k++) m_buttons[k]->setChecked(k == i);
}

void RemoteSegments::setTitle(int i, const QString& text) {
    if (QPushButton* b = segment(i)) b->setText(text);
}

void RemoteSegments::choose(int i) {
    if (i < 0 || i >= m_buttons.size()) return;
    setSelectedSegmentIndex(i);
    emit valueChanged(i);
}

// ---- the screen ----

RemoteViewController::RemoteViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("RemoteViewController"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("RemoteViewController { background: white; }"));
    m_recordings = new RecordingsAdapter(this);
    // Answers of an earlier day's or channel's search, or of the other mode, are dropped.
    connect(m_recordings, &RecordingsAdapter::dayMapFound, this, [this](SdkResult r, const RecordDayMap& map, int seq) {
        if (seq == m_searchSeq && m_playModel == 0) onMinuteMap(r, map);
    });
    connect(m_recordings, &RecordingsAdapter::cloudSectionsFound, this,
            [this](SdkResult r, const QList<CloudSection>& sections, int seq) {
                if (seq == m_searchSeq && m_playModel != 0) onCloudSpans(r, sections);
            });
}

RemoteViewController::~RemoteViewController() {
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    if (m_notFoundAlert) m_notFoundAlert->deleteLater();
}

QLabel* RemoteViewController::titleLabel() const { return m_navBar ? m_navBar->titleLabel() : nullptr; }

int32_t RemoteViewController::getType(int code) {
    if (code > 5) return 1;
    static const int32_t kTypes[6] = {0, 1, 2, 3, 1, 4};
    return code < 0 ? 0 : kTypes[code];
}

QString RemoteViewController::getSecondStringWithSecond(int s) {
    auto part = [](int v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v); };
    return QStringLiteral("%1:%2:%3").arg(part(s / 3600), part(s % 3600 / 60), part(s % 60));
}

int64_t RemoteViewController::getCurrentTime() const {
    return SystemTime::LocalMidnight((int)m_selectedYear, (int)m_selectedMonth, (int)m_selectedDay);
}

double RemoteViewController::rulerTop() const {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double k = H > 480 ? 0.8 : 0.65;
    return 64 + W * k + 44;
}

void RemoteViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double k = H > 480 ? 0.8 : 0.65;
    for (int i = 1; i <= m_totalCNum; i++) m_chInfo << QStringLiteral("%1 %2").arg(GUI::GUI_TS("Channel")).arg(i);

    m_tvChannel = new QListWidget(this);
    m_tvChannel->setObjectName(QStringLiteral("tvChannel"));
    m_tvChannel->setStyleSheet(QStringLiteral("QListWidget { border: 1.5px solid rgb(22,167,247); border-radius: 5px; }"));
    m_tvChannel->hide();
    connect(m_tvChannel, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { selectChannelRow(m_tvChannel->row(it)); });

    createNavigationBar();

    const QDate today = UiNow().date();
    m_selectedYear = m_tempYear = today.year();
    m_selectedMonth = m_tempMonth = today.month();
    m_selectedDay = m_tempDay = today.day();
    setDateTitle(m_selectedMonth, m_selectedDay, true);

    m_backview = new QWidget(this);
    m_backview->setObjectName(QStringLiteral("backview"));
    m_backview->setAttribute(Qt::WA_StyledBackground, true);
    m_backview->setStyleSheet(QStringLiteral("#backview { background: black; border: 1px solid rgb(20,193,251); }"));
    m_backview->setGeometry(Points::rect(0, 64, W, W * k));
    m_disPlayView = new RemoteDisplayView(m_backview);
    m_disPlayView->setGeometry(Points::rect(0, 0, W, W * k));
    m_disPlayView->setPlayBack(true);
    m_disPlayView->label_Disconnected()->hide();
    m_softVR = new RemoteVRView(this);
    m_softVR->setGeometry(Points::rect(0, 64, W, W * k));
    m_softVR->hide();

    m_segControl = new RemoteSegments({"-8x", "-4x", "-2x", "1x", "2x", "4x", "8x"}, this);
    m_segControl->setObjectName(QStringLiteral("segControl"));
    m_segControl->setSelectedSegmentIndex(3);
    m_segControl->setGeometry(Points::rect(W * 0.1, 64 + W * k - 25 - 15, W * 0.8, 30));
    m_segControl->hide();
    connect(m_segControl, &RemoteSegments::valueChanged, this, [this](int i) { segValueChanged2(i); });

    createToolView();
    createModalView();
    createFullScreenToolView();
    for (QWidget* w : std::initializer_list<QWidget*>{m_navBar, m_backview, m_disPlayView, m_toolView}) w->show();
    m_tvChannel->raise();

    QPointer<RemoteViewController> self(this);
    RunAfter(kFirstSearchDelayMs, this, [self] {
        if (self) self->getDataByTime();
    });
}

void RemoteViewController::setDateTitle(long month, long day, bool twoDigits) {
    if (!m_dateBtn) return;
    m_dateBtn->setText(twoDigits ? QStringLiteral("%1-%2").arg(TwoDigits(month), TwoDigits(day))
                                 : QStringLiteral("%1-%2").arg(month).arg(day));
}

void RemoteViewController::createNavigationBar() {
    QPointer<RemoteViewController> self(this);
    m_navBar = MyNavigationBar::makeCompactBar(this, m_playModel != 0 ? "Video_Cloud" : "VideoRemote", 160, 25, [self] {
        if (self) self->backAction();
    });
    // The title shrinks to fit its 160 points.
    if (QLabel* t = m_navBar->titleLabel()) {
        QFont f = t->font();
        while (f.pointSizeF() > 8 && QFontMetricsF(f).horizontalAdvance(t->text()) > Points::pt(156))
            f.setPointSizeF(f.pointSizeF() - 1);
        t->setFont(f);
    }
    const double W = Points::fromPx(width());
    m_dateBtn = new QPushButton();
    m_dateBtn->setObjectName(QStringLiteral("dateBtn"));
    m_dateBtn->setFlat(true);
    m_dateBtn->setStyleSheet(QStringLiteral("color: white; border: none; font-size: 18px;"));
    m_dateBtn->setGeometry(Points::rect(W - 60, 7, 60, 30));
    connect(m_dateBtn, &QPushButton::clicked, this, [this] { btnDateClicked(); });
    m_navBar->setBtnRight(m_dateBtn);
    m_navBar->showMyNavBar();
}

void RemoteViewController::createToolView() {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double k = H > 480 ? 0.8 : 0.65;
    m_toolView = new QWidget(this);
    m_toolView->setObjectName(QStringLiteral("toolView"));
    m_toolView->setAttribute(Qt::WA_StyledBackground, true);
    m_toolView->setStyleSheet(QStringLiteral("#toolView { background: rgb(238,238,238); }"));
    m_toolView->setGeometry(Points::rect(0, 64 + W * k, W, 60));
    const bool cloud = m_playModel != 0;
    m_btnPlay = ToolButton(m_toolView, "btn_Play", cloud ? "btn_play_normal.png" : "btn_pause.png",
                           cloud ? kPlayGlyph : kPauseGlyph);
    m_btnVoice = ToolButton(m_toolView, "btn_Voice", "btn_voice_normal", QStringLiteral("\u266A"));
    m_btnVoice->setCheckable(true);
    m_btnSpeed = ToolButton(m_toolView, "btn_Speed", "ic_speed_nor.png", QStringLiteral("\u00BB"));
    m_btnCapture = ToolButton(m_toolView, "btn_Capture", "btn_camera_normal.png", QStringLiteral("\u25C9"));
    m_btnRecord = ToolButton(m_toolView, "btn_Record", "btn_record.png", QStringLiteral("\u25CF"));
    m_btnRecord->setCheckable(true);
    const QList<QPushButton*> row{m_btnPlay, m_btnVoice, m_btnSpeed, m_btnCapture, m_btnRecord};
    for (int i = 0; i < row.size(); i++) row[i]->setGeometry(Points::rect(W / 5 * (i + 0.5) - 25, 5, 50, 50));
    connect(m_btnPlay, &QPushButton::clicked, this, [this] { btnPauseClicked(); });
    connect(m_btnVoice, &QPushButton::clicked, this, [this] { btnVoiceClicked(); });
    connect(m_btnSpeed, &QPushButton::clicked, this, [this] { btnQuickPutClick(); });
    connect(m_btnCapture, &QPushButton::clicked, this, [this] { btnCaptureClicked(); });
    connect(m_btnRecord, &QPushButton::clicked, this, [this] { btnRecordClicked(); });
}

void RemoteViewController::createFullScreenToolView() {
    m_fsTool = new QWidget(this);
    m_fsTool->setObjectName(QStringLiteral("fsTool"));
    m_fsTool->setAttribute(Qt::WA_StyledBackground, true);
    m_fsTool->setStyleSheet(QStringLiteral("#fsTool { background: rgba(147,148,148,204); border-radius: 5px; }"));
    m_fsTool->resize(Points::pt(210), Points::pt(40));
    m_btnTPlay = ToolButton(m_fsTool, "btnTPlay", "btn_tool_pause_normal.png", kPauseGlyph);
    m_btnTPlay->setCheckable(true);
    m_fullVoice = ToolButton(m_fsTool, "full_VoiceBtn", "btn_tool_voice_normal.png", QStringLiteral("\u266A"));
    m_fullVoice->setCheckable(true);
    m_btnTCapture = ToolButton(m_fsTool, "btnTCapture", "btn_tool_capture_normal.png", QStringLiteral("\u25C9"));
    m_btnTRecord = ToolButton(m_fsTool, "btnTRecord", "btn_tool_record.png", QStringLiteral("\u25CF"));
    m_btnTRecord->setCheckable(true);
    const QList<QPushButton*> row{m_btnTPlay, m_fullVoice, m_btnTCapture, m_btnTRecord};
    for (int i = 0; i < row.size(); i++) row[i]->setGeometry(Points::rect(30 + 50 * i - 20, 0, 40, 40));
    connect(m_btnTPlay, &QPushButton::clicked, this, [this] { btnPauseClicked(); });
    connect(m_fullVoice, &QPushButton::clicked, this, [this] { btnVoiceClicked(); });
    connect(m_btnTCapture, &QPushButton::clicked, this, [this] { btnCaptureClicked(); });
    connect(m_btnTRecord, &QPushButton::clicked, this, [this] { btnRecordClicked(); });
    m_fsTool->hide();
}

void RemoteViewController::createModalView() {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    m_alertView = new QWidget(this);
    m_alertView->setObjectName(QStringLiteral("alertView"));
    m_alertView->setAttribute(Qt::WA_StyledBackground, true);
    m_alertView->setStyleSheet(QStringLiteral("#alertView { background: rgb(230,230,230); }"));
    m_alertView->setGeometry(Points::rect(0, 64, W, H - 64));
    m_picker = new QCalendarWidget(m_alertView);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setGeometry(Points::rect(W / 2 - 160, H / 2 - 100 - 64, 320, 200));
    m_picker->setMinimumDate(QDate(1970, 1, 1));
    m_picker->setMaximumDate(UiNow().date());
    m_picker->setLocale(PickerLocale());
    m_picker->setSelectedDate(UiNow().date());
    auto* ok = new QPushButton(GUI::GUI_TS("OK"), m_alertView);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(Points::rect(W / 2 - 100, H / 2 + 130 - 64, 60, 30));
    connect(ok, &QPushButton::clicked, this, [this] { confirmSelectedAction(); });
    auto* cancel = new QPushButton(GUI::GUI_TS("Cancel"), m_alertView);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(Points::rect(W / 2 + 40, H / 2 + 130 - 64, 60, 30));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    m_btnChannel = new QPushButton(m_alertView);
    m_btnChannel->setObjectName(QStringLiteral("btnChannel"));
    m_btnChannel->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1.5px solid rgb(22,167,247); border-radius: 5px; color: black; background: white; }"));
    m_btnChannel->setGeometry(Points::rect(W / 2 - 125, H / 2 - 130 - 15 - 64, 250, 30));
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel")).arg(m_channelNum + 1));
    connect(m_btnChannel, &QPushButton::clicked, this, [this] { btnChannelClicled(); });
    m_tvChannel->setParent(m_alertView);
    m_tvChannel->setGeometry(Points::rect(W / 2 - 125, H / 2 - 130 - 15 - 64 + 30, 250, 0));
    m_tvChannel->hide();
    m_alertView->hide();
}

// ---- appearing and leaving ----

void RemoteViewController::viewDidAppear() {
    QPointer<RemoteViewController> self(this);
    m_cTimer = std::make_unique<UiTimer>(1000, true, [self] {
        if (self) self->timeAction();
    });
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) {
        setProperty("lightValue", property("brightness").isValid() ? property("brightness") : QVariant(0.5));
        setProperty("brightness", 1.0);
    }
    setProperty("idleTimerDisabled", true);
}

void RemoteViewController::viewDidDisappear() {
    m_cTimer.reset();
    m_pressTimer.reset();
    stopPlayer();
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) setProperty("brightness", property("lightValue"));
    setProperty("idleTimerDisabled", false);
}

void RemoteViewController::backAction() {
    stopPlayer();
    dismissViewController(true);
}

void RemoteViewController::stopPlayer() {
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    m_handle = 0;
    m_isYuv = false;
}

void RemoteViewController::timeAction() {
    if (m_canUpdateTime) m_countNum++;
    else m_countNum = 0;
}

void RemoteViewController::orientationChanged(int orientation) {
    if (!m_ifAlertHiden) return;  // the panel is open: rotation is ignored
    switch (orientation) {
    case 1:
        backToRealPlayView();
        setProperty("hudRotation", 0);
        break;
    case 3:
    case 4:
        if (m_transformStatus != 0) backToRealPlayView();
        setProperty("hudRotation", orientation == 3 ? 90 : -90);
        showMainViewPlay(orientation == 3 ? 1 : 2);
        break;
    default: break;
    }
}

void RemoteViewController::showMainViewPlay(int side) {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    if (!m_backgroundView) {
        m_backgroundView = new QWidget(this);
        m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
        m_backgroundView->setAttribute(Qt::WA_StyledBackground, true);
        m_backgroundView->setStyleSheet(QStringLiteral("#backgroundView { background: grey; }"));
    }
    // The rotated layout: the picture fills the screen; the turn itself is the window's.
    m_backgroundView->setGeometry(rect());
    m_backgroundView->setProperty("rotation", side == 1 ? 90 : -90);
    QWidget* picture = m_softVR->isHidden() ? (QWidget*)m_disPlayView : (QWidget*)m_softVR;
    picture->setParent(m_backgroundView);
    picture->setGeometry(m_backgroundView->rect());
    picture->show();
    if (picture == m_disPlayView) m_disPlayView->centreOverlays();
    m_fsTool->setParent(m_backgroundView);
    m_fsTool->move(Points::pt(W / 2) - m_fsTool->width() / 2, Points::pt(H - 40) - m_fsTool->height() / 2);
    m_fsTool->show();
    m_backgroundView->show();
    m_backgroundView->raise();
    m_transformStatus = side;
    m_ifFullScreen = true;
}

void RemoteViewController::backToRealPlayView() {
    if (!m_backgroundView) return;
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double k = H > 480 ? 0.8 : 0.65;
    m_backgroundView->hide();
    m_backgroundView->setProperty("rotation", 0);
    m_fsTool->setParent(this);
    m_fsTool->hide();
    if (m_softVR->isHidden()) {
        m_disPlayView->setParent(m_backview);
        m_disPlayView->setGeometry(Points::rect(0, 0, W, W * k));
        m_disPlayView->show();
    } else {
        m_softVR->setParent(this);
        m_softVR->reloadInitView(Points::rect(0, 64, W, W * k));
        m_softVR->show();
    }
    m_ifFullScreen = false;
}

// ---- date and channel panel ----

void RemoteViewController::btnDateClicked() {
    m_tempCh = m_channelNum;
    m_alertView->raise();
    if (m_ifAlertHiden) {
        m_picker->setMaximumDate(UiNow().date());
        m_alertView->show();
        m_ifAlertHiden = false;
    } else {
        m_alertView->hide();
        m_ifAlertHiden = true;
    }
}

void RemoteViewController::cancelAction() {
    if (!m_ifAlertHiden) btnDateClicked();
}

void RemoteViewController::btnChannelClicled() {
    const double W = 250;
    if (m_tvChannel->isHidden()) {
        const double h = m_totalCNum < 6 ? m_totalCNum * 30.0 : 150.0;
        m_tvChannel->resize(Points::pt(W), Points::pt(h));
        m_tvChannel->show();
        m_tvChannel->raise();
    } else {
        m_tvChannel->resize(Points::pt(W), 0);
        m_tvChannel->hide();
    }
    m_tvChannel->clear();
    for (int i = 0; i < m_totalCNum; i++) {
        auto* it = new QListWidgetItem(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(i)));
        it->setSizeHint(QSize(Points::pt(W), Points::pt(30)));
        m_tvChannel->addItem(it);
    }
}

void RemoteViewController::selectChannelRow(int row) {
    if (row < 0 || row >= m_totalCNum) return;
    m_tempCh = row;
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(row)));
    if (!m_tvChannel->isHidden()) btnChannelClicled();
}

void RemoteViewController::confirmSelectedAction() {
    const QDate d = m_picker->selectedDate();
    m_selectedYear = d.year();
    m_selectedMonth = d.month();
    m_selectedDay = d.day();
    setDateTitle(m_selectedMonth, m_selectedDay, false);
    m_alertView->hide();
    m_ifAlertHiden = true;
    stopPlayer();
    m_softVR->hide();
    m_backview->show();
    m_disPlayView->show();
    // The rows are this device's channels: row r is channel r (in cloud mode the channel of
    // the cloud recording too).
    m_channelNum = m_tempCh;
    if (m_playModel != 0) m_mediaType = m_tempCh;
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel")).arg(m_channelNum + 1));
    m_emptyAnswers = 0;
    getDataByTime();
}

// ---- day search ----

void RemoteViewController::getDataByTime() {
    const int seq = ++m_searchSeq;
    if (m_playModel == 0) {
        RECORD_MAP_QUERY q = RecordMap::DayQuery(m_channelNum, 0, (int)m_selectedYear, (int)m_selectedMonth,
                                                 (int)m_selectedDay);
        m_recordings->findDayMap(m_devID, &q, kSearchTimeoutMs, seq);
        if (!ProgressHUD::instance().isShown())
            ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"), ProgressHUD::MaskBlack);
    } else {
        ProgressHUD::instance().showStatus(GUI::GUI_TS("A"), ProgressHUD::MaskBlack);
        // Both streams' sections of the day (stream type 2).
        m_recordings->cloudSections(m_mediaName, m_mediaType, 2, (int)getCurrentTime(), seq);
    }
}

void RemoteViewController::onMinuteMap(SdkResult result, const RecordDayMap& map) {
    ProgressHUD::instance().dismiss();
    if (!result.ok()) {
        // Back to the last day whose search succeeded (today before any).
        m_selectedYear = m_tempYear;
        m_selectedMonth = m_tempMonth;
        m_selectedDay = m_tempDay;
        setDateTitle(m_tempMonth, m_tempDay, false);
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    m_tempYear = m_selectedYear;
    m_tempMonth = m_selectedMonth;
    m_tempDay = m_selectedDay;
    m_disPlayView->startSpinner();
    m_arrayVideo.clear();
    m_arrayVideo.reserve(kMinutes);
    for (int m = 0; m < kMinutes; m++) m_arrayVideo.push_back({getType(map.codeAt(m)), 60 * m, 60 * m + 60});
    createTimeProgress();
    int found = -1;
    for (int j = kMinutes - 1; j >= 0; j--)
        if (m_arrayVideo[j].type != 0) {
            found = j;
            break;
        }
    if (found >= 0) {
        m_emptyAnswers = 0;
        // The start of the last recorded minute, on every answer.
        m_add = 60.0f * found;
        ProgressHUD::instance().dismiss();
        showTimeP();
        if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
        play();
        return;
    }
    m_disPlayView->stopSpinner();
    if (m_emptyAnswers == 1) {
        m_emptyAnswers = 0;
        if (m_notFoundAlert) m_notFoundAlert->close();
        m_notFoundAlert = UIHelpers::showAlertWithTitle(QString(), GUI::GUI_TS("Video_Not_Found"), GUI::GUI_TS("OK"));
        if (m_notFoundAlert) m_notFoundAlert->setObjectName(QStringLiteral("videoNotFoundAlert"));
    } else {
        m_emptyAnswers++;
        getDataByTime();
    }
}

void RemoteViewController::onCloudSpans(SdkResult result, const QList<CloudSection>& sections) {
    // A damaged answer (more spans than a day can hold, a count without spans) is an error too.
    if (!result.ok()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"), 1500);
        return;
    }
    const int64_t midnight = getCurrentTime();
    m_arrayVideo.clear();
    // 60-second pieces; a piece at a span's edge is cut there, so the entries tile the day.
    auto fill = [this](int32_t type, int64_t from, int64_t to) {
        for (int64_t t = from; t < to; t += 60)
            m_arrayVideo.push_back({type, (int32_t)t, (int32_t)std::min<int64_t>(t + 60, to)});
    };
    int64_t cursor = 0;
    for (const CloudSection& s : sections) {
        const int64_t b = std::clamp<int64_t>(s.begin - midnight, 0, 86400);
        const int64_t e = std::clamp<int64_t>(s.end - midnight, 0, 86400);
        if (e <= cursor) continue;  // out of order, or outside the day
        const int64_t from = std::max(b, cursor);
        fill(0, cursor, from);
        fill(1, from, e);
        cursor = e;
    }
    fill(0, cursor, 86400);
    if (sections.isEmpty() || m_arrayVideo.isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"), 1500);
        return;
    }
    m_tempYear = m_selectedYear;
    m_tempMonth = m_selectedMonth;
    m_tempDay = m_selectedDay;
    createTimeProgress();
    showTimeP();
    play();
    ProgressHUD::instance().dismiss();
}

void RemoteViewController::play() {
    // One player at a time in the view: a new start replaces the running one.
    if (m_handle != 0) stopPlayer();
    if (m_playModel != 0) startPlayCloudRecord();
    else startPlayByFile();
}

void RemoteViewController::startPlayCloudRecord() {
    const QByteArray dev = m_mediaName.toUtf8();
    m_handle = TESK_MediaPlayCloudRecord(MsgHandle(), dev.constData(), m_mediaType, (int)getCurrentTime(),
                                         m_disPlayView->renderView(), 0);
    m_disPlayView->startSpinner();
}

void RemoteViewController::startPlayByFile() {
    H264_DVR_FINDINFO q;
    std::memset(&q, 0, sizeof q);
    q.nChannelN0 = m_channelNum;
    q.nFileType = 0;
    q.startTime = {(int32_t)m_selectedYear, (int32_t)m_selectedMonth, (int32_t)m_selectedDay, 0, 0, 0};
    q.endTime = {(int32_t)m_selectedYear, (int32_t)m_selectedMonth, (int32_t)m_selectedDay, 23, 59, 59};
    const QByteArray dev = m_devID.toUtf8();
    m_handle = TESK_MediaPlayByFile(MsgHandle(), dev.constData(), &q, m_disPlayView->renderView(), 0);
}

void RemoteViewController::tapAction() {
    play();
    m_ifSliding = false;
}

void RemoteViewController::onPlayInfo(MsgContent* msg) {
    if (!m_softVR->isHidden()) {
        if (!m_timeLabel) {
            m_timeLabel = new QLabel(m_softVR);
            m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
            m_timeLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
            m_timeLabel->setGeometry(m_softVR->width() - Points::pt(180), Points::pt(10), Points::pt(170), Points::pt(25));
            m_timeLabel->show();
        }
        m_timeLabel->setText(QString::fromUtf8(msg->str ? msg->str : "").section(QLatin1Char(';'), 0, 0));
    }
    if (m_disPlayView->spinning()) m_disPlayView->stopSpinner();
    if (m_disPlayView->placeholderShown()) {
        SetPicture(m_btnPlay, QStringLiteral("btn_pause.png"), kPauseGlyph);
        m_disPlayView->showPlaceholder(false);
    }
    if (m_ifSliding) return;
    // A time outside the played day (a damaged report) stays at the day's edge.
    m_add = (float)std::clamp<int64_t>((int64_t)msg->param2 - getCurrentTime(), 0, 86400);
    showTimeP();
    if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
}

void RemoteViewController::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    switch (msg->id) {
    case kPlayInfo:
        if (msg->sender > 0 && m_handle > 0 && msg->sender != m_handle) return;  // a replaced player
        onPlayInfo(msg);
        break;
    case kPlaying: m_disPlayView->stopSpinner(); break;
    case kSpeed:
        if (msg->param1 >= -3 && msg->param1 <= 3) {
            m_segIndex = msg->param1 + 3;
        } else {
            ProgressHUD::instance().showError(GUI::GUI_TS("Speed_Change_Failed"));
            m_segControl->setSelectedSegmentIndex(m_segIndex);
        }
        break;
    case kPause:
        if (msg->param1 == 2) {
            m_disPlayView->showPlaceholder(true);
            SetPicture(m_btnPlay, QStringLiteral("btn_play_normal.png"), kPlayGlyph);
            m_btnTPlay->setChecked(true);
        } else if (msg->param1 == 1) {
            m_disPlayView->showPlaceholder(false);
            m_btnTPlay->setChecked(false);
            SetPicture(m_btnPlay, QStringLiteral("btn_pause.png"), kPauseGlyph);
        }
        break;
    case kSnapshot:
        if (msg->param1 != 0) {
            ProgressHUD::instance().showError(GUI::GUI_TS("Catch_image_failed"));
        } else {
            appendToIndex(ZQPaths::pictureFilePath(), QString::fromUtf8(msg->str ? msg->str : ""));
            ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_image_success_ios"));
        }
        break;
    case kRecordStart:
        if (msg->param1 == EE_NO_SPACE) ProgressHUD::instance().showError(GUI::GUI_TS("Record_Not_Saved_No_Space"));
        if (msg->param1 == 0) {
            m_recording = true;
            SetPicture(m_btnRecord, QStringLiteral("btn_recording.png"), QStringLiteral("\u25A0"));
            SetPicture(m_btnTRecord, QStringLiteral("btn_tool_record_highlighted.png"), QStringLiteral("\u25A0"));
        }
        break;
    case kRecordStop:
        if (msg->param1 != 0) {
            ProgressHUD::instance().showError(
                GUI::GUI_TS(msg->param1 == EE_NO_SPACE ? "Record_Not_Saved_No_Space" : "Catch_Video_failed"));
            if (msg->param1 == EE_NO_SPACE) {
                // The full disk ended the recording by itself.
                SetPicture(m_btnRecord, QStringLiteral("btn_record.png"), QStringLiteral("\u25CF"));
                SetPicture(m_btnTRecord, QStringLiteral("btn_tool_record.png"), QStringLiteral("\u25CF"));
                m_recording = false;
            }
        } else {
            appendToIndex(ZQPaths::movieFilePath(), QString::fromUtf8(msg->str ? msg->str : ""));
            SetPicture(m_btnRecord, QStringLiteral("btn_record.png"), QStringLiteral("\u25CF"));
            SetPicture(m_btnTRecord, QStringLiteral("btn_tool_record.png"), QStringLiteral("\u25CF"));
            m_recording = false;
            ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_Video_success"));
        }
        break;
    case kPicture: {
        const int w = msg->param2, h = msg->param3;
        if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > 8192 || h > 8192 || !msg->pData) return;
        const int64_t need = (int64_t)w * h * 3 / 2;
        if (msg->param1 < need) return;  // a short picture is dropped
        m_softVR->PushData(w, h, (const unsigned char*)msg->pData);
        break;
    }
    case kInfoFrame: onInfoFrame(msg); break;
    default: break;
    }
}

void RemoteViewController::onInfoFrame(MsgContent* msg) {
    const uint8_t* d = (const uint8_t*)msg->pData;
    const int len = msg->param1;
    if (!d || m_handle == 0) return;
    auto s16 = [d](int off) { return (int)(int16_t)(d[off] | (d[off + 1] << 8)); };
    if (msg->param2 == 4) {
        if (len < 32) return;
        TESK_SetIntAttr(m_handle, 10014, MsgHandle());
        TESK_SetIntAttr(m_handle, 10015, 0);
        m_isYuv = true;
        const int lens = d[9];
        m_softVR->setVRType(lens == 1 || lens == 2 ? 0 : 1);
        m_softVR->setVRFecParams(s16(10), s16(12), s16(14), s16(16), s16(18));
        m_backview->hide();
        m_disPlayView->hide();
        m_softVR->show();
        m_softVR->raise();
    } else if (msg->param2 == 3) {
        if (len < 9) return;
        if (d[8] == 10) {
            TESK_SetIntAttr(m_handle, 10014, 0);
            TESK_SetIntAttr(m_handle, 10015, 1);
            m_isYuv = false;
            // Pictures go to the play surface again: show it.
            m_softVR->hide();
            m_backview->show();
            m_disPlayView->show();
        } else if (d[8] == 12) {
            TESK_SetIntAttr(m_handle, 10014, MsgHandle());
            TESK_SetIntAttr(m_handle, 10015, 0);
            m_isYuv = true;
            m_backview->hide();
            m_disPlayView->hide();
            m_softVR->show();
            m_softVR->raise();
        }
    }
}

// ---- tool bar ----

void RemoteViewController::btnPauseClicked() {
    if (m_ifFirstPlay) {
        m_ifFirstPlay = false;
        // In cloud mode the cloud player already runs in the view: the press pauses it like
        // any other, no second player is started.
    }
    if (m_handle != 0) TESK_MediaPause(m_handle, -1, 0);
}

void RemoteViewController::btnVoiceClicked() {
    m_fullVoice->setChecked(!m_fullVoice->isChecked());
    m_btnVoice->setChecked(!m_btnVoice->isChecked());
    SetPicture(m_btnVoice, m_btnVoice->isChecked() ? QStringLiteral("btn_voice_selected") : QStringLiteral("btn_voice_normal"),
               m_btnVoice->isChecked() ? QStringLiteral("\u266B") : QStringLiteral("\u266A"));
    const bool wasOff = !m_isOpenSound;
    m_isOpenSound = !m_isOpenSound;
    if (m_handle != 0) TESK_MediaSetSound(m_handle, wasOff ? 100 : 0, 0);
}

void RemoteViewController::btnQuickPutClick() {
    m_segControl->setVisible(m_segControl->isHidden());
    if (!m_segControl->isHidden()) m_segControl->raise();
}

void RemoteViewController::segValueChanged2(int index) {
    if (index < 0 || index > 6) return;
    if (m_handle != 0) TESK_MediaSetPlaySpeed(m_handle, index - 3, 0);
    m_segControl->setVisible(m_segControl->isHidden());
}

void RemoteViewController::btnCaptureClicked() {
    if (m_disPlayView->placeholderShown() && m_softVR->isHidden()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("capture_failure_pause"), 1500);
        return;
    }
    if (m_handle == 0) return;
    const QString path = ZQPaths::getPhotoPath() + QStringLiteral("/%1.jpg").arg(GUI::GetSystemTimeString());
    const QByteArray p = path.toUtf8();
    TESK_MediaSnapImage(m_handle, p.constData(), 0);
}

void RemoteViewController::btnRecordClicked() {
    if (m_disPlayView->placeholderShown() && m_softVR->isHidden()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 1500);
        return;
    }
    m_btnTRecord->setChecked(!m_btnTRecord->isChecked());
    m_btnRecord->setChecked(!m_btnRecord->isChecked());
    if (m_recording) {
        if (m_handle != 0) TESK_MediaStopRecord(m_handle, 0);
        return;
    }
    if (m_handle == 0) return;
    const QString ending = m_softVR->isHidden() ? QStringLiteral(".mp4") : QStringLiteral(".fvideo");
    const QString path = ZQPaths::getVideoPath() + QStringLiteral("/%1").arg(GUI::GetSystemTimeString()) + ending;
    const QByteArray p = path.toUtf8();
    TESK_MediaStartRecord(m_handle, p.constData(), 0);
}

void RemoteViewController::appendToIndex(const QString& indexFile, const QString& path) {
    if (path.isEmpty()) return;
    QVariantList list = PlistFile::readList(indexFile);
    list.append(path);
    PlistFile::write(indexFile, list);
}

// ---- ruler ----

void RemoteViewController::createTimeProgress() {
    if (m_progressView) return;
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double top = rulerTop();
    m_rulerArea = new QWidget(this);
    m_rulerArea->setObjectName(QStringLiteral("rulerArea"));
    m_rulerArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rulerArea->setGeometry(Points::rect(0, top, W, std::max(0.0, H - top)));
    const double ch = std::max(0.0, H - top);
    m_progressView = new MyProgressView(QRectF(0, ch / 2 - 50, W, 100), m_rulerArea);
    m_progressView->setNum(0);
    m_progressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* marker = new QWidget(m_rulerArea);
    marker->setObjectName(QStringLiteral("centreMarker"));
    marker->setAttribute(Qt::WA_StyledBackground, true);
    marker->setStyleSheet(QStringLiteral("#centreMarker { background: rgb(255,67,76); }"));
    marker->setGeometry(Points::rect(W / 2 - 1.5, ch / 2 - 40, 3, 80));
    m_labTime = new QLabel(m_rulerArea);
    m_labTime->setObjectName(QStringLiteral("labTime"));
    m_labTime->setAlignment(Qt::AlignCenter);
    m_labTime->setStyleSheet(QStringLiteral("color: black; background: transparent; font-size: 12px;"));
    m_labTime->setGeometry(Points::rect(W / 2 - 50, 30 - 15, 100, 30));
    m_labUnit = new QLabel(GUI::GUI_TS("Unit"), this);
    m_labUnit->setObjectName(QStringLiteral("labUnit"));
    m_labUnit->setGeometry(Points::rect(W - 170, H - 30, 100, 30));
    m_unitControl = new RemoteSegments({"1", "2", "3"}, this);
    m_unitControl->setObjectName(QStringLiteral("unitControl"));
    m_unitControl->setTitle(0, GUI::GUI_TS("h"));
    m_unitControl->setTitle(1, GUI::GUI_TS("m"));
    m_unitControl->setTitle(2, GUI::GUI_TS("s"));
    m_unitControl->setSelectedSegmentIndex(1);
    m_unitControl->setGeometry(Points::rect(W - 130, H - 30, 100, 25));
    connect(m_unitControl, &RemoteSegments::valueChanged, this, [this](int i) { segValueChanged(i); });
    for (QWidget* w : std::initializer_list<QWidget*>{m_rulerArea, m_progressView, marker, m_labTime, m_labUnit,
                                                      m_unitControl})
        w->show();
    m_alertView->raise();
}

void RemoteViewController::segValueChanged(int index) { m_myType = index == 0 ? 0 : index == 1 ? 1 : 2; }

void RemoteViewController::showProgressWithUnit(int unit, float x) {
    if (m_arrayVideo.isEmpty() || unit < 0 || unit > 2) return;
    const double P = kPointsPerDay[unit];
    const double half = Points::fromPx(width()) / 2;
    const int n = (int)m_arrayVideo.size();
    for (int i = 0; i < n; i++)
        if (m_arrayVideo[i].start <= x && x <= m_arrayVideo[i].end) {
            m_standardNum = (float)i;
            break;
        }
    const int s = std::clamp((int)m_standardNum, 0, n - 1);
    auto beyond = [unit, P, half](double dist) {
        if (unit == 1) return (float)dist * (float)P / 86400.0f > (float)half;
        return dist * P / 86400.0 > half;
    };
    m_leftNum = 0;
    for (int i = s; i >= 0; i--) {
        const double t = unit == 2 ? m_arrayVideo[i].start : m_arrayVideo[i].end;
        if (beyond(x - t)) {
            m_leftNum = i;
            break;
        }
    }
    for (int i = s; i < n; i++) {
        const double t = unit == 2 ? m_arrayVideo[i].end : m_arrayVideo[i].start;
        if (beyond(t - x)) {
            m_rightNum = i;
            break;
        }
    }
}

void RemoteViewController::showTimeP() {
    if (!m_progressView) return;
    showProgressWithUnit(m_myType, m_add);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    m_progressView->update();
}

void RemoteViewController::updateDataWithFloatNumber(float d) {
    if (m_myType < 0 || m_myType > 2 || !m_progressView) return;
    m_add += d / (float)kPointsPerDay[m_myType] * 86400.0f;
    float middle = m_add;
    if (m_add < 0) middle = 0;
    else if (m_add > 86400) middle = 86400;
    showProgressWithUnit(m_myType, middle);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    m_add = middle;
}

void RemoteViewController::touchBegan(const QPointF& p) {
    m_percens = 0;
    m_pressing = true;
    QPointer<RemoteViewController> self(this);
    m_pressTimer = std::make_unique<UiTimer>(10, true, [self] {
        if (self) self->m_percens++;
    });
    m_startPoint = p;
    m_steering = p.y() >= rulerTop() && m_progressView;
    if (m_steering) {
        m_countNum = 0;
        m_ifSliding = true;
        m_canUpdateTime = false;
    }
}

void RemoteViewController::touchMoved(const QPointF& p) {
    if (!m_steering || !m_ifSliding || m_percens <= 19) return;
    updateDataWithFloatNumber((float)(m_startPoint.x() - p.x()));
    m_startPoint = p;
    if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
}

void RemoteViewController::touchEnded(const QPointF& p) {
    if (m_steering && m_ifSliding) {
        if (m_percens <= 19) {
            updateDataWithFloatNumber(p.x() < m_startPoint.x() ? 3.0f : -3.0f);
            if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
        }
        const int gen = ++m_seekCheck;
        QPointer<RemoteViewController> self(this);
        RunAfter(kSeekCheckMs, this, [self, gen] {
            if (self && gen == self->m_seekCheck) self->seekCheck();
        });
        m_canUpdateTime = true;
    }
    m_steering = false;
    m_pressing = false;
    m_pressTimer.reset();
}

void RemoteViewController::seekCheck() {
    if (m_countNum < 2) return;  // a newer press is in charge
    m_disPlayView->startSpinner();
    // The second under the marker, as the label shows it.
    const int second = std::clamp((int)m_add, 0, 86399);
    if (m_handle != 0) TESK_MediaSeekToTime(m_handle, second, 0, 0);
    m_ifSliding = false;
}

void RemoteViewController::mousePressEvent(QMouseEvent* e) {
    touchBegan(QPointF(Points::fromPx((int)e->position().x()), Points::fromPx((int)e->position().y())));
}

void RemoteViewController::mouseMoveEvent(QMouseEvent* e) {
    touchMoved(QPointF(Points::fromPx((int)e->position().x()), Points::fromPx((int)e->position().y())));
}

void RemoteViewController::mouseReleaseEvent(QMouseEvent* e) {
    touchEnded(QPointF(Points::fromPx((int)e->position().x()), Points::fromPx((int)e->position().y())));
}

void RemoteViewController::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_rulerArea && m_rulerArea->geometry().contains(e->position().toPoint())) tapAction();
}
