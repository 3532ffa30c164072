#pragma once
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "shell/GestureRecognizer.h"

class BaseplayViewController;
class CycleScrollView;
class PageControl;
class PtzSteering;
class QLabel;
class QPushButton;
class QWidget;
class UiTimer;

// The live view's fixed controls: the navigation bar, the tool bar under the play area, the
// three menu pages (split keys; PTZ pad and lens keys; talk, stream, refresh, playback), the
// full screen's floating bar, back and stream buttons and its movable PTZ pad. It builds them
// as children of the screen, shows states it is told (split, stream, sound, recording), keeps
// the floating bar's idle count, and says what was pressed through its signals; the screen
// decides what a press does. The PTZ keys drive the steering directly.
class LiveToolBars : public QObject {
    Q_OBJECT
public:
    struct Host {
        QWidget* screen = nullptr;
        PtzSteering* ptz = nullptr;
        // True while the floating bar may hide after its idle seconds (full screen, one window).
        std::function<bool()> idleMayHide;
    };
    explicit LiveToolBars(Host host, QObject* parent = nullptr);
    ~LiveToolBars() override;

    // Built in this order, at the screen's portrait width W and height H; toolTop is the tool
    // bar's top edge (the menu pages start 60 below it).
    void buildNavigationBar(int W);
    void buildToolView();
    void buildMenuPages(int W, int H, int toolTop, const QString& language);
    void buildFullScreenBar();
    void layout(int W, int H, int toolTop);

    // The landscape full screen over background: the back button when withBack; with one
    // window the floating bar, the PTZ pad (sized from the portrait width W) and the stream
    // button (checked when hdOn) too, the idle count from 0. leave() puts them away again.
    void enterLandscape(QWidget* background, int W, int H, bool withBack, bool single, bool hdOn);
    void leaveLandscape(bool hideBack, bool single);
    // The full screen's bar, stream key and pad placed again for the background's height W
    // and width H (the window was resized while the full screen was on).
    void fitLandscape(int W, int H);
    // The floating bar shown again (when it is on the full screen) and its idle count from 0.
    void showFullScreenBar();
    // One idle tick of the floating bar: the tick after four it hides, when the host allows.
    // Nothing schedules it: the bar stays while the full screen is on.
    void idleTick();
    void resetIdle() { m_lastTime = 0; }
    // A press while the floating bar shows keeps it awake.
    void keepAwake();
    // The floating PTZ pad's drag (translation from the press) and its show/hide key.
    void handlePan(GestureRecognizer::State s, QPointF translation);
    void togglePTZPad();

    // States shown.
    void showSplit(int n);
    void showStream(int n);  // 0 main (HD), 1 sub (SD)
    void showSound(bool on);
    void showRecording(bool on, bool fullScreenBarToo = true);

    QPushButton* splitButton(int n) const;
    QPushButton* btnDPI() const { return m_btnDPI; }
    QPushButton* hdButton() const { return m_hdButton; }
    QPushButton* btnVoice() const { return m_btnVoice; }
    QPushButton* btnRecord() const { return m_btnRecord; }
    QPushButton* btnPlay() const { return m_btnPlay; }
    QPushButton* btnTPlay() const { return m_btnTPlay; }
    // The full screen's play key for that window's state (the selected one; nullptr: none).
    void showPlayKey(const BaseplayViewController* w);
    QPushButton* btnTalk() const { return m_btnTalk; }
    QPushButton* btnTVoice() const { return m_btnTVoice; }
    QPushButton* btnTRecord() const { return m_btnTRecord; }
    QPushButton* btnReversal() const { return m_btnReversal; }
    QPushButton* btnflPTZ() const { return m_btnflPTZ; }
    QPushButton* btnFull() const { return m_btnFull; }
    QWidget* toolView() const { return m_toolView; }
    QWidget* navigationBar() const { return m_navBar; }
    CycleScrollView* menuView() const { return m_menuView; }
    PageControl* pageControl() const { return m_page; }
    QWidget* getFirstView() const { return m_splitPage; }
    QWidget* getSecondView() const { return m_ptzPage; }
    QWidget* getLastView() const { return m_thirdPage; }
    QLabel* ptzPad() const { return m_pad; }
    QWidget* fsTool() const { return m_fsTool; }
    QWidget* flPTZTool() const { return m_flPTZTool; }
    int lastTime() const { return m_lastTime; }

signals:
    void backClicked(QWidget* sender);
    void fullScreenClicked(QWidget* sender);
    void fullScreenBackClicked();
    void stopClicked();
    void soundClicked(QPushButton* sender);
    void menuClicked(QWidget* sender);
    void captureClicked(QWidget* sender);
    void recordClicked(QWidget* sender);
    void splitClicked(int n, QWidget* sender);
    void talkClicked();
    void streamClicked(QWidget* sender);
    void refreshClicked(QWidget* sender);
    void playbackClicked(QWidget* sender);
    void pauseClicked(QWidget* sender);
    void flipClicked(QWidget* sender);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* makeSplitPage(int W, int h);
    QWidget* makePTZPage(int W, int h);
    QWidget* makeThirdPage(int W, int h);
    // The menu pages' keys placed for the carousel's size (at building and every layout).
    void placeMenuPages();
    void placeSplitPage(int W, int h);
    void placePTZPage(int W, int h);
    void placeThirdPage(int W, int h);
    void makeFloatingPTZPad(int W);
    // A PTZ key: a touch taken away from it ends its movement like a release.
    void makeSteeringKey(QPushButton* b);

    Host m_host;
    QString m_language;
    QWidget* m_navBar = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_rightButton = nullptr;

    QWidget* m_toolView = nullptr;
    QPushButton* m_btnPlay = nullptr;
    QPushButton* m_btnVoice = nullptr;
    QPushButton* m_btnRecord = nullptr;

    CycleScrollView* m_menuView = nullptr;
    PageControl* m_page = nullptr;
    QWidget* m_splitPage = nullptr;
    QWidget* m_ptzPage = nullptr;
    QWidget* m_thirdPage = nullptr;
    std::vector<QWidget*> m_menuList;
    std::array<QPushButton*, 4> m_splitButtons{};
    QLabel* m_pad = nullptr;
    QPushButton* m_btnTalk = nullptr;
    QPushButton* m_btnDPI = nullptr;

    QWidget* m_fsTool = nullptr;
    QWidget* m_background = nullptr;
    QPushButton* m_btnTPlay = nullptr;
    QLabel* m_barStrip = nullptr;
    QPushButton* m_btnTVoice = nullptr;
    QPushButton* m_btnTRecord = nullptr;
    QPushButton* m_btnReversal = nullptr;
    QPushButton* m_btnflPTZ = nullptr;
    QList<QPushButton*> m_fsKeys;  // the full screen's bar, left to right
    QPushButton* m_hdButton = nullptr;
    QPushButton* m_btnFull = nullptr;
    QWidget* m_flPTZTool = nullptr;
    QPointF m_padPanLast;
    int m_lastTime = 0;
};
