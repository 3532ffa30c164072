/*
 * Shows one alarm as a picture beside centred text, at a height that follows the text. textHeight
 * measures, heightForCell sets the minimum of 84 and resetFrame places both parts by that height,
 * so a change of text, width or fontSize is laid out only by reloadCell. A tap on the picture is
 * passed to delegate with index.
 */
#include "alarm/PushWarningCell.h"
#include <QFontMetricsF>
#include "alarm/ZQImageViewer.h"
#include "shell/GestureRecognizer.h"

PushWarningCell::PushWarningCell(bool withViewer, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PushCell"));
    resize((int)kDefaultWidth, 84);
    m_detailLabel = new QLabel(this);
    m_detailLabel->setObjectName(QStringLiteral("detailLabel"));
    m_detailLabel->setWordWrap(true);
    m_detailLabel->setAlignment(Qt::AlignCenter);
    m_pushImageView = new QLabel(this);
    m_pushImageView->setObjectName(QStringLiteral("pushImageView"));
    m_pushImageView->setAutoFillBackground(true);
    QPalette p = m_pushImageView->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_pushImageView->setPalette(p);
    m_pushImageView->setScaledContents(true);
    auto* tap = new GestureRecognizer(m_pushImageView);
    tap->onTap = [this](QPointF) { tapHandle(); };
    if (withViewer) m_viewer = new ZQImageViewer();
    resetFrame();
}

// The viewer is made without a parent, so the cell deletes it; a cell made without one holds null,
// and deleting null does nothing.
PushWarningCell::~PushWarningCell() { delete m_viewer.data(); }

double PushWarningCell::textHeight() const {
    QFont f = m_detailLabel->font();
    f.setPixelSize((int)(fontSize == 0 ? 16 : fontSize));
    // Has to stay the same width as tw in resetFrame, or the text would wrap differently from how
    // it was measured.
    const double w = width() * 2.0 / 3.0 - 4 * margin();
    QRectF r = QFontMetricsF(f).boundingRect(QRectF(0, 0, std::max(1.0, w), 20000), Qt::TextWordWrap,
                                             m_detailLabel->text());
    return r.height() + 20;
}

double PushWarningCell::heightForCell() const { return std::max(textHeight(), 84.0); }

void PushWarningCell::reloadCell() { resetFrame(); }

void PushWarningCell::resetFrame() {
    QFont f = m_detailLabel->font();
    f.setPixelSize((int)(fontSize == 0 ? 16 : fontSize));
    m_detailLabel->setFont(f);
    const double h = heightForCell(), m = margin();
    const double iw = 320.0 / 3.0;
    // At the least height of 84 the picture's top is (84 - 64) / 2 = 10.
    m_pushImageView->setGeometry((int)m, (int)((h - 64) / 2), (int)iw, 64);
    const double tw = width() * 2.0 / 3.0 - 4 * m;
    m_detailLabel->setGeometry((int)(m + iw + m), 0, (int)std::max(0.0, tw), (int)h);
}

void PushWarningCell::tapHandle() {
    if (delegate) delegate->beginDownlaodAlarmPic(index);
    m_alarmImageView = m_pushImageView;
}

void PushWarningCell::setAlarmImageName(const QString& alarmId) {
    if (!m_viewer) return;
    m_viewer->showWithImageViews({m_pushImageView}, m_alarmImageView, alarmId);
}
