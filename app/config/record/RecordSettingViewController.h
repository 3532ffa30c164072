#pragma once
#include <QJsonObject>
#include <QSet>
#include <QString>
#include "record/RecordConfig.h"
#include "binding/ConfigScreen.h"

class QLabel;
class FormRow;
class QTabBar;
class UISlider;

// A channel's recording: pre-record seconds and file length for the main stream ("Record")
// and, where the device has it, the extra stream ("ExtRecord"); with both, the selected
// segment decides which of the two records. Schedules and masks go back as they came.
class RecordSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    explicit RecordSettingViewController(QWidget* parent = nullptr);
    ~RecordSettingViewController() override;

    void setMyDevID(const QString& id) { m_devID = id; }
    QString myDevID() const { return m_devID; }

    const SDK_RECORDCONFIG& mainStreamCfg() const { return m_main; }
    const SDK_RECORDCONFIG& auxiliaryStreamCfg() const { return m_aux; }
    bool mainStreamAble() const { return m_mainAble; }
    bool auxiliaryStreamAble() const { return m_auxAble; }
    QTabBar* segView() const { return m_segView; }
    UISlider* timeSlider() const { return m_timeSlider; }
    UISlider* lengthSlider() const { return m_lengthSlider; }
    QLabel* timeLab() const { return m_timeLab; }
    QLabel* lengthLab() const { return m_lengthLab; }
    QLabel* streamLab() const { return m_streamLab; }

    void showParams(int segment);
    void saveDone();
    void btnBackClicked();
    void gotoMenuViewController();

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;
    void startReadAgain() override;

private:
    void createViews();
    void read(const char* name, int channel);
    void addSegments();
    bool write(const char* name);
    void updateParams(const SDK_RECORDCONFIG& r);
    // The record the selected segment stands for, or null with none selected.
    SDK_RECORDCONFIG* selectedRecord();
    void removeSegments();
    void setTimeLabText(int v);
    void setLengthLabText(int v);

    SDK_RECORDCONFIG m_main;
    SDK_RECORDCONFIG m_aux;
    QJsonObject m_mainReceived;
    QJsonObject m_auxReceived;
    bool m_mainRead = false;
    bool m_auxRead = false;
    bool m_mainAble = false;
    bool m_auxAble = false;
    bool m_modeChosen = false;
    QSet<QString> m_pendingReads;
    bool m_saving = false;

    QTabBar* m_segView = nullptr;
    QLabel* m_streamLab = nullptr;
    FormRow* m_streamRow = nullptr;
    QLabel* m_timeLab = nullptr;
    QLabel* m_lengthLab = nullptr;
    UISlider* m_timeSlider = nullptr;
    UISlider* m_lengthSlider = nullptr;
};
