#pragma once
#include <QObject>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QWidget;
class RemoteDisplayView;
class RemoteVRView;
struct InfoFrame;
struct YuvPicture;

// Where the remote playback screen's pictures show: the play surface, or the fisheye view that
// draws the decoded pictures itself once a lens record comes, one at a time in the picture's
// place (`slot()`, which the screen puts in its column); and the full-screen layout of either
// when the phone is turned. Everything is placed by layouts, so it follows any window size.
// Lives on any host widget, so it is tested without the screen.
class RemotePictureArea : public QObject {
    Q_OBJECT
public:
    // What an information frame asks of the pictures.
    enum class Route { Unchanged, ToView, ToFisheye };

    explicit RemotePictureArea(QWidget* host);

    // The picture's place: the play surface or the fisheye view, and what floats at its foot.
    QWidget* slot() const { return m_slot; }
    // Lays w over the picture's foot, `share` of its width, centred, `bottom` points above it
    // (the speed list); w shows and hides itself.
    void floatAtFoot(QWidget* w, double share, double bottom);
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

    // Full screen on side 1 or 2 (the floating tool bar goes with it), and back. The full
    // screen hides what it covers while it stands.
    void showMainViewPlay(int side, QWidget* fsTool);
    void backToRealPlayView(QWidget* fsTool);

private:
    // Puts the picture shown back in its place.
    void returnPicture(QWidget* picture);

    QWidget* m_host;
    QWidget* m_slot = nullptr;
    QStackedLayout* m_stack = nullptr;
    QGridLayout* m_fullLayout = nullptr;
    QHBoxLayout* m_fsLine = nullptr;  // the floating tool bar's line in the full screen
    QWidget* m_backview = nullptr;
    RemoteDisplayView* m_disPlayView = nullptr;
    RemoteVRView* m_softVR = nullptr;
    QLabel* m_timeLabel = nullptr;
    QWidget* m_backgroundView = nullptr;
    int m_transformStatus = 0;
};
