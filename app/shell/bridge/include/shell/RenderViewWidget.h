#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <atomic>
#include "TeskSDK/TeskView.h"

// The video surface: a widget that owns a render view (TeskView.h) for the media entry points
// (their view parameter) and paints the pictures drawn into it like any other widget, so
// whatever the toolkit draws over or beside it shows correctly, in a window and off screen.
// The SDK draws off screen; each presented picture wakes the widget (at most one update
// pending), which copies the picture out of the view and paints it. A picture of a player
// (setPlayer) keeps the video's own shape: the render view is the largest rectangle of that
// shape inside the widget, centred, and the rest is painted black (letterbox); with no player or
// before its size is known the picture fills the widget.
// With no picture it paints its empty state: the empty colour and, centred, the empty text.
// Child widgets sit over the picture as usual.
class RenderViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit RenderViewWidget(QWidget* parent = nullptr);
    ~RenderViewWidget() override;

    // The render view, made on first use; null when EGL is unusable here.
    TESK_VIEW renderView();

    // The empty state (black and no text at creation).
    void setEmptyColor(const QColor& c);
    QColor emptyColor() const { return m_emptyColor; }
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

    // Back to the empty state, for a stream that ended: the picture is dropped and the render
    // view given up, so whatever a stopping player still draws into it never shows; the next
    // renderView() is a new view.
    void clearPicture();
    // Back to the empty state for a stream that is gone but whose player may come back (a lost
    // device it logs in to again, a seek to a second without a recording): the picture is taken
    // away and the render view kept. Nothing is shown until unblankPicture, once its stream
    // plays again, and then only pictures presented after the blank: one of before it (decoded
    // before the loss, of the second left) never shows again.
    void blankPicture();
    void unblankPicture();
    // The same for a player that stays (a seek answered with nothing recorded there): the
    // picture goes now and the next picture the player presents brings it back by itself.
    void blankUntilNewPicture();
    bool blanked() const { return m_blank; }
    // Whether a picture is shown or about to be (false in the empty state).
    bool hasPicture() const;
    // The picture shown (the latest presented one once the widget painted); null when empty.
    QImage picture();
    // Pictures presented into the current view so far.
    uint64_t frames() const { return m_shown; }
    // The player drawing into the view (0: none), whose picture size gives the video's shape.
    void setPlayer(int player);
    int player() const { return m_player; }
    // The video's own size in pixels (invalid while unknown).
    QSize videoSize() const { return m_videoSize; }
    // Where the picture is painted in the widget.
    QRect pictureRect() const;
    // The largest rectangle of the video's shape inside area, centred.
    static QRect fitted(QSize video, const QRect& area);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Takes the newest presented picture, if any, into m_picture.
    bool fetchPicture();

private:
    static void OnFrame(TESK_VIEW view, uint64_t frame, void* user);
    void dropView();
    // Asks the player for its picture size; on a change the view takes the new shape.
    void readVideoSize();

    TESK_VIEW m_view = nullptr;
    QImage m_picture;
    bool m_blank = false;
    // The view's newest picture when it was blanked: it and those before it are not shown.
    uint64_t m_blankedFrame = 0;
    bool m_unblankOnNew = false;
    uint64_t m_shown = 0;
    std::atomic<bool> m_updatePending{false};
    QColor m_emptyColor = Qt::black;
    QString m_emptyText;
    int m_player = 0;
    QSize m_videoSize;
    // The video's shape changed: pictures drawn in the old one are not shown.
    bool m_newShape = false;
};
