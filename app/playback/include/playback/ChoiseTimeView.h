#pragma once
#include <QLabel>
#include <QPointF>
#include <QWidget>

class ChoiseTimeViewDelegate {
public:
    virtual ~ChoiseTimeViewDelegate() {}
    // Distance of the moved handle from the track's centre as a fraction of its width.
    virtual void moveLeftScrollView(double fraction) = 0;   // positive
    virtual void moveRightScrollView(double fraction) = 0;  // negative
    virtual void showDataPickerView() = 0;
};

// The time-span chooser of the download screen: a track with two handles and the range
// between them, a time label over each end and a centre label. A tap on a half brings the
// grab indicator under that half's handle; a drag that starts on the indicator moves it.
class ChoiseTimeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideIndicatorMs = 1000;
    explicit ChoiseTimeView(QWidget* parent = nullptr);
    ~ChoiseTimeView() override;

    void setDelegate(ChoiseTimeViewDelegate* d) { m_delegate = d; }  // not owned
    QLabel* firstLabel() const { return m_first; }
    QLabel* secondLabel() const { return m_second; }
    QLabel* centerLabel() const { return m_center; }
    QWidget* bottomView() const { return m_bottom; }
    QWidget* leftScrollView() const { return m_left; }
    QWidget* rightScrollView() const { return m_right; }
    QWidget* progressView() const { return m_progress; }
    QLabel* figView() const { return m_fig; }
    QWidget* curScrollView() const { return m_cur; }

    // Centres and widths in points, in the panel.
    double trackCenterX() const;
    double trackWidth() const;
    double leftCenterX() const { return m_leftX; }
    double rightCenterX() const { return m_rightX; }
    double indicatorCenterX() const { return m_figX; }
    // Places the labels after their texts changed.
    void sizeLabels();

    // Touches in points (the mouse maps here).
    void touchBegan(QPointF p);
    void touchMoved(QPointF p);
    void touchEnded(QPointF p);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    void placeHandles();
    double W() const;
    double H() const;

    ChoiseTimeViewDelegate* m_delegate = nullptr;
    QWidget* m_bottom;
    QWidget* m_left;
    QWidget* m_right;
    QWidget* m_progress;
    QLabel* m_mark;
    QLabel* m_center;
    QLabel* m_first;
    QLabel* m_second;
    QLabel* m_fig;
    QWidget* m_cur = nullptr;
    double m_leftX = 0, m_rightX = 0, m_figX = 0;
    bool m_placed = false;
    int m_hideId = 0;
};
