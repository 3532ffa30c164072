#include "shell/MyNavigationBar.h"
#include <QEvent>
#include <QResizeEvent>
#include <QFile>
#include <QFontMetrics>
#include <QPointer>
#include <algorithm>
#include <QPixmap>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"

MyNavigationBar::MyNavigationBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("MyNavigationBar")); }

MyNavigationBar::~MyNavigationBar() {
    // Widgets taken off the bar by a layout pass have no parent; the bar still owns them.
    for (QWidget* w : {(QWidget*)m_imgView, (QWidget*)m_titleImg, (QWidget*)m_titleLabel, (QWidget*)m_btnLeft,
                       (QWidget*)m_btnRight})
        if (w && !w->parent()) delete w;
}

template <class T> void MyNavigationBar::replace(QPointer<T>& slot, T* v) {
    if (slot == v) return;
    T* old = slot;
    slot = v;
    if (old) {
        m_rubbish.removeAll(old);
        old->deleteLater();
    }
}

void MyNavigationBar::setImgView(QLabel* v) { replace(m_imgView, v); }
void MyNavigationBar::setTitleImg(QLabel* v) { replace(m_titleImg, v); }
void MyNavigationBar::setTitleLabel(QLabel* v) { replace(m_titleLabel, v); }
void MyNavigationBar::setBtnLeft(QPushButton* b) { replace(m_btnLeft, b); }
void MyNavigationBar::setBtnRight(QPushButton* b) { replace(m_btnRight, b); }

void MyNavigationBar::showMyNavBar() {
    m_ifShow = true;
    setNeedsDisplay();
}

namespace {
// A title longer than the room between the bar's buttons (a small phone's width) is drawn
// smaller, down to 70 % of its size, rather than run under a button; it grows back when the
// bar gets wider. Kept right whenever the title's label is resized.
class TitleFit : public QObject {
public:
    explicit TitleFit(QLabel* title) : QObject(title) { title->installEventFilter(this); }
    static void fit(QLabel* t) {
        QFont f = t->font();
        // The size the screen gave the title, unless the font is the one fitted last.
        const QVariant fitted = t->property("titleFitFont");
        const bool ours = fitted.isValid() && fitted.value<QFont>() == f;
        const double full = ours ? t->property("fullTitleSize").toDouble() : (f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF());
        t->setProperty("fullTitleSize", full);
        const bool pixels = f.pixelSize() > 0;
        double size = full;
        auto set = [&](double v) {
            if (pixels) f.setPixelSize(std::max(1, int(v)));
            else f.setPointSizeF(v);
        };
        set(size);
        const int room = t->contentsRect().width();
        while (size > full * 0.7 && room > 0 && QFontMetrics(f).horizontalAdvance(t->text()) > room) set(size -= pixels ? 1 : 0.5);
        if (f != t->font()) t->setFont(f);
        t->setProperty("titleFitFont", QVariant::fromValue(f));
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize) fit(static_cast<QLabel*>(o));
        return false;
    }
};
} // namespace

void MyNavigationBar::setNeedsDisplay() {
    layoutPass();
    if (m_titleLabel) {
        if (!m_titleLabel->findChild<TitleFit*>(QString(), Qt::FindDirectChildrenOnly)) new TitleFit(m_titleLabel);
        TitleFit::fit(m_titleLabel);
    }
    update();
}

void MyNavigationBar::layoutPass() {
    if (!m_ifShow) return;
    for (QWidget* w : m_rubbish) {
        w->hide();
        w->setParent(nullptr);
    }
    m_rubbish.clear();
    auto add = [this](QWidget* w, bool list) {
        if (!w) return;
        QRect g = w->geometry();
        if (w->parentWidget() != this) w->setParent(this);
        w->setGeometry(g);
        w->raise();
        w->show();
        if (list) m_rubbish << w;
    };
    add(m_imgView, true);
    add(m_titleImg, false);
    add(m_titleLabel, true);
    add(m_btnLeft, true);
    add(m_btnRight, true);
    place();
}

void MyNavigationBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void MyNavigationBar::place() {
    if (!m_fits || !m_ifShow) return;
    const int w = width();
    if (m_imgView) m_imgView->setGeometry(0, 0, w, height());
    // The right key keeps its margin from the right side, wherever the screen put it.
    if (m_btnRight && m_placedWidth > 0 && w != m_placedWidth) m_btnRight->move(m_btnRight->x() + w - m_placedWidth, m_btnRight->y());
    m_placedWidth = w;
    if (!m_titleLabel) return;
    // The room between the keys, the same on both sides so that the title stays centred.
    int reach = 0;
    if (m_btnLeft && !m_btnLeft->isHidden()) reach = std::max(reach, m_btnLeft->geometry().right() + 1);
    if (m_btnRight && !m_btnRight->isHidden()) reach = std::max(reach, w - m_btnRight->x());
    const int side = reach + Points::pt(8);
    m_titleLabel->setGeometry(side, m_titleLabel->y(), std::max(0, w - 2 * side), m_titleLabel->height());
}

QLabel* MyNavigationBar::imageLabel(const QString& name, const QRectF& frame) {
    auto* l = new QLabel();
    l->setProperty("imageName", name);
    l->setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    const QPixmap pm = Images::named(name);
    if (!pm.isNull()) l->setPixmap(pm);
    l->setScaledContents(true);
    return l;
}

namespace {
// The width the bar spans: the screen's once it is sized, else the window's (a screen not yet
// sized is 640 points wide, and a title centred on that sits off centre).
double ScreenWidth(const QWidget* screen) {
    if (screen && screen->testAttribute(Qt::WA_Resized)) return Points::fromPx(screen->width());
    return Points::screenWidth();
}

// Keeps the strip above a compact bar as wide as the bar and reaching down to it, whoever moves
// or sizes the bar (the screen's own layout, the window's resize), and shown with it.
class StripFollower : public QObject {
public:
    StripFollower(QWidget* bar, QWidget* strip) : QObject(bar), m_bar(bar), m_strip(strip) {
        bar->installEventFilter(this);
        follow();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow() {
        if (!m_strip || m_strip->parentWidget() != m_bar->parentWidget()) return;
        m_strip->setGeometry(m_bar->x(), 0, m_bar->width(), std::max(0, m_bar->y()));
        m_strip->setVisible(!m_bar->isHidden() && m_bar->y() > 0);
    }
    QWidget* m_bar;
    QPointer<QWidget> m_strip;
};

QLabel* Title(const char* key, double font) {
    auto* t = new QLabel(GUI::GUI_TS(key));
    t->setObjectName(QStringLiteral("titleLabel"));
    QFont f = t->font();
    f.setBold(true);
    f.setPointSizeF(font);
    t->setFont(f);
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return t;
}

QPushButton* Back(const QString& image, const QRectF& frame, std::function<void()> back) {
    auto* b = new QPushButton();
    b->setObjectName(QStringLiteral("btnLeft"));
    b->setProperty("imageName", image);
    b->setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    // The one back button of every bar: the picture, never a character standing in for it.
    const QPixmap pm = Images::named(image);
    b->setIcon(QIcon(pm));
    b->setIconSize(b->size() * 0.7);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    if (back) QObject::connect(b, &QPushButton::clicked, b, [back] { back(); });
    return b;
}
} // namespace

MyNavigationBar* MyNavigationBar::makeFullBar(QWidget* screen, const char* titleKey, std::function<void()> back) {
    const double W = ScreenWidth(screen);
    auto* bar = new MyNavigationBar(screen);
    bar->setGeometry(Points::rect(0, 0, W, 64));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("MyNavigationBar { background: rgb(18,115,196); }"));
    QLabel* bg = imageLabel(QStringLiteral("naviBarImage.png"), QRectF(0, 0, W, 64));
    bg->setObjectName(QStringLiteral("imgView"));
    bar->setImgView(bg);
    QLabel* t = Title(titleKey, 16);
    // Between the buttons: a long title never runs under the back button.
    t->setGeometry(Points::rect(50, 42 - 22, W - 100, 44));
    bar->setTitleLabel(t);
    bar->setBtnLeft(Back(QStringLiteral("new_back.png"), QRectF(5, 22, 40, 40), std::move(back)));
    bar->m_fits = true;
    bar->setProperty("laysOutItself", true);
    bar->showMyNavBar();
    return bar;
}

MyNavigationBar* MyNavigationBar::makeCompactBar(QWidget* screen, const char* titleKey, double titleWidth,
                                                 double titleFont, std::function<void()> back) {
    const double W = ScreenWidth(screen);
    auto* bar = new MyNavigationBar(screen);
    bar->setGeometry(Points::rect(0, 22, W, 44));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("MyNavigationBar { background: rgb(18,115,196); }"));
    QLabel* bg = imageLabel(QStringLiteral("top.png"), QRectF(0, 0, W, 44));
    bg->setObjectName(QStringLiteral("imgView"));
    bar->setImgView(bg);
    // One title look on every bar: the full bar's font, and the whole width between the
    // buttons (the narrower widths the screens ask for cut longer titles), centred.
    Q_UNUSED(titleFont);
    const double tw = std::max(titleWidth, W - 100);
    QLabel* t = Title(titleKey, 16);
    t->setGeometry(Points::rect(W / 2 - tw / 2, 0, tw, 44));
    bar->setTitleLabel(t);
    bar->setBtnLeft(Back(QStringLiteral("back.png"), QRectF(10, 2, 40, 40), std::move(back)));
    bar->m_fits = true;
    bar->setProperty("laysOutItself", true);
    bar->showMyNavBar();
    // The phone's status bar sat above this bar; a window has none, so the bar's colour fills
    // the strip up to the window's top as on the full bar.
    if (screen) {
        auto* strip = new QWidget(screen);
        strip->setObjectName(QStringLiteral("barStrip"));
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("#barStrip { background: rgb(18,115,196); }"));
        strip->setProperty("noAutoResizing", true);  // it follows the bar instead
        strip->lower();
        new StripFollower(bar, strip);
    }
    return bar;
}

QWidget* MyNavigationBar::createNavBarUseFrameOfIOS7(QWidget* parent, const QRectF& frame) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("NavBar"));
    bar->setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    return bar;
}
