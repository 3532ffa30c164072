#pragma once
#include <QObject>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>

class DisplayViewImageViewTapDelegate;
class LiveStreams;
class LiveToolBars;
class LiveWindowList;
class MyScrollView;
class QWidget;

// The live view's window grid: 1, 4, 9 or 16 windows to a page on the paging view, the page
// in view playing and the others paused, the split keys, and the page change of a swipe (the
// selection moves to the new page's first window). A window starts on the sub stream unless
// "mainStream" asks for the main one in the one-window split; elsewhere the LAN table may move
// it up (LiveStreams).
class LivePaging : public QObject {
    Q_OBJECT
public:
    struct Host {
        LiveWindowList* list = nullptr;
        LiveToolBars* bars = nullptr;
        LiveStreams* streams = nullptr;
        DisplayViewImageViewTapDelegate* taps = nullptr;
        std::function<MyScrollView*()> scrollView;
        std::function<QWidget*()> content;
        std::function<QSize()> area;               // the portrait width and play area's height
        std::function<int()> selected;
        std::function<void(int k)> select;         // window k becomes the selected one
        std::function<void()> leavingSelection;    // the selected window is about to lose it
        std::function<void()> showSelected;        // the tool bars show the selected window
    };
    explicit LivePaging(Host host, QObject* parent = nullptr);

    // n windows to a page (1, 4, 9 or 16); the selected window's page in view.
    void show(int64_t n);
    // The windows of n to a page placed again for the play area's size, nothing started or
    // paused (the window was resized); the selected window's page in view.
    void place(int64_t n);
    // A split key: refused when there are too few windows, kept when already on.
    void splitClicked(int n);
    // The paging view came to rest at offset.
    void settled(QPoint offset);
    // The page of n windows at offset comes into view, the one before is paused.
    void pageTo(int n, QPoint offset);
    void play(int i);
    void pause(int i);
    // The page in view plays (true) or pauses.
    void playPage(bool on);

    // 0, 1, 2, 3 for 1, 4, 9, 16 windows to a page.
    int model() const { return m_model; }
    int perPage() const;

private:
    Host m_host;
    int m_model = 0;
};
