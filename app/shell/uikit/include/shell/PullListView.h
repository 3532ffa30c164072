#pragma once
#include <QWidget>
#include "shell/FootView.h"

// A list surface that scrolls by dragging (mouse or touch) and may be pulled past its end,
// with a FootView below its content. It reports scrolling and the end of a drag to the
// footer, as a phone's table view does.
class PullListView : public QWidget, public IRefreshScrollView {
    Q_OBJECT
public:
    explicit PullListView(QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    FootView* footer() const { return m_footer; }

    double contentOffsetY() const override { return m_offset; }
    void setContentOffsetY(double y) override;
    bool isDragging() const override { return m_dragging; }
    QMarginsF contentInsets() const override { return m_insets; }
    void setContentInsets(const QMarginsF& m) override { m_insets = m; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    QWidget* m_content;
    FootView* m_footer;
    double m_offset = 0;
    QMarginsF m_insets;
    bool m_dragging = false;
    double m_pressY = 0, m_pressOffset = 0;
};
