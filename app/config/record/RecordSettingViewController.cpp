#include "record/RecordSettingViewController.h"
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QUtf8StringView>
#include <cmath>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "form/UISlider.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
constexpr int kMsgGetConfigJson = 5128;
constexpr int kMsgSetConfigJson = 5129;
const char* const kSupport = "SupportExtRecord";
const char* const kMain = "Record";
const char* const kExt = "ExtRecord";
enum Stream { MainStream = 0, ExtStream = 1 };
} // namespace

RecordSettingViewController::RecordSettingViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("RecordSettingViewController"));
}

RecordSettingViewController::~RecordSettingViewController() = default;

void RecordSettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(213, 213, 213));
    setPalette(pal);
    createViews();
    read(kSupport, -1);
}

void RecordSettingViewController::createViews() {
    m_bar = MyNavigationBar::makeCompactBar(this, "Configure_Video", 200, 20, [this] { btnBackClicked(); });
    const double W = Points::fromPx(width());
    auto* save = new QPushButton(GUI::GUI_TS("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(Points::rect(W - 60, 10, 50, 30));
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
    connect(save, &QPushButton::clicked, this, [this] { saveDone(); });
    m_bar->setBtnRight(save);
    m_bar->showMyNavBar();
    m_saveBtn = save;

    QFont f(QStringLiteral("Apple SD Gothic Neo"));
    f.setPixelSize(Points::pt(13));
    auto label = [&](const char* name, double y) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: black;"));
        l->setGeometry(Points::rect(10, y, 130, 40));
        return l;
    };
    m_streamLab = label("streamLab", 80);
    m_streamLab->setText(GUI::GUI_TS("Stream_setting"));
    if (!GUI::currentLanguage().startsWith(QLatin1String("zh"))) {
        QFont b = m_streamLab->font();
        b.setBold(true);
        b.setPixelSize(Points::pt(14));
        m_streamLab->setFont(b);
    }
    m_segView = new QTabBar(this);
    m_segView->setObjectName(QStringLiteral("segView"));
    m_segView->setDrawBase(false);
    m_segView->setExpanding(true);
    m_segView->setUsesScrollButtons(false);
    m_segView->setElideMode(Qt::ElideRight);
    m_segView->addTab(GUI::GUI_TS("Main_stream"));
    m_segView->setTabData(0, (int)MainStream);
    m_segView->addTab(GUI::GUI_TS("Sub_stream"));
    m_segView->setTabData(1, (int)ExtStream);
    m_segView->setCurrentIndex(0);
    m_segView->setGeometry(Points::rect(145, 85, std::min(W - 155, 210.0), 30));
    connect(m_segView, &QTabBar::currentChanged, this, [this](int i) { showParams(i); });

    m_timeLab = label("timeLab", 130);
    m_timeSlider = new UISlider(this);
    m_timeSlider->setObjectName(QStringLiteral("timeSlider"));
    m_timeSlider->setMinimumValue(0);
    m_timeSlider->setMaximumValue(30);
    m_timeSlider->setGeometry(Points::rect(145, 130, std::min(W - 155, 210.0), 40));
    m_lengthLab = label("lengthLab", 180);
    m_lengthSlider = new UISlider(this);
    m_lengthSlider->setObjectName(QStringLiteral("lengthSlider"));
    m_lengthSlider->setMinimumValue(1);
    m_lengthSlider->setMaximumValue(120);
    m_lengthSlider->setGeometry(Points::rect(145, 180, std::min(W - 155, 210.0), 40));
    setTimeLabText(0);
    setLengthLabText(1);
    connect(m_timeSlider, &UISlider::valueChangedF, this, [this](double v) {
        if (m_timeSlider->property("updating").toBool()) return;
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
    m_timeLab->setText(GUI::GUI_TS("Prerecord") + QString::number(v) + GUI::GUI_TS("Second"));
}

void RecordSettingViewController::setLengthLabText(int v) {
    m_lengthLab->setText(GUI::GUI_TS("Length") + QString::number(v) + GUI::GUI_TS("m"));
}

void RecordSettingViewController::read(const char* name, int channel) {
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Loading_Cfg2"));
    if (TESK_DevGetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), name, 0, channel, kTimeoutMs, 0) < 0) {
        // No answer will come for this one.
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
        removeSegments();
        return;
    }
    m_pendingReads.insert(QLatin1String(name));
}

SDK_RECORDCONFIG* RecordSettingViewController::selectedRecord() {
    const int i = m_segView->currentIndex();
    if (i < 0) return nullptr;
    return m_segView->tabData(i).toInt() == ExtStream ? &m_aux : &m_main;
}

void RecordSettingViewController::removeSegments() {
    QSignalBlocker block(m_segView);
    while (m_segView->count()) m_segView->removeTab(0);
}

void RecordSettingViewController::showParams(int segment) {
    if (segment < 0 || segment >= m_segView->count()) return;
    updateParams(m_segView->tabData(segment).toInt() == ExtStream ? m_aux : m_main);
}

void RecordSettingViewController::updateParams(const SDK_RECORDCONFIG& r) {
    m_timeSlider->setProperty("updating", true);
    m_lengthSlider->setProperty("updating", true);
    m_lengthSlider->setValue(r.iPacketLength);
    m_timeSlider->setValue(r.iPreRecord);
    m_timeSlider->setProperty("updating", false);
    m_lengthSlider->setProperty("updating", false);
    setLengthLabText(r.iPacketLength);
    setTimeLabText(r.iPreRecord);
}

void RecordSettingViewController::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    if (msg->id == kMsgGetConfigJson) readReply(msg);
    else if (msg->id == kMsgSetConfigJson) writeReply(msg);
}

void RecordSettingViewController::readReply(MsgContent* msg) {
    const QString name = QString::fromUtf8(msg->str ? msg->str : "");
    if (!m_pendingReads.remove(name)) return;
    QJsonObject member;
    bool ok = msg->param1 >= 0 && msg->pData;
    if (ok) {
        const char* text = static_cast<const char*>(msg->pData);
        const QByteArray bytes(text, (qsizetype)std::strlen(text));
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        ok = QUtf8StringView(bytes).isValidUtf8() && err.error == QJsonParseError::NoError && doc.isObject();
        if (ok) {
            const QJsonValue v = doc.object().value(doc.object().value(QLatin1String("Name")).toString());
            ok = v.isObject();
            member = v.toObject();
        }
    }
    if (!ok) {
        // Also an answer without usable data: the overlay must not stay up for ever.
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
        removeSegments();
        if (name == QLatin1String(kSupport)) m_mainAble = m_auxAble = false;
        return;
    }
    if (m_pendingReads.isEmpty()) ProgressHUD::instance().dismiss();
    if (name == QLatin1String(kSupport)) {
        const int ability = JsonValueToInt(member.value(QLatin1String("AbilityPram")));
        QSignalBlocker block(m_segView);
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
        m_auxReceived = member;
        m_auxRead = true;
    } else {
        m_mainReceived = member;
        m_mainRead = true;
    }
    if (selectedRecord() == &r) updateParams(r);
}

bool RecordSettingViewController::write(const char* name) {
    const bool ext = std::strcmp(name, kExt) == 0;
    const QByteArray text = QJsonDocument(recordcfg::Write(ext ? m_aux : m_main, ext ? m_auxReceived : m_mainReceived, !m_modeChosen))
                                .toJson(QJsonDocument::Indented);
    return TESK_DevSetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), name, text.constData(), (int)text.size() + 1,
                                 m_channelNum, kTimeoutMs, 0) >= 0;
}

void RecordSettingViewController::saveDone() {
    if (m_saving) return;
    // Nothing to write, or a stream whose read failed (its record is all zero).
    if ((!m_mainAble && !m_auxAble) || (m_mainAble && !m_mainRead) || (m_auxAble && !m_auxRead)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
        return;
    }
    if (m_mainAble && m_auxAble) {
        const int i = m_segView->currentIndex();
        const bool mainRecords = i >= 0 && m_segView->tabData(i).toInt() == MainStream;
        m_main.iRecordMode = mainRecords ? 1 : 0;
        m_aux.iRecordMode = mainRecords ? 0 : 1;
        m_modeChosen = true;
    }
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Saving"));
    if (!write(m_mainAble ? kMain : kExt)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        return;
    }
    m_saving = true;
}

void RecordSettingViewController::writeReply(MsgContent* msg) {
    if (!m_saving) return;
    const QString name = QString::fromUtf8(msg->str ? msg->str : "");
    if (name != QLatin1String(kMain) && name != QLatin1String(kExt)) return;
    if (msg->param1 < 0) {
        m_saving = false;
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        return;
    }
    if (m_mainAble && m_auxAble && name != QLatin1String(kExt)) {
        if (!write(kExt)) {
            m_saving = false;
            ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        }
        return;
    }
    m_saving = false;
    ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
    gotoMenuViewController();
}

void RecordSettingViewController::btnBackClicked() { gotoMenuViewController(); }

void RecordSettingViewController::gotoMenuViewController() { dismissViewController(true); }
