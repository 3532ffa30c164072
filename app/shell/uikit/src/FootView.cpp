/*
 * Shows a refresh strip with a status text, the time of the last refresh and a busy bar, and
 * drives it from scroll events. Dragging past the trigger moves it from Normal to Pulling, letting
 * go there moves it to Loading, and the notice that loading has finished brings it back to Normal.
 * The delegate supplies the date, says whether a load is running and is told when to start one.
 */
#include "shell/FootView.h"
#include <QLocale>
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"

FootView::FootView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FootView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("FootView { background: rgb(226,231,237); } QLabel { color: rgb(87,108,137); background: transparent; }"));
    // The width is turned into points, because the label geometry below is given in points;
    // without a parent it comes from the screen.
    const double W = Points::fromPx(parent ? parent->width() : Points::pt(Points::screenWidth()));
    m_lastUpdated = new QLabel(this);
    m_lastUpdated->setObjectName(QStringLiteral("lastUpdatedLabel"));
    m_lastUpdated->setGeometry(Points::rect(0, 28, W, 20));
    m_lastUpdated->setAlignment(Qt::AlignCenter);
    QFont f = m_lastUpdated->font();
    f.setPointSizeF(12);
    m_lastUpdated->setFont(f);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setGeometry(Points::rect(0, 8, W, 20));
    m_status->setAlignment(Qt::AlignCenter);
    f.setPointSizeF(13);
    f.setBold(true);
    m_status->setFont(f);
    m_activity = new QProgressBar(this);
    m_activity->setObjectName(QStringLiteral("activityView"));
    m_activity->setGeometry(Points::rect(25, 18, 20, 20));
    m_activity->setTextVisible(false);
    m_activity->setRange(0, 1);
    setState(Normal);
}

void FootView::setState(int s) {
    switch (s) {
    case Pulling:
        m_status->setText(GUI::GUI_TS("Loosen can refresh"));
        break;
    case Normal:
        m_status->setText(GUI::GUI_TS("drop_down_refresh"));
        m_activityOn = false;
        // A range of 0 to 1 ends the busy animation that 0 to 0 starts.
        m_activity->setRange(0, 1);
        refreshLastUpdatedDate();
        break;
    case Loading:
        m_status->setText(GUI::GUI_TS("loading"));
        m_activityOn = true;
        m_activity->setRange(0, 0); // busy indicator
        break;
    default:
        // An unknown value leaves before m_state is assigned, so the state and the texts keep
        // matching.
        return;
    }
    m_state = s;
}

void FootView::refreshLastUpdatedDate() {
    std::optional<QDateTime> d;
    if (m_delegate) d = m_delegate->egoRefreshTableFootDataSourceLastUpdated(this);
    // Without a valid date the label goes blank and the stored text is left as it was.
    if (!d || !d->isValid()) {
        m_lastUpdated->setText(QString());
        return;
    }
    // The C locale keeps the digits the same under any system language: 5 March 2024, 14:07 local
    // time, reads 03/05/2024 14:07.
    QLocale c(QLocale::C);
    QString text = QStringLiteral("上次刷新: %1").arg(c.toString(d->toLocalTime(), QStringLiteral("MM/dd/yyyy HH:mm")));
    m_lastUpdated->setText(text);
    SettingsStore::standard().setValue(QStringLiteral("FootView_LastRefresh"), text);
    SettingsStore::standard().synchronize();
}

bool FootView::delegateLoading() {
    if (!m_delegate) return false;
    return m_delegate->egoRefreshTableFootDataSourceIsLoading(this).value_or(false);
}

void FootView::egoRefreshScrollViewDidScroll(IRefreshScrollView* sv) {
    double y = sv->contentOffsetY();
    if (m_state == Loading) {
        sv->setContentInsets(QMarginsF(0, 0, 0, std::min(std::max(y, 0.0), kLoadingInset)));
        return;
    }
    // Outside a drag, a changing offset leaves the state alone.
    if (!sv->isDragging()) return;
    bool loading = delegateLoading();
    // Pulling starts above kTrigger but is left only below 0, so small movements around the
    // trigger don't flip the text back and forth.
    if (m_state == Pulling && y < 0 && !loading) setState(Normal);
    else if (m_state == Normal && y > kTrigger && !loading) setState(Pulling);
    if (sv->contentInsets().top() != 0) sv->setContentInsets(QMarginsF(0, 0, 0, 0));
}

void FootView::egoRefreshScrollViewDidEndDragging(IRefreshScrollView* sv) {
    // The offset at the end of the drag decides, not the Pulling state, and a delegate that is
    // already loading isn't triggered a second time.
    if (delegateLoading() || sv->contentOffsetY() < kTrigger) return;
    if (m_delegate && m_delegate->answersTrigger()) m_delegate->egoRefreshTableFootDidTriggerRefresh(this);
    setState(Loading);
    RunAfter(200, this, [sv] { sv->setContentInsets(QMarginsF(0, kLoadingInset, 0, 0)); });
}

void FootView::egoRefreshScrollViewDataSourceDidFinishedLoading(IRefreshScrollView* sv) {
    RunAfter(300, this, [this, sv] {
        sv->setContentInsets(QMarginsF(0, 0, 0, 0));
        // Going to Normal also asks the delegate for its date again, so the label picks up a
        // change made by the load.
        setState(Normal);
    });
}

void FootView::initLoading(IRefreshScrollView* sv) {
    sv->setContentInsets(QMarginsF(0, kLoadingInset, 0, 0));
    sv->setContentOffsetY(-kLoadingInset);
    setState(Loading);
}
