#pragma once
#include <QList>
#include <QPointF>
#include <QSizeF>
#include "shell/MyScrollView.h"

class PlayBackControl;

// The playback screen's area of four play windows: one window a page (paged sideways) or all
// four in a 2 x 2 grid, turned for landscape use. Its container is its parent view.
class PlbaBackScrollView : public MyScrollView {
    Q_OBJECT
public:
    // screen: the main screen's size in points (W x H).
    explicit PlbaBackScrollView(const QSizeF& screen, QWidget* parent = nullptr);

    void refreshTransform();
    void refreshSize(int mode);
    void setContentSizeNumber(int n);
    void refreshView(const QList<PlayBackControl*>& controls, int number);
    void refreshPlayView();
    void setScrollViewOffset(int page);
    int getScrollViewOffset() const;

    int Mode() const { return m_mode; }
    void setMode(int m) { m_mode = m; }
    int playNumber() const { return m_playNumber; }
    int selfWidth() const { return m_selfWidth; }
    int selfHeight() const { return m_selfHeight; }
    QSizeF screenSize() const { return m_screen; }
    void setScreenSize(const QSizeF& s) { m_screen = s; }
    // The picture area's height on a screen (W x H points) held upright: W x 0.8 (W x 0.65 on
    // a screen up to 480 high), but never so tall that the bar above (64), the tool bar below
    // (60) and the time ruler's time line and unit switch leave a wide window.
    static double pictureHeight(const QSizeF& screen);
    // The container's turn in degrees and its centre, in points (widgets do not rotate: the
    // container is placed over the turned area and the values kept for whoever draws it).
    double containerRotation() const { return m_rotation; }
    QPointF containerCenter() const { return m_center; }
    QRectF containerFrame() const { return m_containerFrame; }
    QRectF pagerFrame() const { return m_frame; }
    QWidget* content() const { return m_content; }

private:
    void setContainerFrame(const QRectF& f);
    void setPagerFrame(const QRectF& f);

    QSizeF m_screen;
    QWidget* m_content;
    QList<PlayBackControl*> m_devArray;
    bool m_hasArray = false;
    int m_playNumber = 1;
    int m_selfWidth = 0;
    int m_selfHeight = 0;
    int m_mode = 0;
    double m_rotation = 0;
    QPointF m_center;
    QRectF m_containerFrame;
    QRectF m_frame;
    int m_pages = 1;
};
