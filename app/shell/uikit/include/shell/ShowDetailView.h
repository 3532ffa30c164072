#pragma once
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

class GestureRecognizer;

// An error card over a dimmed overlay window: it shows the title and, after a swipe,
// flips to the whole message. The card's content (tag 1111) holds the title face (101) and
// the message face (102); "errText" says which side is up. Closing ends the overlay.
class ShowDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 1000;

    static ShowDetailView* instance();
    ShowDetailView();
    // Keeps both texts, shows the title and opens the overlay window.
    ShowDetailView(const QString& title, const QString& message);
    ~ShowDetailView() override;

    QWidget* overlayWindow();
    void showWindow();
    void swipeContentView();
    void cannelView();
    int heightOfContentText() const;
    QSize boundingRectWithSize(QSize size) const;

    bool isTransfrom() const { return m_transformed; }
    bool isFlipping() const { return m_flipping; }
    QStackedWidget* contentView() const { return m_content; }
    QLabel* errText() const { return m_errText; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QString titleString() const { return m_titleString; }
    QString messageString() const { return m_messageString; }

private:
    void baseInit();
    void finishFlip();
    QPointer<QWidget> m_overlay;
    QStackedWidget* m_content = nullptr;
    QLabel* m_errText = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    GestureRecognizer* m_swipe = nullptr;
    QString m_titleString, m_messageString;
    bool m_transformed = false;
    bool m_flipping = false;
};
