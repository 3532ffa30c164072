#pragma once
#include <QObject>
#include <QSize>
#include <functional>
#include <vector>

class BaseplayViewController;
class DisplayViewImageViewTapDelegate;
class LiveToolBars;
class QWidget;

// The live view's landscape full screen: the windows of the selected window's page move onto
// a background view turned a quarter left or right (the device turned, or the full-screen
// key), the full screen's buttons come with it, and on the way back the windows return to
// the paging view at the portrait layout. The window keeps its shape: the background fills it
// (and follows its resizes) while the full screen is on.
class LiveFullScreen : public QObject {
    Q_OBJECT
public:
    struct Host {
        QWidget* screen = nullptr;
        LiveToolBars* bars = nullptr;
        DisplayViewImageViewTapDelegate* taps = nullptr;
        std::function<QSize()> portrait;          // the portrait width and height
        std::function<int()> playArea;            // the portrait play area's height
        std::function<int()> selected;            // the selected window
        std::function<int()> split;               // windows to a page (1, 4, 9, 16; 0 none)
        std::function<int()> channels;            // windows with a channel
        std::function<const std::vector<BaseplayViewController*>&()> windows;
        std::function<QWidget*()> content;        // the paging view's content
        std::function<bool()> selectedOnMain;     // the selected window shows the main stream
        // The screen laid out again for the window's size on the way back (the window may
        // have been resized while the full screen covered it).
        std::function<void()> left = nullptr;
    };
    explicit LiveFullScreen(Host host, QObject* parent = nullptr);

    // The full-screen key (turned right) and the way back.
    void turnRight();
    void back();
    // The device turned (IOrientationProvider values).
    void orientationChanged(int orientation);
    // Turned left (side 1) or right (side 0) without the overlay's turn.
    void enter(int side);
    // The window was resized while the full screen is on.
    void fitBackground();

    bool on() const { return m_on; }
    // 0 portrait, 1 turned left, 2 turned right.
    int transform() const { return m_transform; }
    QWidget* background() const { return m_background; }

private:
    void rotateIn(int n, int side);
    void placeWindows(int n);
    void rotateOut(int n, int side);
    void setRotation(int degrees);

    Host m_host;
    QWidget* m_background = nullptr;
    bool m_on = false;
    int m_transform = 0;
};
