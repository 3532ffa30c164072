#include "binding/ConfigScreen.h"
#include "binding/NotReadBanner.h"
#include "form/FormValues.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include "shell/ConfigWrite.h"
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
    connect(m_adapter, &ConfigAdapter::configWritten, this, &ConfigScreen::writeAnswered);
}

void ConfigScreen::writeAnswered(const QString& n, SdkResult r) {
    auto it = m_valueReads.find(n);
    if (it != m_valueReads.end() && !it->writing.isUndefined()) {
        // Taken: the device now holds what was sent, which the next save goes over.
        if (r.ok()) {
            if (it->channel < 0 && it->writingChannel >= 0 && it->values.isArray()) {
                QJsonArray list = it->values.toArray();
                if (it->writingChannel < list.size()) list[it->writingChannel] = it->writing;
                it->values = list;
            } else {
                it->values = it->writing;
            }
        }
        it->writing = QJsonValue(QJsonValue::Undefined);
    }
    onConfigWritten(n, r);
    // A write whose answer could not be read stored nothing the screen can know of: a screen
    // that said only "Save_Failed" for it says why.
    if (!m_quiet && r.code == EE_BAD_REPLY && ProgressHUD::instance().kind() == ProgressHUD::Error &&
        ProgressHUD::instance().text() == GUI::GUI_TS("Save_Failed"))
        showFailure(saveFailedKey(r));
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
    // The compact bar sits under the strip of the bar's colour where the phone's status bar was.
    QVBoxLayout* column = screenLayout();
    column->setContentsMargins(0, m_bar->y(), 0, 0);
    m_bar->setFixedHeight(m_bar->height());
    column->insertWidget(0, m_bar);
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

QVBoxLayout* ConfigScreen::screenLayout() {
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) return column;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void ConfigScreen::setBody(QWidget* body) {
    if (m_body == body) return;
    QVBoxLayout* column = screenLayout();
    if (m_body) {
        column->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    body->setParent(this);
    column->addWidget(body, 1);
    body->show();
}

bool ConfigScreen::readConfig(const QString& devId, const QString& name, int channel, int bufSize, ReadFor purpose) {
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
    if (r < 0) readFailedNow(name, whyOf(r)); // no answer will come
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
    it->why = it->failed ? whyOf(a) : QString();
    it->refusedLogin = it->failed && ResultWords::loginRefused(a.result.code);
    it->values = it->failed ? QJsonValue(QJsonValue::Undefined) : a.values(it->channel);
}

std::optional<ConfigAnswer> ConfigScreen::withoutValues(const ConfigAnswer& a) const {
    auto it = m_valueReads.constFind(a.name);
    if (it == m_valueReads.cend() || !a.result.ok() || !a.ok()) return std::nullopt;
    if (a.bringsValues(it->channel)) return std::nullopt;
    ConfigAnswer r;
    r.name = a.name;
    r.result = SdkResult::of(EE_NO_VALUES);
    r.state = ConfigReadState::Refused;
    r.param2 = a.param2;
    r.param3 = a.param3;
    return r;
}

void ConfigScreen::readFailedNow(const QString& name, const QString& why) {
    auto it = m_valueReads.find(name);
    if (it == m_valueReads.end()) return;
    it->answered = true;
    it->failed = true;
    it->why = why;
    it->values = QJsonValue(QJsonValue::Undefined);
}

void ConfigScreen::markNotRead(const QString& name) {
    // The answer came, but not with what the screen needs of it; a read that failed already
    // keeps its own words (the device's refusal says more).
    auto it = m_valueReads.constFind(name);
    const bool said = it != m_valueReads.cend() && it->answered && it->failed && !it->why.isEmpty();
    readFailedNow(name, said ? it->why : whyOf(EE_NO_VALUES));
    showReadState();
}

void ConfigScreen::readAs(const QString& name, const QJsonValue& values) {
    auto it = m_valueReads.find(name);
    if (it != m_valueReads.end() && !it->failed) it->values = values;
}

void ConfigScreen::readAs(const QString& name, JObject* record) {
    // The record prints the item it is bound to (an object or a list): that tree's values.
    const QJsonDocument doc = QJsonDocument::fromJson(record && record->IsBound() ? QByteArray(record->ToString()) : QByteArray());
    readAs(name, doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(QJsonValue::Undefined));
}

QString ConfigScreen::whyOf(int code) {
    // A request that could not go out: the device cannot be reached.
    if (code == EE_DEAD) return GUI::GUI_TS("EE_CONNECT_FAILED");
    return ResultWords::of(code);
}

QString ConfigScreen::whyOf(const ConfigAnswer& a) {
    switch (a.state) {
    case ConfigReadState::Refused:
        // The member the SDK found wrong, as the device names it.
        if (!a.problem.isEmpty()) return whyOf(a.result.code) + QStringLiteral(" (%1)").arg(a.problem.section(QStringLiteral(": "), 0, 0));
        return whyOf(a.result.code);
    case ConfigReadState::NotText:
    case ConfigReadState::NotJson: return whyOf(EE_BAD_REPLY);
    case ConfigReadState::NoText: return whyOf(EE_NO_VALUES);
    case ConfigReadState::Read: break;
    }
    return QString();
}

QStringList ConfigScreen::notReadWhy() const {
    QStringList refusals, others;
    for (const ValueRead& v : m_valueReads) {
        if (!v.failed || v.why.isEmpty()) continue;
        QStringList& into = v.refusedLogin ? refusals : others;
        if (!into.contains(v.why)) into << v.why;
    }
    // A refused login explains every other failure: it comes first.
    for (const QString& w : others)
        if (!refusals.contains(w)) refusals << w;
    return refusals;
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
        if (m_banner) m_banner->clear();
    } else {
        if (!m_banner) {
            m_banner = new NotReadBanner(this, m_bar);
            m_readAgainBtn = m_banner->readAgainButton();
            connect(m_banner, &NotReadBanner::readAgainClicked, this, [this] { readAgain(); });
        }
        m_readAgainBtn->setEnabled(!m_readingAgain && allAnswered());
        m_banner->setWhy(notReadWhy());
        m_banner->showOn();
    }
    // Until every read brought its values (while they are read too), no value is shown: what
    // the form holds then is the screen's start, not the device's.
    FormValues::setBlank(this, !valuesRead());
}

bool ConfigScreen::writeConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                               ConfigAdapter::Ending ending, int failMs) {
    if (sendWrite(devId, name, text, channel, ending) >= 0) return true;
    showFailure("Save_Failed", failMs);
    return false;
}

QJsonValue ConfigScreen::readRecordFor(const ValueRead& v, int channel) {
    if (v.channel < 0 && channel >= 0 && v.values.isArray()) {
        const QJsonArray list = v.values.toArray();
        return channel < list.size() ? list.at(channel) : QJsonValue(QJsonValue::Undefined);
    }
    return v.values;
}

int ConfigScreen::sendWrite(const QString& devId, const QString& name, const QByteArray& text, int channel,
                            ConfigAdapter::Ending ending, int timeoutMs) {
    auto it = m_valueReads.find(name);
    if (it == m_valueReads.end()) return m_adapter->setConfig(devId, name, text, channel, ending, timeoutMs);
    // Nothing of the device's was read to write over: sending the screen's record would put
    // its defaults in place of the device's settings.
    const configwrite::Write w = configwrite::over(readRecordFor(*it, channel), name, text);
    switch (w.kind) {
    case configwrite::Write::NotRead: return EE_NO_VALUES;
    case configwrite::Write::NotJson: return EE_PARAM;
    case configwrite::Write::NoChange:
        // The device holds it already. Answered as a write would be, later.
        QMetaObject::invokeMethod(this, [this, name] { writeAnswered(name, SdkResult::of(1)); }, Qt::QueuedConnection);
        return 0;
    case configwrite::Write::Send: break;
    }
    const int r = m_adapter->setConfig(devId, name, w.text, channel, ending, timeoutMs);
    if (r >= 0) {
        it->writing = w.record;
        it->writingChannel = channel;
    }
    return r;
}

const char* ConfigScreen::saveFailedKey(SdkResult r) { return r.code == EE_BAD_REPLY ? "EE_BAD_REPLY" : "Save_Failed"; }

void ConfigScreen::showBusy(const QString& text) { ProgressHUD::instance().showStatus(text); }
void ConfigScreen::showBusy(const QString& text, int maskType) { ProgressHUD::instance().showStatus(text, maskType); }
void ConfigScreen::endBusy() { ProgressHUD::instance().dismiss(); }
bool ConfigScreen::isBusy() { return ProgressHUD::instance().isShown(); }
void ConfigScreen::showFailure(const char* key, int durationMs) { showFailureText(GUI::GUI_TS(key), durationMs); }
void ConfigScreen::showFailureText(const QString& text, int durationMs) { ProgressHUD::instance().showError(text, durationMs); }
void ConfigScreen::showSaved(const char* key, int durationMs) { ProgressHUD::instance().showSuccess(GUI::GUI_TS(key), durationMs); }
