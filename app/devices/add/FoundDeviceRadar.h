#pragma once
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPushButton>

class MyRadarView;

// The found-device radar of the local add-device screen: the sweep, the countdown label, the
// tips or the Cancel button, and a phone picture per device a Wi-Fi configuration found,
// placed at random inside the circle. It draws over its host below the title bar and the tab
// row and says which picture was tapped; what a tap does is the owner's.
class FoundDeviceRadar : public QObject {
    Q_OBJECT
public:
    explicit FoundDeviceRadar(QWidget* host);

    // Shows the radar with count phone pictures (tags 0..count-1). onDeviceAP (a network of a
    // device's own) shows the tips line instead of Cancel; it is read when the radar is made.
    void show(int count, bool onDeviceAP);
    // Hides the radar and empties the countdown.
    void hide();
    // A random point for a picture (x and y from an eighth of the width on).
    QPointF randomPoint() const;

    MyRadarView* playView() const { return m_playView; }
    QLabel* labCount() const { return m_labCount; }
    QLabel* lbTips() const { return m_lbTips; }
    QPushButton* radarCancel() const { return m_radarCancel; }
    const QList<QPushButton*>& arrayBtn() const { return m_arrayBtn; }

signals:
    void deviceTapped(int index);
    void cancelTapped();

private:
    void build(bool onDeviceAP);

    QWidget* m_host;
    MyRadarView* m_playView = nullptr;
    QLabel* m_labCount = nullptr;
    QLabel* m_lbTips = nullptr;
    QPushButton* m_radarCancel = nullptr;
    QList<QPushButton*> m_arrayBtn;
};
