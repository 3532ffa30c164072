#pragma once
#include <QLabel>
#include <QWidget>
#include <memory>

class UiTimer;

// The bouncing-balls loader laid over a screen: three balls circling a triangle and a
// label; it removes itself a while after it was shown.
class BallsInTriangleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 3000;
    BallsInTriangleView(QWidget* over, const QString& text);
    ~BallsInTriangleView() override;
    // Shows it and starts the removal countdown (on the timer host).
    void show();
    QLabel* label() const { return m_label; }
    int phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* m_label;
    std::unique_ptr<UiTimer> m_anim;
    int m_phase = 0;
};
