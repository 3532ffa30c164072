#pragma once
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include "shell/CameraParam.h"
#include "binding/ConfigScreen.h"
#include "shell/UISwitch.h"

class QLabel;

// The image page of a device's configuration: reads one channel's "Camera.Param", shows one
// switch that flips and mirrors the picture together, and writes the camera values back on
// Save. Members of the device's answer that this page does not edit go back as they came,
// members it did not carry are not sent (the scaffold's write rule); flip and mirror are
// written from the switch only when the user moved it.
class ImageSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    explicit ImageSettingViewController(QWidget* parent = nullptr);
    ~ImageSettingViewController() override;

    SDK_CameraParam cameraCfg() const { return m_cameraCfg; }
    void setCameraCfg(const SDK_CameraParam& c) { m_cameraCfg = c; }
    UISwitch* switchView() const { return m_switchView; }
    UISwitch* verticalSwitch() const { return nullptr; }
    UISwitch* horizontalSwitch() const { return nullptr; }
    bool canSaved() const { return m_canSaved; }
    bool isFlip() const { return m_isFlip; }
    QLabel* titleLabel() const { return m_rowLabel; }

    void initialData();
    void saveChange();
    void backAction();
    void gotoMenuViewController();

    // The camera values as this page holds them over the answer's members (a save sends those
    // the answer carried).
    QJsonObject cameraJson() const;

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;

private:
    void createView();
    void readAnswer(const ConfigAnswer& answer);

    SDK_CameraParam m_cameraCfg{};
    QPointer<UISwitch> m_switchView;
    bool m_canSaved = false;
    bool m_isFlip = false;
    bool m_switchTouched = false;
    QJsonObject m_readMember;
    QLabel* m_rowLabel = nullptr;
};
