#pragma once
#include <QHash>
#include <QLabel>
#include <QWidget>
#include "TeskSDK/TeskView.h"

class RenderViewWidget;

// The remote playback screen's play surface: the video the SDK draws (a render view under
// everything), the placeholder picture shown while paused or not playing, a spinner and a
// status label.
class RemoteDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit RemoteDisplayView(QWidget* parent = nullptr);

    TESK_VIEW renderView();
    // The video surface: its frames() count the pictures drawn into it.
    RenderViewWidget* videoSurface() const { return m_video; }
    QLabel* image_View() const { return m_image; }
    QLabel* label_Disconnected() const { return m_label; }
    // The spinner: its "animating" property says whether it turns.
    QWidget* activityView() const { return m_activity; }
    void startSpinner();
    void stopSpinner();
    bool spinning() const;
    // The placeholder: shown while paused or not playing.
    bool placeholderShown() const { return !m_image->isHidden(); }
    void showPlaceholder(bool on);
    // The playback look: the placeholder shows the playback picture.
    void setPlayBack(bool on);
    // Centres placeholder, spinner and label (after a frame change).
    void centreOverlays();
    // Lasting words on the status label (why the day's search failed); empty hides them. The
    // whole text stays in the label's "fullText" property.
    void showWords(const QString& text);
    QString words() const { return m_label->isHidden() ? QString() : m_label->property("fullText").toString(); }
    // How many times these words were put up. Words can be put up and taken down within one
    // turn of a late GUI thread (a video link that closes and is asked again at once): whoever
    // needs to know they were said counts, rather than looking for them.
    int timesSaid(const QString& text) const { return m_said.value(text); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    RenderViewWidget* m_video;
    QLabel* m_image;
    QWidget* m_activity;
    QLabel* m_label;
    QHash<QString, int> m_said;
};
