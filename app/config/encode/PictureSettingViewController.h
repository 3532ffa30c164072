#pragma once
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include "encode/EncodeCapabilityData.h"
#include "binding/ConfigScreen.h"

class QLabel;
class QListWidget;
class FormPage;
class UISwitch;

struct SDK_VIDEO_FORMAT {
    int32_t iCompression; // list positions; -1: a name the lists do not hold
    int32_t iResolution;
    int32_t iBitRateControl;
    int32_t iQuality;
    int32_t nFPS;
    int32_t nBitRate;
    int32_t iGOP;
};
struct SDK_AUDIO_FORMAT {
    int32_t nBitRate;
    int32_t nFrequency;
    int32_t nMaxVolume;
};
struct SDK_MEDIA_FORMAT {
    SDK_VIDEO_FORMAT vfFormat;
    SDK_AUDIO_FORMAT afFormat;
    bool bVideoEnable;
    bool bAudioEnable;
};
struct SDK_CONFIG_ENCODE_SIMPLIIFY {
    SDK_MEDIA_FORMAT dstMainFmt;
    SDK_MEDIA_FORMAT dstExtraFmt;
};
struct SDK_EncodeConfigAll_SIMPLIIFY {
    SDK_CONFIG_ENCODE_SIMPLIIFY vEncodeConfigAll[32];
};

// The encoding page of one channel: main and extra stream resolution, frame rate, quality and
// audio, and whether the extra stream's video is sent. Offers only what the device's encoder
// can carry for both streams together. Reads "Simplify.Encode" (then "EncodeCapability") for
// the whole device and writes the channel's entry back; members of the device's entry this
// page does not edit go back as they came.
class PictureSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    // Row tags; the choice list takes the tag of its row + 900.
    enum RowTag { kMainRes = 61, kMainFps = 102, kMainQuality = 143, kSubRes = 301, kSubFps = 342, kSubQuality = 383 };

    explicit PictureSettingViewController(QWidget* parent = nullptr);
    ~PictureSettingViewController() override;

    void setTotalCNum(int n) { m_totalCNum = n; }
    int totalCNum() const { return m_totalCNum; }

    // What the user does.
    void btnClicked(int rowTag);
    void pickListRow(int row);
    void cleanBtnClicked();
    void btnSaveClicked();
    void btnBackClicked();
    void videoValueChanged();

    // The rules over the current choices.
    void CheckSubResRate();
    uint32_t GetMainResMark() const;
    uint32_t GetSubResMark(int R) const;
    static QString GetResolutionByNO(int index);

    // State for tests and the owner.
    bool canSetting() const { return m_canSetting; }
    bool capabilityArrived() const { return m_capabilityArrived; }
    int nMinSubRes() const { return m_nMinSubRes; }
    const CONFIG_EncodeAbility& encodeCfg() const { return m_encodeCfg; }
    const SDK_CONFIG_ENCODE_SIMPLIIFY& channelCfg() const;
    QLabel* valueLabel(int rowTag) const;
    UISwitch* mainVoiceSwitch() const { return m_voice; }
    UISwitch* subVoiceSwitch() const { return m_subVoice; }
    UISwitch* videoSwitch() const { return m_enVideo; }
    QListWidget* choiceList() const { return m_list; }
    QStringList dwMaskArray() const { return m_dwMaskArray; }
    QPushButton* rowButton(int rowTag) const;
    // The JSON text of the channel's entry as Save writes it.
    QJsonObject channelJson() const;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;

private:
    void createView();
    // True when the overlay stays as it is: a further read went out (the loading words stay)
    // or could not (its failure is said).
    bool readAnswer(const ConfigAnswer& answer);
    void UpdateParam(bool toControls);
    void SetLableRes(QLabel* l, int index);
    void SetLableRate(QLabel* l, int value);
    void SetLableQuality(QLabel* l, int quality);
    void UpdateResTableV(const QList<int>& indices);
    void UpdateRateTableV(int n, bool leadingBlank);
    void gotoMenuViewController();
    void dismissLater(int ms);

    int m_totalCNum = 0;
    SDK_EncodeConfigAll_SIMPLIIFY m_cfg;
    CONFIG_EncodeAbility m_encodeCfg;
    bool m_canSetting = true;
    bool m_recordShown = false;
    bool m_capabilityArrived = false;
    int m_nMinSubRes = 2;
    QStringList m_dwMaskArray;
    int m_valueSave[32] = {};
    // The channel's entry as the device sent it, and its names the lists do not hold.
    QJsonObject m_readEntry;

    FormPage* m_page = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_mainRes = nullptr;
    QLabel* m_mainFps = nullptr;
    QLabel* m_mainQuality = nullptr;
    QLabel* m_subRes = nullptr;
    QLabel* m_subFps = nullptr;
    QLabel* m_subQuality = nullptr;
    UISwitch* m_voice = nullptr;
    UISwitch* m_subVoice = nullptr;
    UISwitch* m_enVideo = nullptr;
    QList<QPushButton*> m_rowButtons;
    QStringList m_qualityArray;
};
