/*
 * Shows found devices as phone buttons scattered at random around the middle of a radar view laid
 * over the host. The first show() builds the view and later calls reuse it, replacing only the
 * buttons. A tap is sent out as deviceTapped with the button's index, and hide() puts the view
 * away without destroying it.
 */
#include "add/FoundDeviceRadar.h"
#include <QRandomGenerator>
#include <cmath>
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"

namespace {
// Below the title bar and the tab row (at 64 it hid half of the tabs).
constexpr double kRadarTop = LocalAddDeviceViewController::kBarHeight + LocalAddDeviceViewController::kTabHeight;
// Enough for any window a place fits in, and short enough that a window too small for one
// does not hold the screen up.
constexpr int kMaxDraws = 100000;
} // namespace

// The host is also the QObject parent, so this object is deleted with it and m_host stays valid
// until then.
FoundDeviceRadar::FoundDeviceRadar(QWidget* host) : QObject(host), m_host(host) {}

// Sizes are taken from the host once, at the time of the call, so the host needs its final size
// before the first show().
void FoundDeviceRadar::build(bool onDeviceAP) {
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const double radarH = H - kRadarTop;
    m_playView = new MyRadarView(m_host);
    // A QWidget subclass needs this attribute to paint a style sheet background.
    m_playView->setAttribute(Qt::WA_StyledBackground);
    m_playView->setStyleSheet(QStringLiteral("MyRadarView { background: white; }"));
    m_playView->setGeometry(Points::rect(0, kRadarTop, W, radarH));
    m_radarCancel = new QPushButton(GUI::GUI_TS("Cancel"), m_playView);
    m_radarCancel->setObjectName(QStringLiteral("radarCancel"));
    m_radarCancel->setProperty("tag", 101010);
    m_radarCancel->setStyleSheet(QStringLiteral("QPushButton { color: blue; background: transparent; border: none; }"));
    m_radarCancel->setGeometry(Points::rect(W / 2 - 50, radarH - 50 - 20, 100, 40));
    connect(m_radarCancel, &QPushButton::clicked, this, &FoundDeviceRadar::cancelTapped);
    m_lbTips = new QLabel(m_playView);
    m_lbTips->setObjectName(QStringLiteral("lbTips"));
    m_lbTips->setAlignment(Qt::AlignCenter);
    m_lbTips->setWordWrap(true);
    m_lbTips->setStyleSheet(QStringLiteral("color: white; background: rgb(64,64,64);"));
    // The tips end at radarH - 72.5, just above the cancel button's top at radarH - 70. Only one
    // of the two is made visible, depending on onDeviceAP.
    m_lbTips->setGeometry(Points::rect(W / 2 - 150, radarH - 90 - 17.5, 300, 35));
    m_lbTips->setVisible(onDeviceAP);
    m_radarCancel->setVisible(!onDeviceAP);
    m_labCount = new QLabel(m_playView);
    m_labCount->setObjectName(QStringLiteral("labCount"));
    m_labCount->setAlignment(Qt::AlignCenter);
    QFont f = m_labCount->font();
    f.setBold(true);
    f.setItalic(true);
    f.setPixelSize(Points::pt(20));
    m_labCount->setFont(f);
    m_labCount->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_labCount->setGeometry(Points::rect(W / 2 - 100, radarH / 2 - 25, 200, 50));
}

void FoundDeviceRadar::show(int count, bool onDeviceAP) {
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const double radarH = H - kRadarTop;
    if (!m_playView) build(onDeviceAP);
    // Deleted later rather than at once, because show() may be reached from the click of one of
    // these buttons.
    for (QPushButton* b : m_arrayBtn) b->deleteLater();
    m_arrayBtn.clear();
    m_playView->show();
    m_playView->raise();
    const QPointF centre(W / 2, radarH / 2);
    for (int i = 0; i < count; ++i) {
        auto* b = new QPushButton(m_playView);
        b->setObjectName(QStringLiteral("phone_%1").arg(i));
        b->setProperty("tag", i);
        Images::setBackground(b, QStringLiteral("phone2.png"));
        b->setStyleSheet(QStringLiteral("QPushButton { background: rgb(30,144,255); border-radius: 6px; }"));
        // The index is captured by value; it counts from 0 in the order of the devices shown, and
        // the receiver has to map it back.
        connect(b, &QPushButton::clicked, this, [this, i] { emit deviceTapped(i); });
        QPointF p = randomPoint();
        // Draws again until the point lies within 0.375 of the width from the centre. At W = 320
        // the limit is 120, so x = 300, which is 140 off the centre at 160, is refused. Counting
        // starts at 1 for the draw above, and the last draw is used even if it is too far out.
        for (int n = 1; n < kMaxDraws && std::hypot(p.x() - centre.x(), p.y() - centre.y()) >= 0.375 * W; ++n)
            p = randomPoint();
        const double bw = W / 8, bh = H / 8;
        b->setGeometry(Points::rect(p.x() - bw / 2, p.y() - bh / 2, bw, bh));
        b->setProperty("centre", p);
        // The parent is already visible, and a child added then stays hidden until it is shown
        // itself.
        b->show();
        m_arrayBtn << b;
    }
    // The new buttons were stacked above the count label, so it is lifted over them again.
    m_labCount->raise();
}

void FoundDeviceRadar::hide() {
    // Clears the old count so that it does not reappear with the next show(). Both checks allow
    // hide() before anything was built.
    if (m_labCount) m_labCount->setText(QString());
    if (m_playView) m_playView->hide();
}

QPointF FoundDeviceRadar::randomPoint() const {
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const uint32_t rx = QRandomGenerator::global()->generate(), ry = QRandomGenerator::global()->generate();
    // For a host of 320 by 480 the ranges are 280 and 480 - 64 - 40 = 376, so x falls in 40 to 319
    // and y in 40 to 415.
    const uint32_t dx = (uint32_t)std::floor(0.875 * W), dy = (uint32_t)std::floor(H - 64 - 0.125 * W);
    // The test avoids a division by zero when the host is so small that the range rounds down to
    // 0.
    const double x = (dx ? rx % dx : rx) + 0.125 * W;
    const double y = (dy ? ry % dy : ry) + 0.125 * W;
    return QPointF(x, y);
}
