#pragma once
#include <QObject>
#include <QString>

class QLabel;
class QWidget;
class RemoteDisplayView;
class RemoteVRView;
struct InfoFrame;
struct YuvPicture;

// Where the remote playback screen's pictures show: the play surface under the title bar, or
// the fisheye view that draws the decoded pictures itself once a lens record comes; and the
// full-screen layout of either when the phone is turned. Lives on any host widget, so it is
// tested without the screen.
class RemotePictureArea : public QObject {
    Q_OBJECT
public:
    // What an information frame asks of the pictures.
    enum class Route { Unchanged, ToView, ToFisheye };

    explicit RemotePictureArea(QWidget* host);

    QWidget* backview() const { return m_backview; }
    RemoteDisplayView* disPlayView() const { return m_disPlayView; }
    RemoteVRView* SoftVR() const { return m_softVR; }
    QLabel* timeLabel() const { return m_timeLabel; }
    bool fisheyeShown() const;
    bool fullScreen() const { return m_transformStatus != 0; }

    // A lens record (kind 4, at least 32 bytes) sets the fisheye view's shape and sends the
    // pictures there; a dewarp record (kind 3, byte 8: 10 the device dewarps, 12 it does not)
    // sends them back or there. Short frames change nothing.
    Route infoFrame(const InfoFrame& frame);
    // Shows the play surface or the fisheye view.
    void showIn(bool fisheye);
    // A decoded picture for the fisheye view: only whole pictures of even size are taken.
    void picture(const YuvPicture& p);
    // The play report's text over the fisheye view.
    void showPlayText(const QString& text);

    // Full screen on side 1 or 2 (the floating tool bar goes with it), and back.
    void showMainViewPlay(int side, QWidget* fsTool);
    void backToRealPlayView(QWidget* fsTool);

private:
    QWidget* m_host;
    QWidget* m_backview = nullptr;
    RemoteDisplayView* m_disPlayView = nullptr;
    RemoteVRView* m_softVR = nullptr;
    QLabel* m_timeLabel = nullptr;
    QWidget* m_backgroundView = nullptr;
    int m_transformStatus = 0;
};
