#include "storage/StorageSettingViewController.h"
#include <QJsonArray>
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
const char* const kStorage = "StorageInfo";
const char* const kGeneral = "General.General";
} // namespace

StorageSettingViewController::StorageSettingViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("StorageSettingViewController"));
}

StorageSettingViewController::~StorageSettingViewController() = default;

QString StorageSettingViewController::GBText(int mb) { return QString::asprintf("%.1fG", (double)((float)mb * (1.0f / 1024))); }

void StorageSettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    createNavgationbar();
    createTableView();
    requestDeviceInfo();
}

void StorageSettingViewController::createNavgationbar() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(239, 239, 244));
    setPalette(pal);
    m_bar = MyNavigationBar::makeCompactBar(this, "Configure_Memory", 200, 20, [this] { btnBackClicked(); });
    QFont tf = m_bar->titleLabel()->font();
    tf.setBold(true);
    m_bar->titleLabel()->setFont(tf);
    const double W = Points::fromPx(width());
    auto* save = new QPushButton(GUI::GUI_TS("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(Points::rect(W - 60, 10, 50, 30));
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
    connect(save, &QPushButton::clicked, this, [this] { btnSaveClicked(); });
    m_bar->setBtnRight(save);
    m_bar->showMyNavBar();
    m_saveBtn = save;
}

void StorageSettingViewController::createTableView() {
    const double W = Points::fromPx(width());
    double y = Points::fromPx(m_bar ? m_bar->geometry().bottom() + 1 : 66) + 20;
    auto row = [&](const char* key, double h) {
        auto* r = new QWidget(this);
        r->setObjectName(QLatin1String(key));
        r->setGeometry(Points::rect(0, y, W, h - 1));
        r->setAutoFillBackground(true);
        QPalette p = r->palette();
        p.setColor(QPalette::Window, Qt::white);
        r->setPalette(p);
        auto* t = new QLabel(GUI::GUI_TS(key), r);
        t->setGeometry(Points::rect(20, 0, 150, 66));
        // 20-point text that shrinks to fit the title's width.
        QFont f = t->font();
        int px = Points::pt(20);
        f.setPixelSize(px);
        while (px > 8 && QFontMetrics(f).horizontalAdvance(t->text()) > t->width()) f.setPixelSize(--px);
        t->setFont(f);
        t->setStyleSheet(QStringLiteral("color:black;"));
        y += h;
        return r;
    };
    auto value = [&](QWidget* r, int tag) {
        auto* l = new QLabel(GBText(0), r);
        l->setProperty("tag", tag);
        l->setGeometry(Points::rect(W - 120, 0, 100, 66));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = l->font();
        f.setPixelSize(Points::pt(18));
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color:black;"));
        return l;
    };
    m_total = value(row("Total_Capacity", 66), 101);
    m_remain = value(row("Residual_Capacity", 66), 102);
    QWidget* cover = row("Is_Cover", 88);
    auto* note = new QLabel(GUI::GUI_TS("Is_Cover_Content"), cover);
    note->setWordWrap(true);
    note->setGeometry(Points::rect(20, 55, W - 40, 33));
    QFont nf = note->font();
    nf.setPixelSize(Points::pt(12));
    note->setFont(nf);
    note->setStyleSheet(QStringLiteral("color:gray;"));
    m_switch = new UISwitch(cover);
    m_switch->setObjectName(QStringLiteral("coverSwitch"));
    m_switch->setProperty("tag", 103);
    const QSize s = m_switch->sizeHint();
    m_switch->setGeometry(cover->width() - Points::pt(20) - s.width(), Points::pt(33) - s.height() / 2, s.width(), s.height());
    connect(m_switch, &UISwitch::toggled, this, [this](bool on) { selectCover(on); });
    reloadData();
}

void StorageSettingViewController::reloadData() {
    if (m_total) m_total->setText(GBText(m_totalSpace));
    if (m_remain) m_remain->setText(GBText(m_remainSpace));
    if (m_switch) {
        const QSignalBlocker b(m_switch);
        m_switch->setOn(m_isCover);
    }
}

void StorageSettingViewController::requestDeviceInfo() {
    ProgressHUD::instance().showStatus(QString());
    const QByteArray id = m_devID.toUtf8();
    int r = TESK_DevGetConfigJson(MsgHandle(), id.constData(), kStorage, m_channelNum, -1, kTimeoutMs, 0);
    r |= TESK_DevGetConfigJson(MsgHandle(), id.constData(), kGeneral, m_channelNum, -1, kTimeoutMs, 0);
    // An unreachable device sends no answer: the overlay would stay for ever.
    if (r < 0) ProgressHUD::instance().showError(GUI::GUI_TS("Get_cfg_failed"));
}

void StorageSettingViewController::selectCover(bool on) { m_isCover = on; }

QJsonValue StorageSettingViewController::Parse(MsgContent* msg, bool* readable) {
    *readable = false;
    if (!msg->pData) return QJsonValue();
    const QByteArray bytes(static_cast<const char*>(msg->pData), (qsizetype)std::strlen(static_cast<const char*>(msg->pData)));
    if (!QUtf8StringView(bytes).isValidUtf8()) return QJsonValue();
    *readable = true;
    // Fragments are allowed: wrapped in a list to read any top-level value.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]");
    return doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : QJsonValue();
}

void StorageSettingViewController::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    ProgressHUD::instance().dismiss();
    if (!msg->str || !*msg->str) return;
    const QString name = QString::fromUtf8(msg->str);
    if (msg->id == kMsgGetConfigJson && msg->param1 >= 0) {
        bool readable = false;
        const QJsonValue v = Parse(msg, &readable);
        if (!readable) return;
        if (name == QLatin1String(kStorage)) {
            m_totalSpace = 0;
            m_remainSpace = 0;
            const QJsonArray parts = v.toObject().value(QLatin1String(kStorage)).toArray().at(0).toObject().value(QLatin1String("Partition")).toArray();
            for (int i = 0; i < parts.size() && i < kMaxPartitions; ++i) {
                const QJsonObject p = parts.at(i).toObject();
                m_totalSpace += JsonValueToInt(p.value(QLatin1String("TotalSpace")));
                m_remainSpace += JsonValueToInt(p.value(QLatin1String("RemainSpace")));
            }
            reloadData();
        } else if (name == QLatin1String(kGeneral)) {
            if (!v.isObject()) return;
            m_saveDic = v.toObject();
            const QString w = m_saveDic.value(QLatin1String(kGeneral)).toObject().value(QLatin1String("OverWrite")).toString();
            if (w == QLatin1String("OverWrite")) m_isCover = true;
            else if (w == QLatin1String("StopRecord")) m_isCover = false;
            reloadData();
        }
    } else if (msg->id == kMsgSetConfigJson && name == QLatin1String(kGeneral)) {
        if (msg->param1 < 0) ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        else dismissViewController(true);
    }
}

void StorageSettingViewController::btnSaveClicked() {
    if (m_saveDic.isEmpty() || !m_saveDic.value(QLatin1String(kGeneral)).isObject()) return;
    QJsonObject g = m_saveDic.value(QLatin1String(kGeneral)).toObject();
    g.insert(QStringLiteral("OverWrite"), m_isCover ? QStringLiteral("OverWrite") : QStringLiteral("StopRecord"));
    m_saveDic.insert(QLatin1String(kGeneral), g);
    const QByteArray text = QJsonDocument(m_saveDic).toJson(QJsonDocument::Indented);
    if (text.isEmpty()) return;
    // A device-wide record: written on channel -1, as it was read.
    if (TESK_DevSetConfigJson(MsgHandle(), m_devID.toUtf8().constData(), kGeneral, text.constData(), (int)text.size() + 1,
                              -1, kTimeoutMs, 0) < 0) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        return;
    }
    ProgressHUD::instance().showStatus(QString());
}

void StorageSettingViewController::btnBackClicked() { dismissViewController(true); }
