#include "binding/ConfigControllerBase.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConfigBinding, "tesk.config.binding", QtInfoMsg)

ConfigControllerBase::ConfigControllerBase(QWidget* parent) : ConfigScreen(parent) {}

ConfigControllerBase::~ConfigControllerBase() = default;

void ConfigControllerBase::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    m_commboxArray.clear();
}

void ConfigControllerBase::AddConfig(std::shared_ptr<CfgParam> param) {
    if (!param || m_cfgs.contains(param->name)) return;
    m_cfgs.insert(param->name, param);
    if (param->isSet) ++m_nSetCfgCount;
    if (param->isGet) ++m_nGetCfgCount;
}

void ConfigControllerBase::RemoveConfig(const QString& name) { m_cfgs.remove(name); }

void ConfigControllerBase::RemoveAllConfig() { m_cfgs.clear(); }

std::shared_ptr<CfgParam> ConfigControllerBase::GetConfigParam(const QString& name) const {
    return m_cfgs.value(name);
}

int ConfigControllerBase::GetConfig() {
    for (const QString& name : m_cfgs.keys()) GetConfig(name);
    return 0;
}

int ConfigControllerBase::GetConfig(const QString& name) {
    std::shared_ptr<CfgParam> p = m_cfgs.value(name);
    if (!p || !p->isGet) return 0;
    const int r = sendRead(p->devId, p->name, (int)p->channel, 0, kTimeoutMs);
    if (r < 0) failLater(p->name, r, false);
    return 0;
}

int ConfigControllerBase::SetConfig() {
    for (const QString& name : m_cfgs.keys()) SetConfig(name);
    return 0;
}

int ConfigControllerBase::SetConfig(const QString& name) {
    std::shared_ptr<CfgParam> p = m_cfgs.value(name);
    if (!p || (p->isGet && p->cfgTmp.isNull())) {
        showFailure("Json_Parse_F");
        return 0;
    }
    if (!p->isSet) return 0;
    if (p->isGet && !p->readOk) {
        // The record holds nothing read from this device: writing it would overwrite the
        // device's settings with stale or empty values.
        showFailure("Get_cfg_failed");
        return 0;
    }
    p->UpdateToJson();
    const QByteArray text = p->cfg ? QByteArray(p->cfg->ToString()) : QByteArray();
    if (text.isEmpty()) {
        // Nothing to send, so no answer will come to end the overlay.
        showFailure("Json_Parse_F");
        return 0;
    }
    // The scaffold's write rule: an unchanged record is answered as taken without being sent.
    const int r = sendWrite(p->devId, p->name, text, (int)p->channel, ConfigAdapter::Ending::None, kTimeoutMs);
    if (r < 0) failLater(p->name, r, true);
    return 0;
}

void ConfigControllerBase::failLater(const QString& name, int code, bool write) {
    // Delivered on a later turn, as an answer would be: the hooks never run inside the call
    // that asked.
    QMetaObject::invokeMethod(
        this,
        [this, name, code, write] {
            if (write) {
                onConfigWritten(name, SdkResult::of(code));
                return;
            }
            ConfigAnswer refused;
            refused.name = name;
            refused.result = SdkResult::of(code);
            refused.state = ConfigReadState::Refused;
            onConfigRead(refused);
        },
        Qt::QueuedConnection);
}

CfgParam* ConfigControllerBase::takeAnswer(const QString& name, int param1, int param2, int param3,
                                           std::shared_ptr<CfgParam>& keep) {
    keep = m_cfgs.value(name); // alive through the hooks
    CfgParam* p = keep.get();
    if (p) {
        p->errorCode = param1;
        p->typeInfo = param3;
        p->param2 = param2;
    }
    return p;
}

void ConfigControllerBase::onConfigWritten(const QString& name, SdkResult result) {
    std::shared_ptr<CfgParam> keep;
    OnSetConfig(takeAnswer(name, result.code, 0, 0, keep));
}

void ConfigControllerBase::onConfigRead(const ConfigAnswer& answer) {
    std::shared_ptr<CfgParam> keep;
    CfgParam* p = takeAnswer(answer.name, answer.result.code, answer.param2, answer.param3, keep);
    if (!p || p->errorCode < 0 || !p->cfg) {
        if (p && p->errorCode < 0) p->readOk = false;
        OnGetConfig(p);
        return;
    }
    if (!answer.hasData) return; // the screen keeps waiting
    HandleGetAnswer(p, answer);
    OnGetConfig(p);
}

void ConfigControllerBase::HandleGetAnswer(CfgParam* p, const ConfigAnswer& answer) {
    // Neither UTF-8 nor GB 18030: no text, and the record parses nothing.
    p->cfgTmp = answer.state == ConfigReadState::NotText ? QString() : (answer.text.isNull() ? QStringLiteral("") : answer.text);
    if (!p->cfgTmp.isNull() && p->channel >= 0) {
        // The device answers a channel under "<name>.[<channel>]"; the record binds to its
        // plain name.
        const QString asked = answer.name + QStringLiteral(".[%1]").arg(p->channel);
        p->cfgTmp.replace(asked, p->name);
    }
    const QByteArray utf8 = p->cfgTmp.toUtf8();
    const int r = p->cfg->Parse(p->cfgTmp.isNull() ? nullptr : utf8.constData());
    p->readOk = !p->cfgTmp.isNull();
    // A save goes over the record as this parse bound it (the record's name is the member's).
    if (p->readOk && p->cfg->IsBound()) readAs(answer.name, p->cfg);
    // Configuration texts carry passwords and keys: only sizes and results are logged.
    qCDebug(lcConfigBinding) << "config" << p->name << "bytes" << answer.bytes.size() << "parse" << r << "bound"
                             << p->cfg->IsBound();
}

void ConfigControllerBase::OnGetConfig(CfgParam* p) {
    if (!p) return;
    if (!p->autoUJ && p->errorCode >= 1) OnInitAutoUI(p);
    p->UpdateToUI();
    if (p->errorCode < 0) m_canSave = false;
}

void ConfigControllerBase::OnSetConfig(CfgParam* p) {
    if (!p) return;
    p->UpdateToJson();
}
