#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class MyNavigationBarDelegate {
public:
    virtual ~MyNavigationBarDelegate() {}
    virtual void navigationBarEventLeft() = 0;
    virtual void navigationBarEventRight() = 0;
    virtual void navigationBarEventTitle() = 0;
};

// A screen's own title bar: background picture, optional title picture, title, optional
// left and right buttons. Inert until showMyNavBar; each layout pass rebuilds the subviews
// from the current properties (background, title picture, title, left, right).
// The bar owns the widgets given to its setters; replacing one deletes the old one.
class MyNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit MyNavigationBar(QWidget* parent = nullptr);
    ~MyNavigationBar() override;

    QLabel* imgView() const { return m_imgView; }
    QLabel* titleImg() const { return m_titleImg; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QPushButton* btnLeft() const { return m_btnLeft; }
    QPushButton* btnRight() const { return m_btnRight; }
    void setImgView(QLabel* v);
    void setTitleImg(QLabel* v);
    void setTitleLabel(QLabel* v);
    void setBtnLeft(QPushButton* b);
    void setBtnRight(QPushButton* b);
    const QList<QWidget*>& arrayRubbish() const { return m_rubbish; }
    bool ifShow() const { return m_ifShow; }
    MyNavigationBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(MyNavigationBarDelegate* d) { m_delegate = d; }

    void showMyNavBar();
    // Asks for a new layout pass (the view's redraw).
    void setNeedsDisplay();

    // The two compositions the screens use; the title is looked up by key. back runs on
    // the left button's click.
    static MyNavigationBar* makeFullBar(QWidget* screen, const char* titleKey, std::function<void()> back);
    static MyNavigationBar* makeCompactBar(QWidget* screen, const char* titleKey, double titleWidth,
                                           double titleFont, std::function<void()> back);
    // A plain bar at the given frame (points); the frame is used unchanged.
    static QWidget* createNavBarUseFrameOfIOS7(QWidget* parent, const QRectF& frame);
    static QWidget* createByJudgeSystemVersionWithIOS7(QWidget* parent, const QRectF& frame) {
        return createNavBarUseFrameOfIOS7(parent, frame);
    }
    // A picture label by picture name (kept as the property "imageName").
    static QLabel* imageLabel(const QString& name, const QRectF& frame);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutPass();
    // The bars the shell makes follow their own width: the background spans it, the right key
    // keeps its margin, and the title stays centred in the room the keys leave on both sides,
    // 8 points clear of them (a long title drawn smaller, never up to a key).
    void place();
    bool m_fits = false;
    int m_placedWidth = -1;  // the width the keys stand for: the right key moves by a change
    template <class T> void replace(QPointer<T>& slot, T* v);
    QPointer<QLabel> m_imgView, m_titleImg, m_titleLabel;
    QPointer<QPushButton> m_btnLeft, m_btnRight;
    QList<QWidget*> m_rubbish;
    bool m_ifShow = false;
    MyNavigationBarDelegate* m_delegate = nullptr;
};
