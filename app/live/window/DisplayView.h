#pragma once
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>
#include "TeskSDK/TeskView.h"

class RenderViewWidget;

// The spinner of a play window: shown exactly while it runs.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_running; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_running = false;
};

class DisplayViewImageViewTapDelegate {
public:
    virtual ~DisplayViewImageViewTapDelegate() {}
    virtual void btnPauseClicked(QWidget*) {}
};

// The surface of one play window: the video the SDK draws (a render view under everything)
// and the overlays that show the window's state: placeholder picture, spinner, status label
// and four border lines.
class DisplayView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIdlePicture = "addPlayDev.png";
    static constexpr const char* kPlayStatePicture = "play_state.png";

    explicit DisplayView(QWidget* parent = nullptr);

    void refreshStatu();
    // Pixels at the view's foot that a strip of keys takes (the fisheye display modes): the
    // placeholder, the spinner and the words keep to the room above it. 0: the whole view.
    void setFootInset(int px);
    void playViewBufferIng(bool buffering);
    void startPlayStatus(int result);
    void stopPlayStatus();
    void setPlayBack(bool playBack);
    void setPlayState();
    void pausePlay();
    void resumePlay();
    void setPlayViewSelect(bool selected);
    bool isPlayBack() const { return m_isPlayBack; }
    // The window's state in words on the status label, under the centre; an empty key hides
    // it. The key stays readable as the view's "playState" property.
    void showState(const QString& key, const QString& text);
    QString playState() const { return property("playState").toString(); }

    // What the SDK draws into (null when EGL is unusable here).
    TESK_VIEW renderView();
    RenderViewWidget* videoSurface() const { return m_video; }

    QLabel* image_View() const { return m_image; }
    // The placeholder picture ("+" of an empty window, the play mark) side long, centred; at
    // most kMaxImageSide points, however large the window (a bigger one only blurs it).
    void placeImage(int side);
    static constexpr double kMaxImageSide = 120;
    ActivityIndicator* activityView() const { return m_activity; }
    QLabel* label_Disconnected() const { return m_label; }
    const std::array<QWidget*, 4>& borderArray() const { return m_borders; }
    QColor layerBorderColor() const { return m_layerBorderColor; }
    double layerBorderWidth() const { return m_layerBorderWidth; }
    void setLayerBorderWidth(double w) { m_layerBorderWidth = w; update(); }
    // The placeholder's picture by name (also kept as its "imageName" property).
    void setImageName(const QString& name);
    QString imageName() const;

    DisplayViewImageViewTapDelegate* displayViewImageViewTapDelegate = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Fits the status label to its text and centres it horizontally on the spinner.
    void fitLabel();
    // The placeholder drawn at its size.
    void drawImage();
    // The state words and the placeholder over each other in the middle, never overlapping.
    void placeStateAndImage();
    void setBorderColor(const QColor& c);

    RenderViewWidget* m_video;
    QLabel* m_image;
    ActivityIndicator* m_activity;
    QLabel* m_label;
    std::array<QWidget*, 4> m_borders{};
    QColor m_layerBorderColor = Qt::white;
    double m_layerBorderWidth = 0;
    bool m_isPlayBack = false;
    // The height above the foot inset, where the placeholder, spinner and words go.
    int room() const;
    int m_footInset = 0;
    int m_imageSide = 0;        // the placeholder's side as placed (0: its first size)
    bool m_idleHidden = false;  // the "+" hidden while words say the window's state
};
