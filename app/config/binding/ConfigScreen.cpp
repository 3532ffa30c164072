#include "binding/ConfigScreen.h"
#include "binding/NotReadBanner.h"
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "TeskSDK/TeskRecords.h"

ConfigScreen::ConfigScreen(QWidget* parent) : BaseViewController(parent), m_adapter(new ConfigAdapter(this)) {
    connect(m_adapter, &ConfigAdapter::configRead, this, [this](const ConfigAnswer& answer) {
        // One rule for every screen: an answer without the values asked is not read, and the
        // hooks see it as the refusal it is, so no screen shows or saves defaults as read.
        const std::optional<ConfigAnswer> refused = withoutValues(answer);
        const ConfigAnswer& a = refused ? *refused : answer;
        // Before the hook, so that the hook may still find the answer unusable.
        answerSeen(a);
        onConfigRead(a);
        // A reply nobody can read is said on every screen, unless the screen has said why.
        if (!m_quiet && a.unreadable() && ProgressHUD::instance().kind() != ProgressHUD::Error)
            showFailure("EE_DVR_OPT_CONFIG_PARSE_ERROR");
        // A device whose login was refused answers every read with the refusal: what the user
        // can act on is its words, whatever the screen said of the read (or if it said nothing).
        // A reader that is never shown (a capability look-up) leaves it to the screen it serves.
        if (!m_quiet && isVisible() && ResultWords::loginRefused(a.result.code))
            showFailureText(ResultWords::of(a.result.code));
        showReadState();
    });
    connect(m_adapter, &ConfigAdapter::configWritten, this, [this](const QString& n, SdkResult r) {
        onConfigWritten(n, r);
        // A write whose answer could not be read stored nothing the screen can know of: a screen
        // that said only "Save_Failed" for it says why.
        if (!m_quiet && r.code == EE_BAD_REPLY && ProgressHUD::instance().kind() == ProgressHUD::Error &&
            ProgressHUD::instance().text() == GUI::GUI_TS("Save_Failed"))
            showFailure(saveFailedKey(r));
    });
}

ConfigScreen::~ConfigScreen() = default;

void ConfigScreen::styleSaveKey(QPushButton* save) {
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"
                                       "QPushButton:disabled { color: rgba(255,255,255,110); }"));
    QFont f(QStringLiteral("Geeza Pro"));
    f.setPixelSize(Points::pt(18));
    save->setFont(f);
}

void ConfigScreen::createConfigBar(Bar bar) {
    if (bar.background.isValid()) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, bar.background);
        setPalette(pal);
    }
    std::function<void()> back = bar.onBack ? std::move(bar.onBack) : std::function<void()>([this] { dismissViewController(true); });
    m_bar = MyNavigationBar::makeCompactBar(this, bar.titleKey, bar.titleWidth, bar.titleHeight, std::move(back));
    if (bar.boldTitle) {
        QFont tf = m_bar->titleLabel()->font();
        tf.setBold(true);
        m_bar->titleLabel()->setFont(tf);
    }
    if (bar.onSave) {
        const double W = Points::fromPx(width());
        auto* save = new QPushButton(GUI::GUI_TS("Save"));
        save->setObjectName(QStringLiteral("saveButton"));
        save->setGeometry(Points::rect(W - 60, 10, 50, 30));
        styleSaveKey(save);
        // Values never read are never saved: they would overwrite the device's settings.
        connect(save, &QPushButton::clicked, this, [this, onSave = std::move(bar.onSave)] {
            if (valuesRead()) onSave();
        });
        m_bar->setBtnRight(save);
        m_saveBtn = save;
    }
    m_bar->showMyNavBar();
    showReadState();
}

bool ConfigScreen::readConfig(const QString& devId, const QString& name, int channel, int bufSize, ReadFor purpose) {
    if (purpose != ReadFor::Lookup) m_valueReads[name].listEntry = purpose == ReadFor::ChannelList ? m_channelNum : -1;
    const int r = purpose != ReadFor::Lookup ? sendRead(devId, name, channel, bufSize) : m_adapter->getConfig(devId, name, channel, bufSize);
    if (r >= 0) return true;
    showFailure("Get_cfg_failed");
    return false;
}

int ConfigScreen::sendRead(const QString& devId, const QString& name, int channel, int bufSize, int timeoutMs) {
    // A read sent again keeps its failure until its answer brings values.
    ValueRead& v = m_valueReads[name];
    v.devId = devId;
    v.channel = channel;
    v.bufSize = bufSize;
    v.timeoutMs = timeoutMs;
    v.answered = false;
    const int r = m_adapter->getConfig(devId, name, channel, bufSize, timeoutMs);
    if (r < 0) readFailedNow(name); // no answer will come
    showReadState();
    return r;
}

void ConfigScreen::answerSeen(const ConfigAnswer& a) {
    auto it = m_valueReads.find(a.name);
    if (it == m_valueReads.end()) {
        // A refusal that names no read of the screen (a device whose login failed answers every
        // request with the login's own words): it is still the answer to one of the reads in
        // flight, and each read gets one.
        if (a.result.ok()) return;
        it = std::find_if(m_valueReads.begin(), m_valueReads.end(), [](const ValueRead& v) { return !v.answered; });
        if (it == m_valueReads.end()) return;
    }
    it->answered = true;
    // Refused, timed out, unreadable, no text, or not the object asked for.
    it->failed = !(a.result.ok() && a.ok());
}

std::optional<ConfigAnswer> ConfigScreen::withoutValues(const ConfigAnswer& a) const {
    auto it = m_valueReads.constFind(a.name);
    if (it == m_valueReads.cend() || !a.result.ok() || !a.ok()) return std::nullopt;
    if (a.bringsValues(it->channel, it->listEntry)) return std::nullopt;
    ConfigAnswer r;
    r.name = a.name;
    r.result = SdkResult::of(EE_NO_VALUES);
    r.state = ConfigReadState::Refused;
    r.param2 = a.param2;
    r.param3 = a.param3;
    return r;
}

void ConfigScreen::readFailedNow(const QString& name) {
    auto it = m_valueReads.find(name);
    if (it == m_valueReads.end()) return;
    it->answered = true;
    it->failed = true;
}

void ConfigScreen::markNotRead(const QString& name) {
    readFailedNow(name);
    showReadState();
}

bool ConfigScreen::valuesRead() const {
    return std::all_of(m_valueReads.cbegin(), m_valueReads.cend(), [](const ValueRead& v) { return v.answered && !v.failed; });
}

bool ConfigScreen::valuesNotRead() const {
    return std::any_of(m_valueReads.cbegin(), m_valueReads.cend(), [](const ValueRead& v) { return v.failed; });
}

QFrame* ConfigScreen::notReadBanner() const { return m_banner && !m_banner->isHidden() ? m_banner : nullptr; }

bool ConfigScreen::allAnswered() const {
    return std::all_of(m_valueReads.cbegin(), m_valueReads.cend(), [](const ValueRead& v) { return v.answered; });
}

void ConfigScreen::readAgain() {
    // Reads still in flight may fail too: the key waits for them, so one tap reads all again.
    if (m_readingAgain || !allAnswered() || !valuesNotRead()) return;
    m_readingAgain = true;
    if (!m_quiet) showBusy(GUI::GUI_TS("Loading_Cfg2"));
    startReadAgain();
    showReadState();
}

void ConfigScreen::startReadAgain() {
    const QStringList names = m_valueReads.keys();
    for (const QString& name : names) {
        const ValueRead v = m_valueReads.value(name);
        if (v.failed) sendRead(v.devId, name, v.channel, v.bufSize, v.timeoutMs);
    }
}

QStringList ConfigScreen::failedReads() const {
    QStringList out;
    for (auto it = m_valueReads.cbegin(); it != m_valueReads.cend(); ++it)
        if (it->failed) out << it.key();
    return out;
}

void ConfigScreen::showReadState() {
    if (m_readingAgain && allAnswered()) {
        m_readingAgain = false;
        // The screen's own hook may have said something already; only the busy overlay goes.
        if (!m_quiet && ProgressHUD::instance().kind() == ProgressHUD::Status) endBusy();
    }
    if (m_saveBtn) m_saveBtn->setEnabled(valuesRead());
    if (m_quiet) return;
    if (!valuesNotRead()) {
        if (m_banner) m_banner->hide();
        moveFormDown(0);
        for (const QPointer<QWidget>& w : std::as_const(m_disabled))
            if (w) w->setEnabled(true);
        m_disabled.clear();
        return;
    }
    if (!m_banner) {
        m_banner = new NotReadBanner(this);
        m_readAgainBtn = m_banner->readAgainButton();
        connect(m_banner, &NotReadBanner::readAgainClicked, this, [this] { readAgain(); });
    }
    m_readAgainBtn->setEnabled(!m_readingAgain && allAnswered());
    // The value rows show what the screen started with, not the device's: out of reach.
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_banner || w == m_bar || w->isWindow() || !w->isEnabled()) continue;
        if (w == &ProgressHUD::instance()) continue;
        w->setEnabled(false);
        m_disabled << w;
    }
    placeBanner();
    m_banner->show();
    m_banner->raise();
    moveFormDown(m_banner->height());
}

void ConfigScreen::placeBanner() {
    if (m_banner) m_banner->place(m_bar ? m_bar->geometry().bottom() + 1 : 0);
}

void ConfigScreen::moveFormDown(int by) {
    // Widgets still where this put them go back first (their width may have followed the
    // window meanwhile); one the screen has placed anew since starts from there.
    for (const Shifted& s : std::as_const(m_shifted)) {
        if (!s.widget || s.widget->y() != s.placedTop) continue;
        QRect g = s.widget->geometry();
        g.setTop(g.top() - s.by);
        if (!s.shrunk) g.setBottom(g.bottom() - s.by);
        s.widget->setGeometry(g);
    }
    m_shifted.clear();
    if (by <= 0) return;
    const int top = m_bar ? m_bar->geometry().bottom() + 1 : 0;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_banner || w == m_bar || w->isWindow() || w == &ProgressHUD::instance()) continue;
        const QRect base = w->geometry();
        // What lies above the form (a background under the bar) stays; a form tucked a little
        // under the bar's edge (the alarm list) goes down to just under the banner.
        if (base.top() < top - Points::pt(4)) continue;
        const int shift = by + std::max(0, top - base.top());
        QRect placed = base.translated(0, shift);
        // A form that reaches the bottom keeps its bottom there: it gets shorter, not cut off.
        const bool shrunk = base.bottom() >= height() - 1 && base.height() > shift;
        if (shrunk) placed.setBottom(base.bottom());
        w->setGeometry(placed);
        m_shifted.push_back({w, w->y(), shift, shrunk});
    }
}

void ConfigScreen::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    placeBanner();
    if (m_banner && !m_banner->isHidden()) moveFormDown(m_banner->height());
}

bool ConfigScreen::writeConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                               ConfigAdapter::Ending ending, int failMs) {
    if (m_adapter->setConfig(devId, name, text, channel, ending) >= 0) return true;
    showFailure("Save_Failed", failMs);
    return false;
}

const char* ConfigScreen::saveFailedKey(SdkResult r) { return r.code == EE_BAD_REPLY ? "EE_BAD_REPLY" : "Save_Failed"; }

void ConfigScreen::showBusy(const QString& text) { ProgressHUD::instance().showStatus(text); }
void ConfigScreen::showBusy(const QString& text, int maskType) { ProgressHUD::instance().showStatus(text, maskType); }
void ConfigScreen::endBusy() { ProgressHUD::instance().dismiss(); }
bool ConfigScreen::isBusy() { return ProgressHUD::instance().isShown(); }
void ConfigScreen::showFailure(const char* key, int durationMs) { showFailureText(GUI::GUI_TS(key), durationMs); }
void ConfigScreen::showFailureText(const QString& text, int durationMs) { ProgressHUD::instance().showError(text, durationMs); }
void ConfigScreen::showSaved(const char* key, int durationMs) { ProgressHUD::instance().showSuccess(GUI::GUI_TS(key), durationMs); }
