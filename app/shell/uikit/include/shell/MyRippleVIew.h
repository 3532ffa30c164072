#pragma once
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <memory>

class UiTimer;

// Eight filled circles about the view's centre that widen with the animation time, which
// steps 10, 20, ... 60, 0 every 0.2 s on the timer interface while the view is active.
class MyRippleVIew : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;
    explicit MyRippleVIew(QWidget* parent = nullptr);
    ~MyRippleVIew() override;

    void myStart();
    void myStope();
    void refreshAnimationTime();
    void dispalyAtTime(int32_t time);

    bool activiting() const { return m_active; }
    int32_t aTime() const { return m_time; }
    int redraws() const { return m_redraws; } // redraws asked for (tests)

    // Radius of circle i (0 largest .. 7) at time t, in points, for a screen width W.
    static double circleRadius(int i, int32_t t, double W);
    static QColor circleColor(int i);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::unique_ptr<UiTimer> m_timer;
    bool m_active = false;
    int32_t m_time = 0;
    int m_redraws = 0;
};
