#pragma once
#include <QPushButton>
#include <QWidget>

class TalKViewDelegate {
public:
    virtual ~TalKViewDelegate() {}
    virtual void openTalkView() = 0;
    virtual void closeTalkView() = 0;
    virtual void openTalk() = 0;
    virtual void closeTalk() = 0;
};

// The press-to-talk panel that slides up over the live view's menu area.
class TalkView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;
    explicit TalkView(QWidget* parent = nullptr);

    void showTheView();
    void cannelTheView();
    void talkToOther(QPushButton* b);
    void cannelTalk(QPushButton* b);

    QPushButton* talkButton() const { return m_talk; }
    QPushButton* cannelButton() const { return m_cancel; }
    TalKViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TalKViewDelegate* d) { m_delegate = d; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPushButton* m_talk;
    QPushButton* m_cancel;
    TalKViewDelegate* m_delegate = nullptr;  // not owned
    QRect m_frame;
protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The talk key in the middle, the close key at the top right, for the panel's size.
    void placeKeys();
};
