/*
 * Keeps one place on the screen for two widgets that show the remote pictures, the play surface
 * and the fisheye view, and moves the one shown into a full-screen widget and back. infoFrame
 * reads lens and dewarp records and only answers with a route; RemoteViewController acts on it
 * through showIn, while picture hands decoded frames to the fisheye view. The fisheye view's own
 * hidden flag is the shared state: showIn sets it, and the text, full-screen and return paths read
 * it to learn which picture is up.
 */
#include "RemotePictureArea.h"
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "shell/Covering.h"
#include "shell/PlayerAdapter.h"
#include "shell/Points.h"

namespace {
// The largest decoded picture the fisheye view takes.
constexpr int kMaxPictureSide = 8192;
} // namespace

RemotePictureArea::RemotePictureArea(QWidget* host) : QObject(host), m_host(host) {
    m_slot = new QWidget(host);
    m_slot->setObjectName(QStringLiteral("pictureSlot"));
    m_slot->setMinimumHeight(Points::pt(100));
    m_slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(m_slot);
    grid->setContentsMargins(0, 0, 0, 0);
    // The grid has a single cell. floatAtFoot adds its layouts to that same cell, which is how
    // they come to lie over the picture.
    m_stack = new QStackedLayout();
    grid->addLayout(m_stack, 0, 0);
    m_backview = new QWidget();
    m_backview->setObjectName(QStringLiteral("backview"));
    m_backview->setAttribute(Qt::WA_StyledBackground, true);
    m_backview->setStyleSheet(QStringLiteral("#backview { background: black; border: 1px solid rgb(20,193,251); }"));
    auto* inBack = new QVBoxLayout(m_backview);
    inBack->setContentsMargins(0, 0, 0, 0);
    m_disPlayView = new RemoteDisplayView();
    inBack->addWidget(m_disPlayView);
    m_disPlayView->setPlayBack(true);
    m_disPlayView->label_Disconnected()->hide();
    m_softVR = new RemoteVRView();
    m_stack->addWidget(m_backview);
    // Added second, so the stack hides it at once, and fisheyeShown is false until showIn says
    // otherwise.
    m_stack->addWidget(m_softVR);
    m_stack->setCurrentWidget(m_backview);
}

void RemotePictureArea::floatAtFoot(QWidget* w, double share, double bottom) {
    auto* grid = static_cast<QGridLayout*>(m_slot->layout());
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, Points::pt(bottom));
    column->addStretch(1);
    auto* line = new QHBoxLayout();
    // The width is shared out as stretch factors that add up to 100: a share of 0.8 gives 10, 80
    // and 10. A share of 1 still keeps 1 on each side, because of the lower limit.
    const int side = std::max(1, (int)std::lround((1 - share) * 50));
    line->addStretch(side);
    line->addWidget(w, 100 - 2 * side);
    line->addStretch(side);
    column->addLayout(line);
    // Changing the parent hides a widget, so its own hidden flag is read first and put back at the
    // end.
    const bool hidden = w->isHidden();
    w->setParent(m_slot);
    grid->addLayout(column, 0, 0);
    w->setVisible(!hidden);
}

bool RemotePictureArea::fisheyeShown() const { return !m_softVR->isHidden(); }

RemotePictureArea::Route RemotePictureArea::infoFrame(const InfoFrame& frame) {
    const auto* d = reinterpret_cast<const uint8_t*>(frame.data.constData());
    const int len = (int)frame.data.size();
    // Joins two bytes, low byte first, and keeps the sign: FE FF becomes -2, so a lens centre may
    // lie outside the picture.
    auto s16 = [d](int off) { return (int)(int16_t)(d[off] | (d[off + 1] << 8)); };
    if (frame.kind == 4) {
        // The highest byte read below is 19, well inside the 32 asked for here.
        if (len < 32) return Route::Unchanged;
        const int lens = d[9];
        m_softVR->setVRType(lens == 1 || lens == 2 ? 0 : 1);
        m_softVR->setVRFecParams(s16(10), s16(12), s16(14), s16(16), s16(18));
        return Route::ToFisheye;
    }
    // Byte 8 is read next, so nine bytes are the least that will do.
    if (frame.kind == 3 && len >= 9) {
        if (d[8] == 10) return Route::ToView;
        if (d[8] == 12) return Route::ToFisheye;
    }
    return Route::Unchanged;
}

void RemotePictureArea::showIn(bool fisheye) {
    QWidget* shown = fisheye ? (QWidget*)m_softVR : m_backview;
    // In full screen the picture shown has left this stack for the other layout, and a stack can
    // only make current a widget it holds.
    if (m_stack->indexOf(shown) >= 0) m_stack->setCurrentWidget(shown);
    m_backview->setVisible(!fisheye);
    // Set apart from its parent, since in full screen the play surface is no longer a child of
    // m_backview.
    m_disPlayView->setVisible(!fisheye);
    m_softVR->setVisible(fisheye);
    if (fisheye) m_softVR->raise();
}

void RemotePictureArea::picture(const YuvPicture& p) {
    const int w = p.width, h = p.height;
    // I420 halves the colour planes in both directions, so an odd side cannot make a whole
    // picture.
    if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > kMaxPictureSide || h > kMaxPictureSide) return;
    // Twelve bits a pixel: 1920 x 1080 needs 3110400 bytes. A longer buffer passes, as PushData
    // copies just that many.
    if (p.i420.size() < (qint64)w * h * 3 / 2) return;
    m_softVR->PushData(w, h, (const unsigned char*)p.i420.constData());
}

void RemotePictureArea::showPlayText(const QString& text) {
    if (m_softVR->isHidden()) return;
    // The label is made with the first text that arrives while the fisheye view is shown; until
    // then timeLabel() is null.
    if (!m_timeLabel) {
        m_timeLabel = new QLabel(m_softVR);
        m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
        m_timeLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // At the fisheye view's top right corner, wherever the view goes.
        auto* column = new QVBoxLayout(m_softVR);
        column->setContentsMargins(0, Points::pt(10), Points::pt(10), 0);
        auto* line = new QHBoxLayout();
        line->addStretch(1);
        line->addWidget(m_timeLabel);
        column->addLayout(line);
        column->addStretch(1);
        m_timeLabel->show();
    }
    // Keeps what stands before the first semicolon: "10:05:00;x" shows as "10:05:00", and a text
    // without one is shown whole.
    m_timeLabel->setText(text.section(QLatin1Char(';'), 0, 0));
}

void RemotePictureArea::showMainViewPlay(int side, QWidget* fsTool) {
    // Built on the first turn and kept for later ones; backToRealPlayView only hides it.
    if (!m_backgroundView) {
        m_backgroundView = new QWidget(m_host);
        m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
        m_backgroundView->setAttribute(Qt::WA_StyledBackground, true);
        m_backgroundView->setStyleSheet(QStringLiteral("#backgroundView { background: grey; }"));
        // The picture fills the screen; the floating tool bar at its foot, centred, its middle
        // 40 points above the screen's foot.
        m_fullLayout = new QGridLayout(m_backgroundView);
        m_fullLayout->setContentsMargins(0, 0, 0, 0);
        auto* column = new QVBoxLayout();
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        m_fsLine = new QHBoxLayout();
        m_fsLine->addStretch(1);
        // Two stretches with nothing between them yet: the tool bar goes in at index 1 below,
        // which centres it.
        m_fsLine->addStretch(1);
        column->addLayout(m_fsLine);
        // With a bar 40 points high this leaves 20 points under it.
        column->addSpacing(std::max(0, Points::pt(40) - fsTool->height() / 2));
        m_fullLayout->addLayout(column, 0, 0);
    }
    // The rotated layout: the picture fills the screen; the turn itself is the window's.
    m_backgroundView->setGeometry(m_host->rect());
    m_backgroundView->setProperty("rotation", side == 1 ? 90 : -90);
    QWidget* picture = m_softVR->isHidden() ? (QWidget*)m_disPlayView : (QWidget*)m_softVR;
    // The new parent takes the picture out of its old layout and hides it, hence the show() after
    // it joins the full-screen grid.
    picture->setParent(m_backgroundView);
    m_fullLayout->addWidget(picture, 0, 0);
    picture->show();
    picture->lower();
    if (picture == m_disPlayView) m_disPlayView->centreOverlays();
    fsTool->setParent(m_backgroundView);
    m_fsLine->insertWidget(1, fsTool);
    fsTool->show();
    fsTool->raise();
    m_backgroundView->show();
    m_backgroundView->raise();
    Covering::hideUnder(m_backgroundView);
    m_transformStatus = side;
}

void RemotePictureArea::returnPicture(QWidget* picture) {
    if (picture == m_disPlayView) {
        m_disPlayView->setParent(m_backview);
        m_backview->layout()->addWidget(m_disPlayView);
        m_disPlayView->show();
    } else {
        m_softVR->setParent(m_slot);
        // Index 1 puts it back behind the play surface's place in the stack. Inserting also hides
        // it, so it is made current and shown afterwards.
        m_stack->insertWidget(1, m_softVR);
        m_stack->setCurrentWidget(m_softVR);
        m_softVR->show();
    }
}

void RemotePictureArea::backToRealPlayView(QWidget* fsTool) {
    // Before the first full screen there is nothing to undo, and the tool bar is left alone.
    if (!m_backgroundView) return;
    Covering::showUnder(m_backgroundView);
    m_backgroundView->hide();
    m_backgroundView->setProperty("rotation", 0);
    // Leaving m_backgroundView also takes the bar out of m_fsLine, so the next full screen finds
    // the two bare stretches again.
    fsTool->setParent(m_host);
    fsTool->hide();
    returnPicture(m_softVR->isHidden() ? (QWidget*)m_disPlayView : (QWidget*)m_softVR);
    m_transformStatus = 0;
}
