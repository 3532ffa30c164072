/*
 * Lists the user's devices and, on a tap, finds out which channels of one device have cloud
 * recordings. A tapped head starts one search per channel; the answers, or a timeout, gather into
 * one result that is stored on the device, and the list is then rebuilt from the devices. A tapped
 * channel row opens the playback screen in cloud mode. Searches are numbered by a request
 * generation shared by the asking, answering and timeout code, so answers to an earlier tap change
 * nothing. The user name and the devices are read before the first build of the list.
 */
#include "VideoCloudViewController.h"
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include "RemoteViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/ScreenLayout.h"
#include "shell/ThumbnailCache.h"
#include "shell/PictureFit.h"
#include "shell/UiTimer.h"

namespace {
// Must stay at or below 256, because a channel number is packed into the low part of a search's
// sequence number.
constexpr int kMaxChannels = 64;
}  // namespace

// ---- header ----

CYHeadView::CYHeadView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CYHeadView"));
    setFixedHeight(Points::pt(kHeight));
    // The head's picture under everything; the device's thumbnail at the left, its name, id
    // and user beside it; a line at the foot.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Created before its siblings, so they stack above it. It spans both grid rows, behind the
    // texts and the separator.
    auto* bg = new QLabel(this);
    bg->setObjectName(QStringLiteral("background"));
    bg->setScaledContents(true);
    bg->setMinimumSize(0, 0);
    // With the size ignored, the picture's own dimensions cannot stretch the head; it is scaled to
    // whatever room the grid gives.
    bg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Images::setOn(bg, QStringLiteral("HeadBG.png"));
    grid->addWidget(bg, 0, 0, 2, 1);
    auto* line = new QHBoxLayout();
    line->setContentsMargins(Points::pt(10), Points::pt(10), Points::pt(10), Points::pt(10));
    line->setSpacing(Points::pt(10));
    m_photo = new QLabel(this);
    m_photo->setObjectName(QStringLiteral("Headerphoto"));
    m_photo->setFixedSize(Points::pt(120), Points::pt(80));
    m_photo->setScaledContents(true);
    line->addWidget(m_photo);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto label = [this, texts](const char* name, bool sub) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // White on the head's blue (5:1); the name above the id and user in bold.
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        QFont f = l->font();
        f.setBold(!sub);
        l->setFont(f);
        l->setMinimumWidth(0);
        // The ignored width keeps a long name from widening the head beyond the list.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l, 1);
        return l;
    };
    m_name = label("nameLabel", false);
    m_info = label("infoLabel", true);
    m_user = label("userName", true);
    line->addLayout(texts, 1);
    grid->addLayout(line, 0, 0);
    auto* sep = new QWidget(this);
    sep->setObjectName(QStringLiteral("separator"));
    sep->setAttribute(Qt::WA_StyledBackground, true);
    sep->setStyleSheet(QStringLiteral("#separator { background: rgb(202,202,202); }"));
    sep->setFixedHeight(Points::pt(1));
    grid->addWidget(sep, 1, 0);
}

// Flips the open state before telling the delegate, so the delegate already sees the new value. A
// head without a device still reports the tap.
void CYHeadView::myTapAction() {
    if (myDevice) myDevice->ifOpen = !myDevice->ifOpen;
    if (myDelegate) myDelegate(this);
}

void CYHeadView::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged off the head and released outside it does not count as a tap.
    if (rect().contains(e->position().toPoint())) myTapAction();
}

// ---- list ----

VideoCloudViewController::VideoCloudViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("VideoCloudViewController"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("VideoCloudViewController { background: white; }"));
    m_recordings = new RecordingsAdapter(this);
    connect(m_recordings, &RecordingsAdapter::cloudDatesFound, this, &VideoCloudViewController::onCloudDates);
}

VideoCloudViewController::~VideoCloudViewController() {
    // A request still under way has the waiting overlay up. The timeout does nothing once this
    // screen is gone, so the overlay is taken down here.
    if (m_pending > 0) ProgressHUD::instance().dismiss();
}

void VideoCloudViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_currentModel = AppState::instance().curUserName;
    prepareData();
    QPointer<VideoCloudViewController> self(this);
    m_navBar = MyNavigationBar::makeCompactBar(this, "Video_Cloud", 160, 25, [self] {
        if (self) self->backAction();
    });
    m_navBar->show();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("myTable"));
    ScreenLayout::under(this, m_navBar)->addWidget(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget();
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    scroll->setWidget(m_content);
    scroll->show();
    reloadData();
}

void VideoCloudViewController::prepareData() {
    // The list starts over with new CloudDevice objects, so open states and results found earlier
    // do not carry over.
    m_devices.clear();
    for (const NSDeviceInfoPtr& d : AppState::instance().allDevs) {
        if (!d) continue;
        const SDBDeviceInfo* r = d->getUserData();
        auto dev = std::make_shared<CloudDevice>();
        // The length is bounded by the array's size, so a field filled to its last byte with no
        // terminating zero is not read past its end.
        dev->dvMac = GUI::ToNSStr(QByteArray(r->Devmac, (int)strnlen(r->Devmac, sizeof r->Devmac)));
        dev->dvName = GUI::ToNSStr(QByteArray(r->Devname, (int)strnlen(r->Devname, sizeof r->Devname)));
        dev->dvUser = GUI::ToNSStr(QByteArray(r->loginName, (int)strnlen(r->loginName, sizeof r->loginName)));
        m_devices.push_back(dev);
    }
}

// Picks the most recently modified thumbnail among channels 0 to channels - 1. With channel 0
// saved at 10:00 and channel 2 at 10:05, channel 2's is shown; on equal times the lower channel
// stays. With no file, or if the chosen one cannot be loaded, the result is bg.png, and shownName
// tells which picture was returned.
QPixmap VideoCloudViewController::requestImgFromLocalWithUserName(const QString& user, const QString& device,
                                                                  int channels, QString* shownName) {
    const QString folder = ThumbnailCache::userFolder(user);
    QFileInfo fi(folder);
    if (!folder.isEmpty() && fi.isDir()) {
        QString best;
        QDateTime bestTime;
        for (int i = 0; i < channels; i++) {
            const QString f = ThumbnailCache::file(folder, device, i);
            QFileInfo p(f);
            if (f.isEmpty() || !p.isFile()) continue;
            // The first found wins unless a later one is strictly newer.
            if (best.isEmpty() || p.lastModified() > bestTime) {
                best = f;
                bestTime = p.lastModified();
            }
        }
        if (!best.isEmpty()) {
            QPixmap pm = Images::fromFile(best);
            if (!pm.isNull()) {
                if (shownName) *shownName = best;
                return pm;
            }
        }
    } else if (!folder.isEmpty()) {
        PlistFile::MakePath(folder);
    }
    if (shownName) *shownName = QStringLiteral("bg.png");
    return Images::named(QStringLiteral("bg.png"));
}

void VideoCloudViewController::reloadData() {
    // The layout exists only after viewDidLoad has built it.
    if (!m_layout) return;
    // Gone from view now, deleted by the event loop.
    for (QWidget* w : m_headers) {
        w->hide();
        // A head's own tap can lead here before its mouse handler has returned, when no search
        // could be started. Deleting it at once would destroy an object whose code is still
        // running.
        w->deleteLater();
    }
    for (QWidget* w : m_rows) {
        w->hide();
        w->deleteLater();
    }
    for (QWidget* w : m_wordRows) {
        w->hide();
        w->deleteLater();
    }
    m_headers.clear();
    m_rows.clear();
    m_wordRows.clear();
    while (QLayoutItem* it = m_layout->takeAt(0)) delete it;
    for (int s = 0; s < m_devices.size(); s++) {
        const CloudDevicePtr& dev = m_devices[s];
        auto* head = new CYHeadView(m_content);
        head->myDevice = dev;
        // Long names are read whole where they fit, smaller or cut where not, at any width.
        LabelFit::follow(head->nameLabel(), dev->dvName, 15, 11);
        LabelFit::follow(head->infoLabel(), dev->dvMac, 15, 11);
        LabelFit::follow(head->userName(), dev->dvUser, 15, 11);
        QString shown;
        // Thumbnails are looked up by the device's name, not by its id.
        QPixmap pm = requestImgFromLocalWithUserName(m_currentModel, dev->dvName, kThumbnailChannels, &shown);
        PictureFit::show(head->Headerphoto(), pm, shown);
        QPointer<VideoCloudViewController> self(this);
        head->myDelegate = [self](CYHeadView* h) {
            if (self) self->clicekdAtHeadView(h);
        };
        m_layout->addWidget(head);
        m_headers.push_back(head);
        // The words explain why a search listed nothing, so they stand under a closed device only.
        if (!dev->ifOpen && !dev->searchWords.isEmpty()) {
            auto* words = new QLabel(dev->searchWords, m_content);
            words->setObjectName(QStringLiteral("searchWords"));
            words->setWordWrap(true);
            words->setStyleSheet(QStringLiteral("color: rgb(112,112,112); padding-left: 15px;"));
            m_layout->addWidget(words);
            m_wordRows.push_back(words);
        }
        if (!dev->ifOpen) continue;
        for (int r = 0; r < dev->mediaArray.size(); r++) {
            const QVariantMap& e = dev->mediaArray[r];
            // Channels count from 0 inside and from 1 on screen: MEDIA_TYPE 0 reads as channel 1.
            auto* row = new QPushButton(QStringLiteral("%1  %2 %3")
                                            .arg(e.value(QStringLiteral("MEDIA_NAME")).toString(), GUI::GUI_TS("Channel"))
                                            .arg(e.value(QStringLiteral("MEDIA_TYPE")).toInt() + 1),
                                        m_content);
            row->setObjectName(QStringLiteral("MyViedoInfo"));
            row->setFlat(true);
            row->setStyleSheet(QStringLiteral("text-align: left; padding-left: 15px;"));
            row->setFixedHeight(Points::pt(44));
            // The row keeps positions, not pointers. They stay right because the rows are rebuilt
            // after a finished search replaces a device's mediaArray.
            connect(row, &QPushButton::clicked, this, [this, s, r] { selectRow(s, r); });
            m_layout->addWidget(row);
            m_rows.push_back(row);
        }
    }
    // The stretch takes up the spare height, so a short list stays at the top.
    m_layout->addStretch(1);
}

// At most one device is open after a search. The rows on screen stay as they were until the
// request finishes and rebuilds the list.
void VideoCloudViewController::clicekdAtHeadView(CYHeadView* head) {
    for (const CloudDevicePtr& d : m_devices) d->ifOpen = false;
    m_curDev = head ? head->myDevice : nullptr;
    if (m_curDev) requestDataFromServerWithDevMac(m_curDev->dvMac);
}

void VideoCloudViewController::requestDataFromServerWithDevMac(const QString& devMac) {
    m_curDevMac = devMac;
    const QByteArray id = devMac.toUtf8();
    // A new generation makes the answers and the timeout of the previous request count for
    // nothing.
    const int gen = ++m_requestGen;
    const int n = TESK_GetDevChannelCount(id.constData());
    // A count of 0 or less still asks channel 0, and a count of 100 asks only the first 64.
    m_channels = std::clamp(n, 1, kMaxChannels);
    m_found.clear();
    // Counts only the questions that were accepted; each answer takes one off, and zero ends the
    // request.
    m_pending = 0;
    m_firstError = 0;
    m_anyAnswered = false;
    // One question per channel: which days it has in cloud storage.
    for (int c = 0; c < m_channels; c++)
        if (m_recordings->cloudDates(devMac, c, gen * 256 + c) == 0) m_pending++;
    if (m_pending == 0) {
        // Not one question could be asked: the cloud was not reached.
        m_firstError = kNotAsked;
        finishRequest();
        return;
    }
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Request_Data"), ProgressHUD::MaskBlack);
    QPointer<VideoCloudViewController> self(this);
    RunAfter(kRequestTimeoutMs, this, [self, gen] {
        if (!self || gen != self->m_requestGen || self->m_pending <= 0) return;
        // Zeroed before finishing, so answers arriving after the timeout are dropped. Channels
        // found by then are still listed.
        self->m_pending = 0;
        // Channels that never answered: no answer in time, unless another failure came first.
        if (self->m_firstError == 0) self->m_firstError = kNoAnswer;
        self->finishRequest();
    });
}

void VideoCloudViewController::onCloudDates(SdkResult result, int dayCount, int seq) {
    if (seq / 256 != m_requestGen || m_pending <= 0) return;  // an earlier tap's answer
    // Undoes the packing done when asking: generation 3 and channel 5 give 3 * 256 + 5 = 773, and
    // 773 / 256 is 3, 773 % 256 is 5.
    const int channel = seq % 256;
    // One good answer is enough to say the cloud was reached, even if other channels failed. Of
    // the failures, the first code is kept.
    if (result.ok()) m_anyAnswered = true;
    else if (m_firstError == 0) m_firstError = result.code;
    if (result.ok() && dayCount > 0 && channel < m_channels)
        m_found.push_back({{QStringLiteral("MEDIA_NAME"), m_curDevMac}, {QStringLiteral("MEDIA_TYPE"), channel}});
    if (--m_pending == 0) finishRequest();
}

void VideoCloudViewController::finishRequest() {
    // Answers may come in any order; sorting by channel keeps the rows in a steady order.
    std::sort(m_found.begin(), m_found.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("MEDIA_TYPE")).toInt() < b.value(QStringLiteral("MEDIA_TYPE")).toInt();
    });
    // Nothing listed: why, when no channel's question was answered; "not found" only when the
    // cloud answered and listed nothing.
    QString words;
    if (m_found.isEmpty()) {
        words = ResultWords::searchOutcome(m_anyAnswered ? 0 : m_firstError, "Not_Found");
        ProgressHUD::instance().showError(words);
    } else {
        ProgressHUD::instance().dismiss();
    }
    if (m_curDev) {
        m_curDev->mediaArray = m_found;
        // The device opens only when there are rows to show. Its words are empty in that case,
        // which also clears those of an earlier failed search.
        m_curDev->ifOpen = !m_found.isEmpty();
        m_curDev->searchWords = words;
    }
    reloadData();
}

void VideoCloudViewController::selectRow(int section, int row) {
    // Both positions are checked again before use, so a position outside the current lists opens
    // nothing.
    if (section < 0 || section >= m_devices.size()) return;
    const CloudDevicePtr& dev = m_devices[section];
    if (row < 0 || row >= dev->mediaArray.size()) return;
    const QVariantMap& e = dev->mediaArray[row];
    auto* vc = new RemoteViewController();
    const int channel = e.value(QStringLiteral("MEDIA_TYPE")).toInt();
    const QByteArray id = dev->dvMac.toUtf8();
    const int total = TESK_GetDevChannelCount(id.constData());
    // The total must cover the chosen channel even when the device reports fewer: a reported 0
    // with channel 3 gives 4.
    vc->setTotalCNum(std::max(total, channel + 1));
    vc->setChannelNum(channel);
    vc->setMediaName(e.value(QStringLiteral("MEDIA_NAME")).toString());
    vc->setMediaType(channel);
    vc->setDevID(dev->dvMac);
    vc->setPlayModel(1);
    vc->resize(size());
    // Comes after the setters, so the device, channel and play model are in place before the view
    // is loaded.
    vc->loadViewIfNeeded();
    m_opened = vc;
    // Without a navigation stack, the parentless screen opens as a window of its own.
    if (NavigationStack* nav = navigationStack()) nav->present(vc, true);
    else vc->show();
}

void VideoCloudViewController::backAction() { dismissViewController(true); }
