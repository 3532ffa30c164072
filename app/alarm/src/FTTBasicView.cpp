/*
 * The base page for pairing one kind of peripheral: it shows the kind's picture and an
 * explanation, and its button starts a wait. The wait shows a row of coloured dots, sets two
 * timers and tells the delegate to begin. stopWaiting ends it quietly, while Back tells the
 * delegate to stop and deletes the page. Both cancel the timers, whose callbacks hold the page's
 * pointer.
 */
#include "alarm/FTTBasicView.h"
#include <QLabel>
#include <algorithm>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QFontMetrics>
#include "alarm/PeripheralCommand.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {
// The words as they wrap at width w, kept to their first three lines; the third ends in an
// ellipsis when more follow.
QString ThreeLines(const QString& text, const QFont& font, int w) {
    QString flow = text;
    // QTextLayout breaks lines at the line separator, not at a newline character.
    flow.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        if (lines.size() == 2) {
            // The rest on one line, cut to the width.
            const QString rest = flow.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            // Five wrapped lines come back as three: the first two as they are, then lines three
            // to five joined and elided. When just three exist the rest normally fits and gets no
            // ellipsis.
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, w);
            break;
        }
        lines << flow.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines.join(u'\n');
}
} // namespace

PairIndicatorView::PairIndicatorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("indicatorView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QColor& c : m_colors) {
        // One random number gives all three parts: its lowest byte the red, the next the green,
        // the third the blue.
        const quint32 v = QRandomGenerator::global()->generate();
        c = QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
    }
    hide();
}

void PairIndicatorView::startAnimating() {
    m_animating = true;
    show();
    update();
}

void PairIndicatorView::stopAnimating() {
    m_animating = false;
    hide();
}

void PairIndicatorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = Points::pt(5), gap = Points::pt(3);
    for (int i = 0; i < 5; ++i) {
        p.setBrush(m_colors[i]);
        // With one pixel to a point the centres lie at 5, 18, 31, 44 and 57, so the row is 62
        // wide, the width resizeEvent gives the view.
        p.drawEllipse(QPointF(r + i * (2 * r + gap), height() / 2.0), r, r);
    }
}

FTTBasicView::FTTBasicView(int kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    const peripheral::Kind& k = peripheral::KindAt(kind);
    setObjectName(QLatin1String(k.pageClass));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_bgImageView = new QLabel(this);
    m_bgImageView->setObjectName(QStringLiteral("bgImageView"));
    m_bgImageView->setScaledContents(true);
    Images::setOn(m_bgImageView, Images::named(QLatin1String(k.hintImage)), QLatin1String(k.hintImage));
    m_selectedBtn = new QPushButton(GUI::GUI_TS("All_Done"), this);
    m_selectedBtn->setObjectName(QStringLiteral("selectedBtn"));
    // While pressed its picture behind the words, its corners kept.
    m_selectedBtn->setProperty("highlightedImageName", QStringLiteral("btn_login_bg_normal"));
    m_selectedBtn->setStyleSheet(
        QStringLiteral("QPushButton { color: black; background: transparent; border: 1px solid grey; border-radius: 5px; }"
                       "QPushButton:pressed { %1 }")
            .arg(Images::ninePatchCss(QStringLiteral("btn_login_bg_normal"), 5)));
    connect(m_selectedBtn, &QPushButton::clicked, this, [this] { waitForRespond(); });
    // The whole text is kept apart because the label holds a shortened copy, and a resize must
    // start again from the full words.
    m_explanation = GUI::GUI_TS2("Open_device_first", "\xe8\xaf\xb7\xe5\xb0\x86\xe8\xae\xbe\xe5\xa4\x87\xe6\x89\x93\xe5\xbc\x80,"
                                                      "\xe7\xad\x89\xe5\xbe\x85\n\xe9\x85\x8d\xe7\xbd\xae\xe5\xae\x8c\xe6\x88\x90");
    m_explainLabel = new QLabel(m_explanation, this);
    m_explainLabel->setProperty("fullText", m_explanation);
    m_explainLabel->setObjectName(QStringLiteral("explainLabel"));
    m_explainLabel->setWordWrap(true);
    m_explainLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_moreBtn = new QPushButton(this);
    m_moreBtn->setObjectName(QStringLiteral("moreBtn"));
    // The icon next to the explanation shows its picture (it named one and showed none).
    Images::setBackground(m_moreBtn, QStringLiteral("moreBtn_bg"));
    m_moreBtn->setFlat(true);
    m_backBtn = new QPushButton(this);
    m_backBtn->setObjectName(QStringLiteral("backBtn"));
    Images::setBackground(m_backBtn, QStringLiteral("backBtn"));
    connect(m_backBtn, &QPushButton::clicked, this, [this] { back(); });
}

FTTBasicView::~FTTBasicView() { cancelTimers(); }

// waitForRespond calls this with a null event, so the argument must stay unused.
void FTTBasicView::resizeEvent(QResizeEvent*) {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    m_bgImageView->setGeometry(rect());
    m_selectedBtn->setGeometry(Points::rect(20, H - 55, W - 40, 35));
    QFont f = m_explainLabel->font();
    f.setPixelSize(Points::pt(15));
    m_explainLabel->setFont(f);
    // As wide as its words up to the room beside the icon, as high as they wrap to there, three
    // lines at the most (the third ends in an ellipsis when the words go on).
    m_explainLabel->setText(m_explanation);
    // Measured while the label holds the full text. On a page 320 points wide the limit is 250,
    // which leaves 20 on the left, 25 for the icon and 25 spare.
    const int w = std::min(m_explainLabel->sizeHint().width(), Points::pt(W - 70));
    m_explainLabel->setText(ThreeLines(m_explanation, f, w));
    // The tip is left out when the text came back unchanged; a wrap alone changes it, since a line
    // break takes the place of the space.
    m_explainLabel->setToolTip(m_explainLabel->text() == m_explanation ? QString() : m_explanation);
    m_explainLabel->setGeometry(Points::pt(20), Points::pt(H / 4), w, m_explainLabel->heightForWidth(w));
    m_moreBtn->setGeometry(m_explainLabel->geometry().right() + 1, m_explainLabel->y(), Points::pt(25), Points::pt(25));
    m_backBtn->setGeometry(Points::rect(20, 45, 40, 35));
    if (m_indicator) {
        const double w = 5 * 10 + 4 * 3;
        // The centre of the dots lies 20 points above the button's top edge.
        m_indicator->setGeometry(Points::rect((W - w) / 2, H - 55 - 20 - 5, w, 10));
    }
}

void FTTBasicView::waitForRespond() {
    if (!m_indicator) {
        m_indicator = new PairIndicatorView(this);
        // The new indicator has no geometry yet, and no resize need come before it is shown.
        resizeEvent(nullptr);
    }
    m_indicator->startAnimating();
    // A long wait shows a pause in the animation; a final answer cancels both.
    m_timers.push_back(TimerHost()->start(7000, [this] {
        if (m_indicator) m_indicator->stopAnimating();
    }));
    m_timers.push_back(TimerHost()->start(9000, [this] {
        if (m_indicator) m_indicator->startAnimating();
    }));
    if (m_delegate) m_delegate->FTTControlStartPair(className());
}

// Ids of timers that have already fired are still in the list and are cancelled as well; without a
// host they are just dropped.
void FTTBasicView::cancelTimers() {
    if (ITimerHost* h = TimerHost())
        for (int id : m_timers) h->cancel(id);
    m_timers.clear();
}

void FTTBasicView::stopWaiting() {
    // Without this the timer at 9000 would bring the dots back after the answer. The delegate is
    // not told here, unlike in back.
    cancelTimers();
    if (m_indicator) m_indicator->stopAnimating();
}

void FTTBasicView::back() {
    cancelTimers();
    if (m_delegate) m_delegate->FTTControlStopPair(className());
    hide();
    // Deleted later, because this runs inside the click signal of the page's own button.
    deleteLater();
}
