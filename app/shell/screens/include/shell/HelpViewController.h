#pragma once
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QSize>
#include <QWidget>

class MyNavigationBar;
class MyScrollView;
class PageControl;

// Four help pictures paged horizontally under the compact title bar "Help", with a page
// indicator (tag 101). The picture of page i is the file that the text of "<i+1>E" names,
// so each language's table chooses its own pictures, shown in its own shape. Laid out from the
// screen's size, again at every resize. Presented on the screen stack.
class HelpViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPages = 4;
    HelpViewController();
    void backAction();
    void scrollViewDidEndDecelerating(MyScrollView* scroll);
    // A copy of image drawn into a new picture of the given size.
    static QImage OriginImage(const QImage& image, QSize size);

    MyNavigationBar* navigationBar() const { return m_bar; }
    MyScrollView* scrollView() const { return m_scroll; }
    PageControl* pageControl() const;
    QPushButton* pageButton(int i) const { return i >= 0 && i < m_pages.size() ? m_pages[i] : nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void viewDidLoad();
    void layoutPages();
    MyNavigationBar* m_bar = nullptr;
    MyScrollView* m_scroll = nullptr;
    QList<QPushButton*> m_pages;
};
