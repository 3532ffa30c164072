#pragma once
#include <QString>

class QWidget;
class UILabelOutLined;

// A play window's caption of the device time, at the top right over the picture. It is made
// with the window's first fisheye view (a fisheye picture shows no time of its own) and never
// before; a window without a stream (stopped, lost, refused) shows no clock of its last
// picture, and the clock comes back with the next picture's time.
class DeviceTimeCaption {
public:
    // Makes the caption over the play view once (true then); later calls do nothing.
    bool make(QWidget* playView, bool shown);
    UILabelOutLined* label() const { return m_label; }
    // The device time of the pictures on show (empty without pictures).
    const QString& text() const { return m_text; }
    // Shown only at splits that leave room for it.
    void setShown(bool shown);
    // A picture's time: the clock hidden by a stop shows again.
    void setTime(const QString& text);
    // The stream stopped, was lost or refused: no clock of the last picture.
    void hideForStop(const QWidget* window);
    // As wide as the clock needs at its size and inside the window.
    void place(const QWidget* playView, int playWindow, bool raise);

private:
    UILabelOutLined* m_label = nullptr;  // a child of the play view
    QString m_text;
    bool m_hiddenByStop = false;
};
