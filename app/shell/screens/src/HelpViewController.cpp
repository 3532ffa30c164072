#include "shell/HelpViewController.h"
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/MyScrollView.h"
#include "shell/NavigationStack.h"
#include "shell/Images.h"
#include "shell/PageControl.h"
#include "shell/PictureFit.h"
#include "shell/Points.h"

namespace {
constexpr int kIndicatorTag = 101;

// The file of a help picture, or empty when there is none.
QString HelpPicture(const QString& name) {
    // The name comes from the text table: only a plain file name inside the pictures folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'"') || name.contains(QLatin1String("..")))
        return QString();
    const QString path = Images::path(name);
    return QFile::exists(path) ? path : QString();
}
} // namespace

HelpViewController::HelpViewController() {
    setObjectName(QStringLiteral("HelpViewController"));
    viewDidLoad();
}

void HelpViewController::viewDidLoad() {
    const double W = Points::screenWidth(), H = Points::screenHeight();
    resize(Points::pt(W), Points::pt(H));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("HelpViewController { background: white; }"));
    m_bar = MyNavigationBar::makeCompactBar(this, "Help", 120, 25, [this] { backAction(); });
    // The title's 25 is in points, and points are pixels at scale 1.
    QFont tf = m_bar->titleLabel()->font();
    tf.setPixelSize(Points::pt(25));
    m_bar->titleLabel()->setFont(tf);

    m_scroll = new MyScrollView(this);
    m_scroll->setObjectName(QStringLiteral("helpScroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setPagingEnabled(true);
    m_scroll->didEndDecelerating = [this](MyScrollView* s) { scrollViewDidEndDecelerating(s); };
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("helpContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#helpContent { background: rgb(89,196,248); }"));
    static const char* kKeys[kPages] = {"1E", "2E", "3E", "4E"};
    for (int i = 0; i < kPages; i++) {
        auto* page = new QWidget(content);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        auto* b = new QPushButton(page);
        b->setObjectName(QString::number(i)); // tag i
        const QString name = GUI::GUI_TS(kKeys[i]);
        b->setProperty("imageName", name);
        b->setFlat(true);
        const QString path = HelpPicture(name);
        // The picture's own shape, kept at every window size.
        if (!path.isEmpty()) b->setProperty("pictureSize", QImageReader(path).size());
        // The picture is the button's background in every state.
        b->setStyleSheet(path.isEmpty() ? QStringLiteral("QPushButton { border: none; background: transparent; }")
                                        : QStringLiteral("QPushButton { border: none; border-image: url(\"%1\"); }").arg(path));
        // The pictures only show; a drag that starts on one still pages the view.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pages.append(b);
    }
    m_scroll->setWidget(content);

    auto* dots = new PageControl(this);
    dots->setObjectName(QString::number(kIndicatorTag));
    dots->setNumberOfPages(kPages);
    dots->setCurrentPage(0);
    layoutPages();
}

void HelpViewController::layoutPages() {
    if (!m_scroll) return;
    // From the screen's own size, again at every resize.
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const int page = pageControl() ? pageControl()->currentPage() : 0;
    // The pages start where the title bar ends.
    const double top = Points::fromPx(m_bar->geometry().bottom() + 1);
    m_scroll->setGeometry(Points::rect(0, top, W, H - top));
    QWidget* content = m_scroll->widget();
    content->setFixedSize(Points::pt(kPages * W), Points::pt(H - top));
    for (int i = 0; i < m_pages.size(); i++) {
        QPushButton* b = m_pages[i];
        b->parentWidget()->setGeometry(Points::rect(i * W, 0, W, H - top));
        const double bw = 0.9 * W, bh = 0.9 * (H - top);
        const QRect box = Points::rect(W / 2 - bw / 2, H / 2 - 50 - bh / 2, bw, bh);
        // The page's picture in its own shape in the middle of the box.
        b->setGeometry(PictureFit::place(b->property("pictureSize").toSize(), box));
    }
    if (PageControl* dots = pageControl()) dots->setGeometry(Points::rect(0, H - 60, W, 30));
    m_scroll->setContentOffset(QPoint(page * Points::pt(W), 0));
}

void HelpViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutPages();
}

PageControl* HelpViewController::pageControl() const {
    return findChild<PageControl*>(QString::number(kIndicatorTag));
}

void HelpViewController::scrollViewDidEndDecelerating(MyScrollView* scroll) {
    const int W = qMax(1, scroll->width());
    if (PageControl* dots = pageControl()) dots->setCurrentPage(scroll->contentOffset().x() / W);
}

QImage HelpViewController::OriginImage(const QImage& image, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), image);
    return out;
}

void HelpViewController::backAction() {
    if (NavigationStack* s = NavigationStack::of(this)) s->dismiss(this, true);
    else close();
}
