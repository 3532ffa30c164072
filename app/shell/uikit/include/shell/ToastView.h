#pragma once
#include <QLabel>

// A short message over a view that hides itself after a while.
class ToastView : public QLabel {
    Q_OBJECT
public:
    static ToastView* show(QWidget* parent, const QString& text, int durationMs = 2000);
private:
    explicit ToastView(QWidget* parent);
};
