#pragma once
#include <QLabel>
#include <QMap>
#include <QWidget>
#include <memory>

class UiTimer;

// The found-device radar: a round background and a sweep hand that turns once every 2 s.
// The turn is an animation kept under a key (as the phone's layer animations are) and
// driven by the timer interface, so tests see the key and move it in virtual time.
class MyRadarView : public QWidget {
    Q_OBJECT
public:
    struct Animation {
        QString keyPath;
        float toValue = 0;
        double duration = 0;
        bool cumulative = false;
        double repeatCount = 0;
    };
    static constexpr int kFrameMs = 50;

    explicit MyRadarView(QWidget* parent = nullptr);
    ~MyRadarView() override;

    QLabel* bgView() const { return m_bg; }
    QWidget* scanSign() const { return m_sign; }
    int angle = 0;  // not used by the view

    // Shows the hand and starts its endless turn under "rotationAnimation".
    void startSeek();
    // Hides the whole radar.
    void stopSeek();
    const QMap<QString, Animation>& animations() const { return m_animations; }
    // The hand's current angle in radians (advances with the timer interface).
    double handAngle() const { return m_handAngle; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void tick();
    QLabel* m_bg;
    QWidget* m_sign;
    QMap<QString, Animation> m_animations;
    std::unique_ptr<UiTimer> m_timer;
    double m_handAngle = 0;
    double m_elapsed = 0;
};
