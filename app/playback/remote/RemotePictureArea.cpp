#include "RemotePictureArea.h"
#include <QLabel>
#include <QWidget>
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "shell/PlayerAdapter.h"
#include "shell/Points.h"

namespace {
// The largest decoded picture the fisheye view takes.
constexpr int kMaxPictureSide = 8192;
} // namespace

RemotePictureArea::RemotePictureArea(QWidget* host) : QObject(host), m_host(host) {
    const double W = Points::fromPx(host->width()), H = Points::fromPx(host->height());
    const double k = H > 480 ? 0.8 : 0.65;
    m_backview = new QWidget(host);
    m_backview->setObjectName(QStringLiteral("backview"));
    m_backview->setAttribute(Qt::WA_StyledBackground, true);
    m_backview->setStyleSheet(QStringLiteral("#backview { background: black; border: 1px solid rgb(20,193,251); }"));
    m_backview->setGeometry(Points::rect(0, 64, W, W * k));
    m_disPlayView = new RemoteDisplayView(m_backview);
    m_disPlayView->setGeometry(Points::rect(0, 0, W, W * k));
    m_disPlayView->setPlayBack(true);
    m_disPlayView->label_Disconnected()->hide();
    m_softVR = new RemoteVRView(host);
    m_softVR->setGeometry(Points::rect(0, 64, W, W * k));
    m_softVR->hide();
}

bool RemotePictureArea::fisheyeShown() const { return !m_softVR->isHidden(); }

RemotePictureArea::Route RemotePictureArea::infoFrame(const InfoFrame& frame) {
    const auto* d = reinterpret_cast<const uint8_t*>(frame.data.constData());
    const int len = (int)frame.data.size();
    auto s16 = [d](int off) { return (int)(int16_t)(d[off] | (d[off + 1] << 8)); };
    if (frame.kind == 4) {
        if (len < 32) return Route::Unchanged;
        const int lens = d[9];
        m_softVR->setVRType(lens == 1 || lens == 2 ? 0 : 1);
        m_softVR->setVRFecParams(s16(10), s16(12), s16(14), s16(16), s16(18));
        return Route::ToFisheye;
    }
    if (frame.kind == 3 && len >= 9) {
        if (d[8] == 10) return Route::ToView;
        if (d[8] == 12) return Route::ToFisheye;
    }
    return Route::Unchanged;
}

void RemotePictureArea::showIn(bool fisheye) {
    m_backview->setVisible(!fisheye);
    m_disPlayView->setVisible(!fisheye);
    m_softVR->setVisible(fisheye);
    if (fisheye) m_softVR->raise();
}

void RemotePictureArea::picture(const YuvPicture& p) {
    const int w = p.width, h = p.height;
    if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > kMaxPictureSide || h > kMaxPictureSide) return;
    if (p.i420.size() < (qint64)w * h * 3 / 2) return;
    m_softVR->PushData(w, h, (const unsigned char*)p.i420.constData());
}

void RemotePictureArea::showPlayText(const QString& text) {
    if (m_softVR->isHidden()) return;
    if (!m_timeLabel) {
        m_timeLabel = new QLabel(m_softVR);
        m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
        m_timeLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        m_timeLabel->setGeometry(m_softVR->width() - Points::pt(180), Points::pt(10), Points::pt(170), Points::pt(25));
        m_timeLabel->show();
    }
    m_timeLabel->setText(text.section(QLatin1Char(';'), 0, 0));
}

void RemotePictureArea::showMainViewPlay(int side, QWidget* fsTool) {
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    if (!m_backgroundView) {
        m_backgroundView = new QWidget(m_host);
        m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
        m_backgroundView->setAttribute(Qt::WA_StyledBackground, true);
        m_backgroundView->setStyleSheet(QStringLiteral("#backgroundView { background: grey; }"));
    }
    // The rotated layout: the picture fills the screen; the turn itself is the window's.
    m_backgroundView->setGeometry(m_host->rect());
    m_backgroundView->setProperty("rotation", side == 1 ? 90 : -90);
    QWidget* picture = m_softVR->isHidden() ? (QWidget*)m_disPlayView : (QWidget*)m_softVR;
    picture->setParent(m_backgroundView);
    picture->setGeometry(m_backgroundView->rect());
    picture->show();
    if (picture == m_disPlayView) m_disPlayView->centreOverlays();
    fsTool->setParent(m_backgroundView);
    fsTool->move(Points::pt(W / 2) - fsTool->width() / 2, Points::pt(H - 40) - fsTool->height() / 2);
    fsTool->show();
    m_backgroundView->show();
    m_backgroundView->raise();
    m_transformStatus = side;
}

void RemotePictureArea::backToRealPlayView(QWidget* fsTool) {
    if (!m_backgroundView) return;
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const double k = H > 480 ? 0.8 : 0.65;
    m_backgroundView->hide();
    m_backgroundView->setProperty("rotation", 0);
    fsTool->setParent(m_host);
    fsTool->hide();
    if (m_softVR->isHidden()) {
        m_disPlayView->setParent(m_backview);
        m_disPlayView->setGeometry(Points::rect(0, 0, W, W * k));
        m_disPlayView->show();
    } else {
        m_softVR->setParent(m_host);
        m_softVR->reloadInitView(Points::rect(0, 64, W, W * k));
        m_softVR->show();
    }
    m_transformStatus = 0;
}
