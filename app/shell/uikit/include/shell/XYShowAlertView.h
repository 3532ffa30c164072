#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class ITimerHost;

// The one in-app banner for alarm notifications: a strip above the key window's top that
// slides down (0.5 s, ease-out) with the app icon, a title, the text (at most two lines) and
// the word "Now", and goes 2 s after it was shown or at a tap (which runs the tap action with
// 1). A new banner cancels the pending hide of the previous one. The shown title and text are
// the properties "title" and "detailText"; "bannerY" is the slide position in points.
class XYShowAlertView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kParkedY = -100, kMinHeight = 70;
    static constexpr int64_t kSlideMs = 500, kShowMs = 2000;
    static XYShowAlertView* shareInstance();
    void showAlertViewWithTitle(const QString& title, const QString& detailText);
    void setShowAlertViewClicked(std::function<void(int)> action) { m_clicked = std::move(action); }
    void setShowAlertViewClicked(std::function<void()> action);
    QString title() const;
    QString detailText() const;
    // Points: the slide position (kParkedY parked, 0 fully in) and the banner's height.
    double bannerY() const { return m_y; }
    // Points: where the banner comes to rest: the window's top, or the nearest free place
    // under it when the top holds a title bar or keys (NoticePlace).
    double restY() const { return m_restY; }
    double bannerHeight() const { return m_h; }
    QLabel* lbTitle() const { return m_title; }
    QLabel* lbContent() const { return m_text; }
    QLabel* timeLabel() const { return m_time; }
    void tapActionHappened();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    XYShowAlertView();
    void place(double y);
    // The labels laid out for a banner W points wide; m_h follows the text.
    void layOutFor(double W);
    void step();
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_time;
    QWidget* m_grabber;
    std::function<void(int)> m_clicked;
    double m_y = kParkedY, m_h = kMinHeight, m_restY = 0, m_x = 0, m_w = 0;
    int64_t m_shownAt = 0;
    int m_slideTimer = 0, m_hideTimer = 0;
    ITimerHost* m_timerHost = nullptr;
};
