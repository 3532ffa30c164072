#include "SmallViews.h"
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

CycleScrollView::CycleScrollView(QWidget* parent) : QWidget(parent) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget();
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(false);
    m_content->installEventFilter(this);
    m_scroll->setGeometry(rect());
    m_content->resize(3 * width(), height());
    setContentOffsetX(width());
}

CycleScrollView::CycleScrollView(double animationDuration, QWidget* parent) : CycleScrollView(parent) {
    if (animationDuration > 0) {
        m_animationDuration = animationDuration;
        m_timer = std::make_unique<UiTimer>((int64_t)(animationDuration * 1000), true, [this] { animationTimerDidFired(); });
        m_timer->pauseTimer();
    }
}

CycleScrollView::~CycleScrollView() = default;

void CycleScrollView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    m_content->resize(3 * width(), height());
    configContentViews();
}

void CycleScrollView::setTotalPagesCount(const std::function<int64_t()>& count) {
    m_total = count ? count() : 0;
    if (m_total > 0) {
        configContentViews();
        if (m_timer) m_timer->resumeTimerAfterTimeInterval(m_animationDuration);
    }
}

int64_t CycleScrollView::getValidNextPageIndexWithPageIndex(int64_t index) const {
    if (index == -1) return m_total - 1;
    if (index == m_total) return 0;
    return index;
}

void CycleScrollView::setScrollViewContentDataSource() {
    const int64_t prev = getValidNextPageIndexWithPageIndex(m_current - 1);
    const int64_t next = getValidNextPageIndexWithPageIndex(m_current + 1);
    m_contentViews.clear();
    if (!m_fetch || m_total <= 0) return;
    for (int64_t i : {prev, m_current, next})
        if (QWidget* v = m_fetch(i)) m_contentViews.push_back(v);
}

void CycleScrollView::configContentViews() {
    // Sizes follow the carousel's own (a hidden widget gets its resize events only when shown).
    m_scroll->setGeometry(rect());
    m_content->resize(3 * width(), height());
    for (QWidget* c : m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) c->setParent(nullptr);
    setScrollViewContentDataSource();
    const int w = width();
    for (size_t k = 0; k < m_contentViews.size(); ++k) {
        QWidget* v = m_contentViews[k];
        v->setParent(m_content);
        v->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        v->move((int)k * w, 0);
        v->show();
    }
    m_laying = true;
    setContentOffsetX(w);
    m_laying = false;
}

void CycleScrollView::setContentOffsetX(int x) {
    // The scroll area puts its content where its scroll bar says whenever it lays itself
    // out (shown, resized), so the bar has to agree with the offset.
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    if (bar->maximum() < x) bar->setRange(0, qMax(x, 2 * width()));
    bar->setValue(x);
    m_content->move(-x, 0);
    if (!m_laying) scrollViewDidScroll();
}

int CycleScrollView::contentOffsetX() const { return -m_content->x(); }

void CycleScrollView::scrollViewWillBeginDragging() {
    if (m_timer) m_timer->pauseTimer();
}

void CycleScrollView::scrollViewDidEndDragging() {
    if (m_timer) m_timer->resumeTimerAfterTimeInterval(m_animationDuration);
}

void CycleScrollView::scrollViewDidScroll() {
    const int x = contentOffsetX();
    const int w = width();
    if (m_total <= 0 || w <= 0) return;
    if (x >= 2 * w) {
        m_current = getValidNextPageIndexWithPageIndex(m_current + 1);
        configContentViews();
    }
    if (x <= 0) {
        m_current = getValidNextPageIndexWithPageIndex(m_current - 1);
        configContentViews();
    }
}

void CycleScrollView::scrollViewDidEndDecelerating() {
    m_laying = true;
    setContentOffsetX(width());
    m_laying = false;
    if (m_pageIndex) m_pageIndex(m_current);
}

void CycleScrollView::animationTimerDidFired() {
    setContentOffsetX(contentOffsetX() + width());
}

void CycleScrollView::contentViewTapAction() {
    if (m_tap) m_tap(m_current);
}

bool CycleScrollView::eventFilter(QObject* o, QEvent* e) {
    if (o == m_content && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonPress) {
            m_pressX = (int)me->position().x();
            scrollViewWillBeginDragging();
        } else if (e->type() == QEvent::MouseButtonRelease && m_pressX >= 0) {
            const int dx = (int)me->position().x() - m_pressX;
            m_pressX = -1;
            scrollViewDidEndDragging();
            const int w = width();
            if (std::abs(dx) < 10) {
                contentViewTapAction();
            } else {
                // A swipe left shows the next page, right the previous one.
                setContentOffsetX(dx < 0 ? 2 * w : 0);
                scrollViewDidEndDecelerating();
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

ZQProgressHUD& ZQProgressHUD::sharedView() {
    static ZQProgressHUD s;
    return s;
}

void ZQProgressHUD::setRotation(int degrees) { ProgressHUD::instance().setProperty("rotationDegrees", degrees); }
int ZQProgressHUD::rotationDegrees() { return ProgressHUD::instance().property("rotationDegrees").toInt(); }
void ZQProgressHUD::rotationLeft() { setRotation(90); }
void ZQProgressHUD::rotationRight() { setRotation(270); }

void ZQProgressHUD::LeftRotation() {
    ZQProgressHUD& s = sharedView();
    if (s.isLeftRotation) return;
    rotationLeft();
    s.isLeftRotation = true;
    s.isRightRotation = false;
}

void ZQProgressHUD::RightRotation() {
    ZQProgressHUD& s = sharedView();
    if (s.isRightRotation) return;
    rotationRight();
    s.isLeftRotation = false;
    s.isRightRotation = true;
}

void ZQProgressHUD::ResetRotation() {
    ZQProgressHUD& s = sharedView();
    if (!s.isLeftRotation && !s.isRightRotation) return;
    setRotation(0);
    s.isLeftRotation = false;
    s.isRightRotation = false;
}

void ZQProgressHUD::showWithLeftRotationStatus(const QString& text) {
    LeftRotation();
    ProgressHUD::instance().showStatus(text);
}

void ZQProgressHUD::showWithRightRotationStatus(const QString& text) { ProgressHUD::instance().showStatus(text); }

void ZQProgressHUD::showSuccessWithStatusLeftRotation(const QString& text) {
    LeftRotation();
    ProgressHUD::instance().showSuccess(text);
}

void ZQProgressHUD::showSuccessWithStatusRightRotation(const QString& text) {
    RightRotation();
    ProgressHUD::instance().showSuccess(text);
}

UILabelOutLined::UILabelOutLined(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.7);
    setGraphicsEffect(effect);
    setAttribute(Qt::WA_TranslucentBackground);
}

void UILabelOutLined::paintEvent(QPaintEvent*) {
    // Outline first, then the fill in the label's own colour; the label's palette is untouched.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QFontMetrics fm(font());
    const QRect r = contentsRect();
    const int tw = fm.horizontalAdvance(text());
    int x = r.x();
    if (alignment() & Qt::AlignHCenter) x += (r.width() - tw) / 2;
    else if (alignment() & Qt::AlignRight) x += r.width() - tw;
    const int y = r.y() + (r.height() + fm.ascent() - fm.descent()) / 2;
    path.addText(x, y, font(), text());
    // A dark translucent plate behind the text: white over a bright picture reads no better
    // than its outline, over the plate it reads on any picture.
    if (!text().isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 230));
        p.drawRoundedRect(QRectF(r), 4, 4);
    }
    p.setPen(QPen(Qt::darkGray, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    p.drawPath(path);
}
