#include "binding/ConfigControllerBase.h"
#include <QLoggingCategory>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"

Q_LOGGING_CATEGORY(lcConfigBinding, "tesk.config.binding", QtInfoMsg)

namespace {
constexpr int kMsgGetConfigJson = 5128;
constexpr int kMsgSetConfigJson = 5129;

void EndOverlayWithError(const char* key) { ProgressHUD::instance().showError(GUI::GUI_TS(key)); }
} // namespace

ConfigControllerBase::ConfigControllerBase(QWidget* parent) : BaseViewController(parent) {}

ConfigControllerBase::~ConfigControllerBase() = default;

void ConfigControllerBase::viewDidLoad() {
    BaseViewController::viewDidLoad();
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
    TESK_DevGetConfigJson(MsgHandle(), p->devId.toUtf8().constData(), p->name.toUtf8().constData(), 0,
                          (int)p->channel, kTimeoutMs, 0);
    return 0;
}

int ConfigControllerBase::SetConfig() {
    for (const QString& name : m_cfgs.keys()) SetConfig(name);
    return 0;
}

int ConfigControllerBase::SetConfig(const QString& name) {
    std::shared_ptr<CfgParam> p = m_cfgs.value(name);
    if (!p || (p->isGet && p->cfgTmp.isNull())) {
        EndOverlayWithError("Json_Parse_F");
        return 0;
    }
    if (!p->isSet) return 0;
    if (p->isGet && !p->readOk) {
        // The record holds nothing read from this device: writing it would overwrite the
        // device's settings with stale or empty values.
        EndOverlayWithError("Get_cfg_failed");
        return 0;
    }
    p->UpdateToJson();
    const QByteArray text = p->cfg ? QByteArray(p->cfg->ToString()) : QByteArray();
    if (text.isEmpty()) {
        // Nothing to send, so no answer will come to end the overlay.
        EndOverlayWithError("Json_Parse_F");
        return 0;
    }
    if (p->isGet && text == p->parsedPrint) {
        // Unchanged: the save is complete without a round trip to the device.
        p->errorCode = 1;
        OnSetConfig(p.get());
        return 0;
    }
    TESK_DevSetConfigJson(MsgHandle(), p->devId.toUtf8().constData(), p->name.toUtf8().constData(),
                          text.constData(), (int)text.size(), (int)p->channel, kTimeoutMs, 0);
    return 0;
}

void ConfigControllerBase::OnTeskSDKResult(MsgContent* msg) {
    if (!msg || (msg->id != kMsgGetConfigJson && msg->id != kMsgSetConfigJson)) return;
    const QString name = QString::fromUtf8(msg->str ? msg->str : "");
    std::shared_ptr<CfgParam> keep = m_cfgs.value(name); // alive through the hooks
    CfgParam* p = keep.get();
    if (p) {
        p->errorCode = msg->param1;
        p->typeInfo = msg->param3;
        p->param2 = msg->param2;
    }
    if (msg->id == kMsgSetConfigJson) {
        OnSetConfig(p);
        return;
    }
    if (!p || p->errorCode < 0 || !p->cfg) {
        if (p && p->errorCode < 0) p->readOk = false;
        OnGetConfig(p);
        return;
    }
    if (!msg->pData) return; // no text: the screen keeps waiting for this name
    HandleGetAnswer(p, msg);
    OnGetConfig(p);
}

void ConfigControllerBase::HandleGetAnswer(CfgParam* p, MsgContent* msg) {
    const char* data = static_cast<const char*>(msg->pData);
    const QByteArray bytes(data, (qsizetype)std::strlen(data));
    const QString text = GUI::ToNSStr(bytes);
    // Neither UTF-8 nor GB 18030: no text, and the record parses nothing.
    p->cfgTmp = (text.isEmpty() && !bytes.isEmpty()) ? QString() : text;
    if (!p->cfgTmp.isNull() && p->channel >= 0) {
        // The device answers a channel under "<name>.[<channel>]"; the record binds to its
        // plain name.
        const QString asked = QString::fromUtf8(msg->str ? msg->str : "") + QStringLiteral(".[%1]").arg(p->channel);
        p->cfgTmp.replace(asked, p->name);
    }
    const QByteArray utf8 = p->cfgTmp.toUtf8();
    const int r = p->cfg->Parse(p->cfgTmp.isNull() ? nullptr : utf8.constData());
    p->parsedPrint = QByteArray(p->cfg->ToString());
    p->readOk = !p->cfgTmp.isNull();
    // Configuration texts carry passwords and keys: only sizes and results are logged.
    qCDebug(lcConfigBinding) << "config" << p->name << "bytes" << bytes.size() << "parse" << r << "bound"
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
