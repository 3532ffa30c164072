/*
 * Provides an endless page carousel, a front to the shared ProgressHUD that adds a rotation, and a
 * label painted with an outline on a dark plate. The carousel lays the previous, current and next
 * page side by side and rests one width in. A swipe or a timer tick moves the offset to an edge,
 * where scrollViewDidScroll() changes m_current and configContentViews() fetches the neighbours
 * again and recentres. A press pauses the timer and its release resumes it. setTotalPagesCount()
 * does the first real layout, so m_fetch has to be set by then for pages to appear.
 */
#include "SmallViews.h"
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
// Points a press moves sideways before it is a swipe rather than a tap.
constexpr int kSwipeStart = 10;
} // namespace

CycleScrollView::CycleScrollView(QWidget* parent) : QWidget(parent) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget();
    m_scroll->setWidget(m_content);
    // The content keeps the three-page width given to it here; a resizable area would fit it to
    // the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_content->installEventFilter(this);
    m_scroll->setGeometry(rect());
    m_content->resize(3 * width(), height());
    setContentOffsetX(width());
}

CycleScrollView::CycleScrollView(double animationDuration, QWidget* parent) : CycleScrollView(parent) {
    if (animationDuration > 0) {
        m_animationDuration = animationDuration;
        // The interval goes from seconds to milliseconds, 2.5 becoming 2500. The timer waits
        // paused until setTotalPagesCount() reports at least one page; with a duration of zero or
        // less no timer is made, hence the null checks elsewhere.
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

// Calls count once and keeps the result, so a changed number of pages needs another call. A null
// function counts as zero pages.
void CycleScrollView::setTotalPagesCount(const std::function<int64_t()>& count) {
    m_total = count ? count() : 0;
    if (m_total > 0) {
        configContentViews();
        if (m_timer) m_timer->resumeTimerAfterTimeInterval(m_animationDuration);
    }
}

// Wraps a single step past either end: with 5 pages, -1 gives 4 and 5 gives 0. Indexes further out
// come back unchanged, so callers move by one at a time.
int64_t CycleScrollView::getValidNextPageIndexWithPageIndex(int64_t index) const {
    if (index == -1) return m_total - 1;
    if (index == m_total) return 0;
    return index;
}

// The order previous, current, next matters: configContentViews() turns a page's place in
// m_contentViews into its x position.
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
    // Direct children only, so the pages are detached but keep their own inner widgets. Detaching
    // does not delete them, so the fetch function may hand the same widgets back.
    for (QWidget* c : m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) c->setParent(nullptr);
    setScrollViewContentDataSource();
    const int w = width();
    for (size_t k = 0; k < m_contentViews.size(); ++k) {
        QWidget* v = m_contentViews[k];
        v->setParent(m_content);
        // A page transparent to the mouse would keep presses from its keys as well.
        v->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        v->move((int)k * w, 0);
        // setParent() hides a widget, so each page has to be shown again.
        v->show();
    }
    watchKeys();
    // m_laying keeps this recentring from being taken for a scroll by setContentOffsetX().
    m_laying = true;
    setContentOffsetX(w);
    m_laying = false;
}

void CycleScrollView::setContentOffsetX(int x) {
    // The scroll area puts its content where its scroll bar says whenever it lays itself
    // out (shown, resized), so the bar has to agree with the offset.
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // setValue() clamps to the maximum, which may still be too small before the area has laid
    // itself out: at width 300, offset 600 needs a maximum of at least 600.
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

// Offsets strictly between 0 and two widths change nothing. At width 300, 600 steps forward and 0
// steps back. x is read once, so the recentring done by the first branch cannot set off the
// second.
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

// Ends a swipe: settles on the middle page and reports the index that scrollViewDidScroll() has
// already updated.
void CycleScrollView::scrollViewDidEndDecelerating() {
    m_laying = true;
    setContentOffsetX(width());
    m_laying = false;
    if (m_pageIndex) m_pageIndex(m_current);
}

// From the resting offset of one width this reaches two widths, which scrollViewDidScroll() takes
// as a step to the next page.
void CycleScrollView::animationTimerDidFired() {
    setContentOffsetX(contentOffsetX() + width());
}

void CycleScrollView::contentViewTapAction() {
    if (m_tap) m_tap(m_current);
}

void CycleScrollView::watchKeys() {
    // A key takes the press for itself, so the pages' swipe never saw a drag that began on
    // one: the carousel watches its keys too (installing again only moves it to the front).
    for (QAbstractButton* key : m_content->findChildren<QAbstractButton*>()) key->installEventFilter(this);
}

void CycleScrollView::endSwipe(int dx) {
    const int w = width();
    // A swipe left shows the next page, right the previous one.
    setContentOffsetX(dx < 0 ? 2 * w : 0);
    scrollViewDidEndDecelerating();
}

bool CycleScrollView::keyDrag(QAbstractButton* key, QEvent* e) {
    // The events sent below pass through this same filter; while m_taking is set they go straight
    // on to the key.
    if (m_taking) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint at = me->globalPosition().toPoint();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton) return false;
        m_key = key;
        m_keyPressAt = at;
        m_keySwipe = false;
        // The timer stops while the key is held, so the page does not turn under the finger.
        scrollViewWillBeginDragging();
        return false;
    case QEvent::MouseMove:
        if (m_key != key) return false;
        if (!m_keySwipe) {
            const QPoint d = at - m_keyPressAt;
            // A swipe needs 10 points sideways and more sideways than vertical travel: (12, 5)
            // counts, (12, 12) does not yet.
            if (std::abs(d.x()) < kSwipeStart || std::abs(d.x()) <= std::abs(d.y())) return false;
            // The drag is a swipe: the key lets go as if the finger had left it (its released
            // signal ends whatever a held key does), and no click follows.
            m_keySwipe = true;
            m_taking = true;
            const QPointF away(-10000, -10000);
            // The move comes first: leaving the button raises it and emits released. The release
            // after it finds the button already up, so it clears the press without a click.
            QMouseEvent leave(QEvent::MouseMove, away, key->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, me->modifiers());
            QCoreApplication::sendEvent(key, &leave);
            QMouseEvent lift(QEvent::MouseButtonRelease, away, key->mapToGlobal(away), Qt::LeftButton, Qt::NoButton, me->modifiers());
            QCoreApplication::sendEvent(key, &lift);
            m_taking = false;
        }
        // The key has had its release, so the rest of the real drag is kept from it.
        return true;
    case QEvent::MouseButtonRelease: {
        if (m_key != key || me->button() != Qt::LeftButton) return false;
        const bool swipe = m_keySwipe;
        // The press state is cleared before endSwipe(), which replaces the pages and may detach
        // the one holding this key.
        m_key = nullptr;
        m_keySwipe = false;
        scrollViewDidEndDragging();
        if (!swipe) return false;  // a plain press: the key's own click
        endSwipe(at.x() - m_keyPressAt.x());
        return true;
    }
    default:
        return false;
    }
}

bool CycleScrollView::eventFilter(QObject* o, QEvent* e) {
    if (o != m_content && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                           e->type() == QEvent::MouseButtonRelease))
        if (auto* key = qobject_cast<QAbstractButton*>(o); key && m_content->isAncestorOf(key))
            return keyDrag(key, e) || QWidget::eventFilter(o, e);
    if (o == m_content && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonPress) {
            m_pressX = (int)me->position().x();
            scrollViewWillBeginDragging();
        } else if (e->type() == QEvent::MouseButtonRelease && m_pressX >= 0) {
            // Both positions are relative to m_content, which the paused timer leaves in place
            // during the press. A press at 450 released at 400 gives -50, the next page; less than
            // 10 either way is a tap.
            const int dx = (int)me->position().x() - m_pressX;
            m_pressX = -1;
            scrollViewDidEndDragging();
            if (std::abs(dx) < kSwipeStart) {
                contentViewTapAction();
            } else {
                endSwipe(dx);
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

ZQProgressHUD& ZQProgressHUD::sharedView() {
    static ZQProgressHUD s;
    return s;
}

// The angle lives as a property on the shared ProgressHUD; rotationDegrees() reads 0 while none is
// set.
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

// The two flags decide here, not the stored angle: with neither set, the angle is left alone.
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

// Replaces QLabel's painting altogether, so the text is one line without wrapping or eliding.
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
    // addText() takes the baseline, not the top. With height 20, ascent 13 and descent 3 it lies
    // 15 below the top, so the text spans 2 to 18 and is centred.
    const int y = r.y() + (r.height() + fm.ascent() - fm.descent()) / 2;
    path.addText(x, y, font(), text());
    // A dark translucent plate behind the text: white over a bright picture reads no better
    // than its outline, over the plate it reads on any picture.
    if (!text().isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 230));
        p.drawRoundedRect(QRectF(r), 4, 4);
    }
    // The pen straddles the glyph edges, so the later fill covers its inner half and the letters
    // keep their full shape.
    p.setPen(QPen(Qt::darkGray, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    p.drawPath(path);
}
