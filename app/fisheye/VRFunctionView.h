#pragma once
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <vector>

class VRFunctionViewDelegate {
public:
    virtual ~VRFunctionViewDelegate() {}
    // shape: the VR view's shape number; mount: 1 ceiling, 2 wall.
    virtual void changeVRFunctionMode(int /*shape*/, int /*mount*/) {}
};

// The strip of buttons that chooses how a fisheye window's VR view shows the picture: the
// camera's mount (ceiling or wall, 360-degree lenses only) and the display shape. It follows
// the shape a double tap on its window's VR view chose ("AcceptDelegate").
class VRFunctionView : public QWidget {
    Q_OBJECT
public:
    enum { kMountWall = 100, kMountCeiling = 101 };

    // model: the fisheye report's model value; not 0 means a 180-degree lens.
    VRFunctionView(const QRect& frame, int model, QWidget* parent = nullptr);
    ~VRFunctionView() override;

    bool is180VR() const { return m_is180; }
    int VRType() const { return m_vrType; }
    // Not owned; forgotten when it is a QObject that is destroyed.
    void setDelegate(VRFunctionViewDelegate* d);
    // The VR view whose double taps this picker follows; others are ignored.
    void setObservedView(QObject* view) { m_observed = view; }

    void layoutVRFunctionView(bool ceiling);
    void chooseCeilingFunction();
    void chooseWarFunction();
    void VRModeChange(QPushButton* button);
    void setSelectVR(int shape);
    void removeSelf();

    QPushButton* closeMode() const { return m_close; }
    QPushButton* ceiling() const { return m_ceiling; }
    QPushButton* war() const { return m_war; }
    QPushButton* Ball() const { return m_ball; }
    QPushButton* BallHat() const { return m_ballHat; }
    QPushButton* BallBowl() const { return m_ballBowl; }
    QPushButton* Cylinder() const { return m_cylinder; }
    QPushButton* Rectangle() const { return m_rectangle; }
    QPushButton* dichotomia() const { return m_two; }
    QPushButton* Split() const { return m_four; }
    QPushButton* threeR() const { return m_three; }
    const std::vector<QPushButton*>& functionBtnArray() const { return m_functionBtns; }

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeKeys();
    QPushButton* makeButton(int tag, const QString& normal, const QString& selected, const char* name);
    void setPictures(QPushButton* b, const QString& normal, const QString& selected);
    void getNotificationAction(int position);
    void delegateChangeVRMode(int shape, int mount);
    void layoutLong();
    void layoutShort();

    bool m_is180;
    int m_vrType = 1;
    VRFunctionViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObj;
    bool m_delegateIsObject = false;
    QPointer<QObject> m_observed;
    QPushButton *m_close, *m_ceiling, *m_war, *m_ball, *m_ballHat, *m_ballBowl, *m_cylinder, *m_rectangle, *m_two,
        *m_four, *m_three;
    std::vector<QPushButton*> m_functionBtns;
};
