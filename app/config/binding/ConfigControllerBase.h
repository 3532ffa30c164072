#pragma once
#include <QList>
#include <QMap>
#include <QPointer>
#include <memory>
#include "binding/CfgParam.h"
#include "binding/ConfigScreen.h"

class UICommbox;

// Base of the configuration screens that work through registered configurations: reads
// them from the device, decodes and parses each answer into its record, hands it to the
// screen through the hooks, and writes changed records back.
class ConfigControllerBase : public ConfigScreen {
    Q_OBJECT
public:
    explicit ConfigControllerBase(QWidget* parent = nullptr);
    ~ConfigControllerBase() override;

    // The first registration of a name wins; later ones are ignored.
    void AddConfig(std::shared_ptr<CfgParam> param);
    void RemoveConfig(const QString& name);
    void RemoveAllConfig();
    std::shared_ptr<CfgParam> GetConfigParam(const QString& name) const;
    virtual bool CheckParams() { return true; }

    int GetConfig();
    int GetConfig(const QString& name);
    int SetConfig();
    int SetConfig(const QString& name);

    int nGetCfgCount() const { return m_nGetCfgCount; }
    int nSetCfgCount() const { return m_nSetCfgCount; }
    bool canSave() const { return m_canSave; }
    const QMap<QString, std::shared_ptr<CfgParam>>& cfgs() const { return m_cfgs; }
    QList<QPointer<UICommbox>>& commboxArray() { return m_commboxArray; }

protected:
    void viewDidLoad() override;
    // Each given the registration the answer belongs to, or null for an unknown name.
    virtual void OnGetConfig(CfgParam* param);
    virtual void OnSetConfig(CfgParam* param);
    virtual void OnInitAutoUI(CfgParam* param) { (void)param; }
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;

private:
    // A request that could not go out gets no answer: it ends as a refused one, so the
    // screen's failure path runs and no overlay waits for ever.
    void failLater(const QString& name, int code, bool write);
    CfgParam* takeAnswer(const QString& name, int param1, int param2, int param3, std::shared_ptr<CfgParam>& keep);
    void HandleGetAnswer(CfgParam* p, const ConfigAnswer& answer);

    QMap<QString, std::shared_ptr<CfgParam>> m_cfgs;
    int m_nGetCfgCount = 0;
    int m_nSetCfgCount = 0;
    bool m_canSave = true;
    QList<QPointer<UICommbox>> m_commboxArray;
};
