#pragma once
#include <QColor>
#include <QWidget>

// A row of page dots: light grey ones and the current one darker.
class PageControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)
    Q_PROPERTY(int numberOfPages READ numberOfPages WRITE setNumberOfPages)
public:
    explicit PageControl(QWidget* parent = nullptr) : QWidget(parent) {}
    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int n);
    int currentPage() const { return m_current; }
    // Clamped to the pages there are.
    void setCurrentPage(int page);
    QColor pageIndicatorTintColor = Qt::lightGray;
    QColor currentPageIndicatorTintColor = Qt::darkGray;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_pages = 0;
    int m_current = 0;
};
