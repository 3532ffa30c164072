#pragma once
#include <QWidget>

// The firmware row's round progress indicator: an arc from 0 to 1.
class CircleProgressView : public QWidget {
    Q_OBJECT
public:
    explicit CircleProgressView(QWidget* parent = nullptr);
    double progress() const { return m_progress; }
    // Clamped to 0..1.
    void setProgress(double p);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_progress = 0;
};
