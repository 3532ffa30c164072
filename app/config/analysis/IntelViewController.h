#pragma once
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include "analysis/AlarmAreaTypeView.h"
#include "analysis/IntelData.h"
#include "analysis/InterInterfaceControl.h"
#include "analysis/SuperView.h"
#include "shell/BaseViewController.h"
#include "shell/MyNavigationBar.h"

#include <QMessageBox>
class PlayerAdapter;
class RenderViewWidget;

// The rule editor: one analysis rule drawn over the channel's live picture and saved to the
// device. It edits a copy of the controller's settings and hands the copy over on Save, so
// leaving without saving changes nothing the rule list later sends.
class IntelViewController : public BaseViewController, public SuperViewSelectPointDelegate,
                            public AlarmAreaTypeViewDelegate {
    Q_OBJECT
public:
    explicit IntelViewController(QWidget* parent = nullptr);
    ~IntelViewController() override;

    int drawType() const { return m_drawType; }
    void setDrawType(int t) { m_drawType = t; }
    QString devID() const { return m_devID; }
    void setDevID(const QString& id) { m_devID = id; }
    int channelNum() const { return m_channelNum; }
    void setChannelNum(int c) { m_channelNum = c; }
    int stream() const { return m_stream; }
    void setStream(int s) { m_stream = s; }
    void setInterfaceControl(InterInterfaceControl* control);
    InterInterfaceControl* control() const { return m_control; }
    // The settings this editor works on (the controller's copy from when it was handed over).
    const IntelData& intelData() const { return m_data; }
    IntelData& intelData() { return m_data; }

    int playHandle() const { return m_handle; }
    SuperView* superView() const { return m_superView; }
    AlarmAreaTypeView* alarmView() const { return m_alarmView; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* placeholder() const { return m_placeholder; }
    bool spinning() const { return m_spinning; }
    QMessageBox* directionAlert() const { return m_directionAlert; }

    void backAction();
    void save();
    // AlarmAreaTypeViewDelegate
    void selectScenarios(int sceneType) override;
    void selectAlarmOrientation() override;
    void cancelSelectScene() override;
    void compliteSelectScene() override { save(); }
    // SuperViewSelectPointDelegate
    void SuperViewSelectPointArray(const DrawControl::Points&) override {}

    // The live picture's player answers come through it.
    PlayerAdapter* playerAdapter() const { return m_player; }

    static double squareSide(double windowWidth, double windowHeight);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    void loadRule();
    IntelData::PointList& listOf(int kind);
    void setSpinning(bool on);
    void startFailed(SdkResult result);

    int m_drawType = 0;
    QString m_devID;
    int m_channelNum = 0;
    int m_stream = 0;
    QPointer<InterInterfaceControl> m_control;
    IntelData m_data;
    int m_handle = 0;
    PlayerAdapter* m_player;
    bool m_spinning = false;
    QPointer<MyNavigationBar> m_navBar;
    QPushButton* m_save = nullptr;
    QWidget* m_container = nullptr;
    RenderViewWidget* m_video = nullptr;
    QLabel* m_placeholder = nullptr;
    SuperView* m_superView = nullptr;
    AlarmAreaTypeView* m_alarmView = nullptr;
    QPointer<QMessageBox> m_directionAlert;
};
