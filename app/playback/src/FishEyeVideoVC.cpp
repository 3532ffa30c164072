/*
 * Plays one local fisheye file through the SDK and shows it in a software VR view under a title
 * bar and a tool bar with play key, times and slider. The constructor only wires the player's
 * answers; viewDidLoad builds the widgets and then starts playback, so the answers find widgets to
 * write to. Pictures and lens records go from PlayerAdapter to m_softVR, while time reports move
 * the slider. m_isPause, m_played and m_stopped carry the playback state between the answers, the
 * play key and the closing of the screen.
 */
#include "playback/FishEyeVideoVC.h"
#include <QHBoxLayout>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "VRGLViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/PlayerAdapter.h"

namespace {

// The slider's range in seconds until fileSpan reports the real length.
enum {
    kDefaultSliderSeconds = 1800,
};

// Reads a signed 16-bit number, low byte first, whatever the byte order of the machine: FE FF
// gives 0xFFFE, which is -2. The caller must have two bytes at p.
int16_t ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// The longer side becomes the width whichever way the screen is turned: 375 x 667 gives 667 x 375.
// With no primary screen the fixed size is used.
QSize LandscapeScreen() {
    QScreen* s = QGuiApplication::primaryScreen();
    const QSize sz = s ? s->size() : QSize(667, 375);
    return QSize(std::max(sz.width(), sz.height()), std::min(sz.width(), sz.height()));
}

} // namespace

FishEyeVideoVC::FishEyeVideoVC(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("FishEyeVideoVC"));
    resize(LandscapeScreen());
    m_answers = new PlayerAdapter(this);
    connectAnswers();
}

// This body runs before QObject deletes the children, so the player is stopped while m_answers,
// which owns its receiver, still exists.
FishEyeVideoVC::~FishEyeVideoVC() { stopPlayer(); }

// Minutes and seconds with at least two digits each and no hours: 65 gives 01:05, 605 gives 10:05
// and 3700 gives 61:40. The minutes get their leading zero below 600 seconds, that is below ten
// minutes.
QString FishEyeVideoVC::changeSecToTimeText(int s) {
    const int m = s / 60, r = s % 60;
    const QString mm = s >= 600 ? QString::number(m) : QStringLiteral("0%1").arg(m);
    const QString ss = r > 9 ? QString::number(r) : QStringLiteral("0%1").arg(r);
    return mm + QLatin1Char(':') + ss;
}

// playVideo comes last because the answers it sets off write to the labels, slider and VR view
// made by the two create calls.
void FishEyeVideoVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_isPause = false;
    createBaseView();
    createToolView();
    m_playBtn->setChecked(false);
    layoutViews();
    playVideo();
}

// Goes by the suffix alone, in either case; the file is not opened.
bool FishEyeVideoVC::takes(const QString& file) {
    return file.endsWith(QLatin1String(".fvideo"), Qt::CaseInsensitive) ||
           file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

void FishEyeVideoVC::createBaseView() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("backGroundImage"));
    Images::setOn(m_background, QStringLiteral("fisheye_video_background.png"));
    m_softVR = new VRGLViewController(this);
    m_softVR->setVRShowMode(1);
    // Stays hidden, with the background picture showing, until onLensRecord shows it.
    m_softVR->hide();
    m_narView = new QWidget(this);
    m_narView->setObjectName(QStringLiteral("narView"));
    m_backBtn = new QPushButton(m_narView);
    m_backBtn->setObjectName(QStringLiteral("backBtn"));
    Images::setBackground(m_backBtn, QStringLiteral("back.png"));
    m_backBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_backBtn, &QPushButton::clicked, this, [this] { backAction(); });
    m_titleLabel = new QLabel(m_narView);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    // The file's own name, not a text of the tables.
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // A long name smaller, then cut, at any width; the whole name kept.
    LabelFit::follow(m_titleLabel, QFileInfo(m_fileName).fileName(), 16, 10);
    // The back key at the left, the title centred on the bar (as wide a margin on its right).
    auto* bar = new QHBoxLayout(m_narView);
    bar->setContentsMargins(10, 20, 10, 0);
    bar->setSpacing(10);
    m_backBtn->setFixedSize(44, 44);
    bar->addWidget(m_backBtn);
    bar->addWidget(m_titleLabel, 1);
    auto* balance = new QWidget(m_narView);  // the back key's twin on the right, empty
    balance->setFixedSize(44, 44);
    bar->addWidget(balance);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,160); padding: 8px;"));
    m_problem->hide();
}

// Empty unless the message is up. isHidden asks about the label's own state, so the text is also
// reported while the screen itself is not yet shown.
QString FishEyeVideoVC::problemText() const { return m_problem && !m_problem->isHidden() ? m_problem->text() : QString(); }

// Shared by a failed start, a read failure before anything played and an end without a picture or
// time. Before createBaseView has run there is no label to write to, hence the early return.
void FishEyeVideoVC::cannotPlay() {
    if (!m_problem) return;
    // A file without a picture has no length to show either.
    m_totalTime->setText(changeSecToTimeText(0));
    m_playTime->setText(changeSecToTimeText(0));
    m_problem->setText(GUI::GUI_TS("Local_File_Cannot_Play"));
    m_problem->show();
    m_problem->raise();
    // Places the message, then raises the title and tool bars above it again, so the back key
    // stays reachable.
    layoutViews();
}

void FishEyeVideoVC::createToolView() {
    m_toolView = new QWidget(this);
    m_toolView->setObjectName(QStringLiteral("toolView"));
    m_playBtn = new QPushButton(m_toolView);
    m_playBtn->setObjectName(QStringLiteral("playBtn"));
    // Unchecked means playing and shows the pause picture; checked means paused or ended and shows
    // the play picture.
    m_playBtn->setCheckable(true);
    m_playBtn->setGeometry(10, 20, 44, 44);
    QIcon icon;
    icon.addPixmap(Images::named(QStringLiteral("fisheye_video_pouse.png")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Images::named(QStringLiteral("fisheye_video_play.png")), QIcon::Normal, QIcon::On);
    m_playBtn->setIcon(icon);
    m_playBtn->setIconSize(QSize(44, 44));
    m_playBtn->setProperty("imageName", QStringLiteral("fisheye_video_pouse"));
    m_playBtn->setProperty("selectedImageName", QStringLiteral("fisheye_video_play"));
    m_playBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The button's state is flipped (by the click) before the screen acts on it.
    connect(m_playBtn, &QPushButton::clicked, this, [this] { playBtnClicked(); });
    QFont f = font();
    f.setPixelSize(12);
    m_playTime = new QLabel(QStringLiteral("00:00"), m_toolView);
    m_playTime->setObjectName(QStringLiteral("playTime"));
    m_totalTime = new QLabel(QStringLiteral("00:00"), m_toolView);
    m_totalTime->setObjectName(QStringLiteral("totalTime"));
    m_totalTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_playTime, m_totalTime}) {
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white;"));
    }
    m_timeSlider = new QSlider(Qt::Horizontal, m_toolView);
    m_timeSlider->setObjectName(QStringLiteral("timeSlider"));
    // The slider counts in steps of 1/kSliderScale second, so each value is multiplied on the way
    // in and divided on the way out.
    m_timeSlider->setRange(0, kDefaultSliderSeconds * kSliderScale);
    m_timeSlider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: red; }"));
    // Only the user's moves seek; the player's reports set the value silently.
    connect(m_timeSlider, &QSlider::sliderMoved, this, [this](int v) { sliderAction(double(v) / kSliderScale); });
    // Clicks in the groove and keys arrive here rather than as sliderMoved. Qt has already updated
    // sliderPosition at this point but not value, so value would seek to the old place. SliderMove
    // is left to the handler above, or a drag would seek twice.
    connect(m_timeSlider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            sliderAction(double(m_timeSlider->sliderPosition()) / kSliderScale);
    });
    m_toolView->setVisible(m_mode != ModeSnapshot);
}

// Also called by resizeEvent, which can come before the widgets exist, so each group is tested
// first. m_toolView stands for its labels and slider too, as they are made together.
void FishEyeVideoVC::layoutViews() {
    const int w = width(), h = height();
    if (m_background) m_background->setGeometry(rect());
    if (m_softVR) {
        m_softVR->setGeometry(rect());
        m_softVR->reloadInitView(rect());
    }
    if (m_narView) {
        m_narView->setGeometry(0, 0, w, 64);
    }
    if (m_toolView) {
        m_toolView->setGeometry(0, h - 80, w, 80);
        m_playTime->setGeometry(74, 0, 100, 40);
        m_totalTime->setGeometry(w - 120, 0, 100, 40);
        // Starts under the elapsed time and ends 20 short of the right edge, level with the total
        // time: at width 667 both end at 647. The maximum keeps a very narrow window from giving a
        // negative width.
        m_timeSlider->setGeometry(74, 20, std::max(0, w - 20 - 74), 44);
    }
    if (m_problem) m_problem->setGeometry(20, h / 2 - 40, std::max(0, w - 40), 80);
    if (m_narView) m_narView->raise();
    if (m_toolView) m_toolView->raise();
}

void FishEyeVideoVC::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

double FishEyeVideoVC::sliderMaximum() const { return m_timeSlider ? double(m_timeSlider->maximum()) / kSliderScale : 0; }
double FishEyeVideoVC::sliderValue() const { return m_timeSlider ? double(m_timeSlider->value()) / kSliderScale : 0; }

// Starts from the beginning and clears what the last run left: m_played, so a failure can be told
// from a later break, and the message. Any earlier player must be stopped first, because m_player
// is overwritten.
void FishEyeVideoVC::playVideo() {
    m_played = false;
    if (m_problem) m_problem->hide();
    m_player = TESK_MediaPlayLocalFile(m_answers->receiver(), m_fileName.toUtf8().constData(), nullptr, 0);
    m_stopped = false;
    TESK_MediaSetSound(m_player, 100, 0);
}

// Leaving the screen and the destructor both end here; m_stopped makes the second call do nothing,
// so one player is not stopped twice. playVideo clears the flag for the next one.
void FishEyeVideoVC::stopPlayer() {
    if (m_stopped) return;
    m_stopped = true;
    TESK_MediaSetSound(m_player, 0, 0);
    TESK_MediaStop(m_player, 0);
}

void FishEyeVideoVC::viewWillDisappear() {
    BaseViewController::viewWillDisappear();
    stopPlayer();
}

// Checked now means the user asked for a pause. Unchecked with m_isPause set means resume, through
// the same pause call. Unchecked without it means the file had ended: playEnded checked the button
// but left m_isPause false, so this click unchecked it and the file is played again.
void FishEyeVideoVC::playBtnClicked() {
    if (m_playBtn->isChecked()) {
        m_isPause = true;
        TESK_MediaPause(m_player, -1, 0);
    } else if (m_isPause) {
        m_isPause = false;
        TESK_MediaPause(m_player, -1, 0);
    } else {
        // Ended: the old player goes before a new one starts from the beginning.
        TESK_MediaStop(m_player, 0);
        m_stopped = true;
        playVideo();
    }
}

// Seeks in whole seconds, dropping the fraction: 12.9 goes to 12, and the label shows the same 12.
void FishEyeVideoVC::sliderAction(double seconds) {
    const int s = int(seconds);
    m_playTime->setText(changeSecToTimeText(s));
    TESK_MediaSeekToTime(m_player, s, 0, 0);
}

void FishEyeVideoVC::doubleTapAction() {
    if (m_softVR) m_softVR->DoubleTap();
}

void FishEyeVideoVC::mouseDoubleClickEvent(QMouseEvent* e) {
    doubleTapAction();
    e->accept();
}

void FishEyeVideoVC::backAction() { dismissViewController(true); }

// Takes the lens details that come along with the file. Two record kinds are understood; any other
// kind, or one too short, changes no setting but still shows the VR view.
void FishEyeVideoVC::onLensRecord(const InfoFrame& frame) {
    const int length = int(frame.data.size()), kind = frame.kind;
    const auto* data = frame.data.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(frame.data.constData());
    // The length is tested before any byte is read; the last one used is byte 19, well inside the
    // 32 required.
    if (kind == 4 && data && length >= 32) {
        m_Hardandsofts = 4;
        const int lens = data[9];
        m_centerOffsetX = ReadI16(data + 10);
        m_centerOffsetY = ReadI16(data + 12);
        m_imgradius = ReadI16(data + 14);
        m_imageWidth = ReadI16(data + 16);
        m_imageHeight = ReadI16(data + 18);
        // Lens values 1 and 2 choose VR type 0 and every other value type 1.
        m_softVR->setVRType(lens == 1 || lens == 2 ? 0 : 1);
        m_softVR->setVRFecParams(m_centerOffsetX, m_centerOffsetY, m_imgradius, m_imageWidth, m_imageHeight);
    } else if (kind == 3 && data && length >= 9 && data[8] == 12) {
        m_Hardandsofts = 3;
        // Has decoded pictures handed to the receiver instead of drawn by the SDK, so that they
        // arrive as yuvPicture and can be pushed to m_softVR.
        TESK_SetIntAttr(m_player, ETESK_DECODER_ATTR_YUV_RECEIVER, m_answers->receiver());
        TESK_SetIntAttr(m_player, ETESK_DECODER_ATTR_DRAW_TO_VIEW, 0);
    }
    m_softVR->show();
}

// Connected once, in the constructor, and kept across replays. Handlers that touch the widgets
// test m_softVR first, directly or through cannotPlay's own check, since the widgets come later.
void FishEyeVideoVC::connectAnswers() {
    connect(m_answers, &PlayerAdapter::startAnswered, this, [this](SdkResult r, int) {
        if (r.ok()) return;
        GUI::ShowNError(r.code);
        cannotPlay();
    });
    connect(m_answers, &PlayerAdapter::fileSpan, this, [this](int first, int last) {
        if (!m_softVR) return;
        // Both ends count: first 10 and last 69 give 60 seconds, shown as 01:00.
        const int length = last - first + 1;
        m_totalTime->setText(changeSecToTimeText(length));
        m_timeSlider->setMaximum(length * kSliderScale);
    });
    connect(m_answers, &PlayerAdapter::playInfo, this, [this](const PlayInfo& info) {
        if (!m_softVR) return;
        m_played = true;
        const int s = info.seconds - info.info;
        const QSignalBlocker block(m_timeSlider);
        m_timeSlider->setValue(s * kSliderScale);
        m_playTime->setText(changeSecToTimeText(s));
    });
    // A failure after something has played is not called an unplayable file; the picture stays as
    // it is.
    connect(m_answers, &PlayerAdapter::playFailed, this, [this](SdkResult, int) {
        if (!m_played) cannotPlay();
    });
    connect(m_answers, &PlayerAdapter::playEnded, this, [this](SdkResult) {
        if (!m_softVR) return;
        // Turns the playing state into the checked one without setting m_isPause, which is how
        // playBtnClicked knows to restart rather than resume.
        m_playBtn->setChecked(!m_playBtn->isChecked());
        m_playTime->setText(changeSecToTimeText(0));
        const QSignalBlocker block(m_timeSlider);
        m_timeSlider->setValue(0);
        // Ended without a picture or a time: the file holds nothing that plays.
        if (!m_played) cannotPlay();
    });
    connect(m_answers, &PlayerAdapter::bufferingBegan, this, [] { qInfo().noquote() << "fisheye player buffering"; });
    connect(m_answers, &PlayerAdapter::yuvPicture, this, [this](const YuvPicture& p) {
        // Sizes come from the file: only a whole picture of even, positive size is copied
        // (the adapter dropped the short ones).
        if (!m_softVR || (p.width & 1) || (p.height & 1)) return;
        m_played = true;
        m_softVR->PushData(p.width, p.height, reinterpret_cast<const uint8_t*>(p.i420.constData()));
    });
    connect(m_answers, &PlayerAdapter::infoFrame, this, [this](const InfoFrame& f) {
        if (m_softVR) onLensRecord(f);
    });
}
