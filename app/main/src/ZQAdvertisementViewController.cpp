#include "main/ZQAdvertisementViewController.h"
#include <QGridLayout>
#include <QVBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPixmap>
#include "shell/ChildProcess.h"
#include "shell/GUI.h"
#include "shell/GestureRecognizer.h"
#include "shell/PictureFit.h"
#include "shell/Points.h"

namespace {
ZQAdvertisementViewController::Opener& OpenerRef() {
    static ZQAdvertisementViewController::Opener o;
    return o;
}
} // namespace

ZQAdvertisementViewController::ZQAdvertisementViewController() {
    setObjectName(QStringLiteral("ZQAdvertisementViewController"));
}

ZQAdvertisementViewController::~ZQAdvertisementViewController() = default;

void ZQAdvertisementViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    tick = 6;
    adImageView();
    closeBtn();
    m_timer = std::make_unique<UiTimer>(1000, true, [this] { clockTick(); });
}

QLabel* ZQAdvertisementViewController::adImageView() {
    if (m_image) return m_image;
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("adImageView"));
    m_image->setProperty("imageNotResource", true);  // the server's picture, cached at run time
    m_image->setMinimumSize(0, 0);
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    grid()->addWidget(m_image, 0, 0);
    // Whole and in its own shape at any window size: its words are not cut, its shapes not bent.
    PictureFit::show(m_image, QPixmap(adImagePath), adImagePath);
    m_tap = new GestureRecognizer(m_image);
    m_tap->onTap = [this](QPointF) { tappedAdImage(); };
    return m_image;
}

QPushButton* ZQAdvertisementViewController::closeBtn() {
    if (m_close) return m_close;
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeBtn"));
    m_close->setFixedSize(Points::pt(110), Points::pt(32));
    // White on a dark grey: at the key's 70 % it still reads at 4.5:1 over any picture (a light
    // grey read at 1.3:1 over a white one).
    m_close->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(51,51,51); color: white;"
                                          " border-radius: %1px; border: none; }")
                               .arg(Points::pt(5)));
    // 60 points from the top and 10 from the right edge, over the picture.
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, Points::pt(60), Points::pt(10), 0);
    column->addWidget(m_close, 0, Qt::AlignRight);
    column->addStretch(1);
    grid()->addLayout(column, 0, 0);
    auto* alpha = new QGraphicsOpacityEffect(m_close);
    alpha->setOpacity(0.7);
    m_close->setGraphicsEffect(alpha);
    setTitle();
    connect(m_close, &QPushButton::clicked, this, [this] { closeBtnClicked(); });
    m_close->raise();
    return m_close;
}

void ZQAdvertisementViewController::setTitle() {
    m_close->setText(QStringLiteral("%1 %2s").arg(GUI::GUI_TS("ignore_advertisement")).arg(tick));
}

QGridLayout* ZQAdvertisementViewController::grid() {
    if (auto* g = qobject_cast<QGridLayout*>(layout())) return g;
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    return g;
}

void ZQAdvertisementViewController::clockTick() {
    if (tick > 0) --tick;
    if (tick != 0) {
        setTitle();
        return;
    }
    closeBtnClicked();
}

void ZQAdvertisementViewController::closeBtnClicked() {
    if (m_timer) m_timer->invalidate();
    // Once only: the countdown's end and a late press both land here.
    auto close = std::move(onClose);
    onClose = nullptr;
    if (close) close();
}

bool ZQAdvertisementViewController::isOpenable(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (s == QLatin1String("https") || s == QLatin1String("http"));
}

void ZQAdvertisementViewController::tappedAdImage() {
    if (adUrl.isEmpty()) return;
    QUrl url(adUrl, QUrl::StrictMode);
    if (!isOpenable(url)) return;  // no file:, javascript: or custom schemes from a server text
    if (OpenerRef()) {
        OpenerRef()(url);
        return;
    }
    ChildProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

void ZQAdvertisementViewController::setOpener(Opener o) { OpenerRef() = std::move(o); }
