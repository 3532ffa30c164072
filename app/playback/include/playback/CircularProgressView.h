#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

// A round progress ring with a central view slot. The download rows use it invisibly (clear
// tint) to show a state picture, and visibly (blue) with a percentage label while a file
// downloads.
class CircularProgressView : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressView(QWidget* parent = nullptr);

    double progress() const { return m_progress; }
    // Clamped to 0..1; the progress-changed callback hears every real change, not a repeat.
    void setProgress(double p);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& c);
    bool fillOnTouch() const { return m_fillOnTouch; }
    void setFillOnTouch(bool on) { m_fillOnTouch = on; }
    // Takes v as its child, deletes the view it replaces and keeps v centred.
    void setCentralView(QWidget* v);
    QWidget* centralView() const { return m_central; }
    void setSelectionCallback(std::function<void(CircularProgressView*)> fn) { m_onSelect = std::move(fn); }
    void setProgressChangedCallback(std::function<void(CircularProgressView*, double)> fn) {
        m_onProgress = std::move(fn);
    }
    bool touchesEnabled() const { return m_touches; }
    void setTouchesEnabled(bool on) { m_touches = on; }
    int tag() const { return property("tag").toInt(); }
    void setTag(int t) { setProperty("tag", t); }
    // What a finger lifted on the ring does.
    void tap();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void centre();
    double m_progress = 0;
    QColor m_tint = Qt::transparent;
    bool m_fillOnTouch = false;
    bool m_touches = false;
    QPointer<QWidget> m_central;
    std::function<void(CircularProgressView*)> m_onSelect;
    std::function<void(CircularProgressView*, double)> m_onProgress;
};
