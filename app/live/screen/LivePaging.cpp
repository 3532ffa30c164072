// The live view's window grid and paging.
#include "LivePaging.h"
#include <QWidget>
#include <cmath>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveStreams.h"
#include "LiveToolBars.h"
#include "LiveWindowList.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/MyScrollView.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"

namespace {
// Windows beyond the channels wait off the content.
constexpr int kParkedX = -375, kParkedY = -375, kParkedW = 100, kParkedH = 80;
} // namespace

LivePaging::LivePaging(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

int LivePaging::perPage() const {
    switch (m_model) {
    case 1: return 4;
    case 2: return 9;
    case 3: return 16;
    default: return 1;
    }
}

void LivePaging::show(int64_t n) {
    MyScrollView* sv = m_host.scrollView();
    if (!sv) return;
    LiveWindowList* list = m_host.list;
    m_host.bars->showSplit((int)n);
    place(n);
    m_model = n == 4 ? 1 : n == 9 ? 2 : n == 16 ? 3 : 0;
    const int g = (int)(m_host.selected() / n);
    for (int i = 0; i < list->channels(); i++)
        if (i < g * n || i >= g * n + n) pause(i);
    for (int i = (int)(g * n); i < g * n + n && i < list->channels(); i++) play(i);
    sv->setContentOffset(QPoint(g * m_host.area().width(), 0));
}

void LivePaging::place(int64_t n) {
    MyScrollView* sv = m_host.scrollView();
    if (!sv || n <= 0) return;
    LiveWindowList* list = m_host.list;
    const QSize area = m_host.area();
    const int W = area.width();
    const int P = area.height();
    const int count = (int)list->windows().size();
    const int c = n == 1 ? (int)list->channels() : count;
    const int pages = (int)((c + n - 1) / n);
    m_host.content()->resize(qMax(1, pages) * W, P);
    const int m = (int)std::lround(std::sqrt((double)n));
    for (int i = 0; i < count; i++) {
        BaseplayViewController* w = list->windows()[i];
        DisplayView* v = w->playView();
        w->setPlayWindow((int)n);
        QRect frame;
        if (i < c) {
            const int page = i / n, q = i % n, row = q / m, col = q % m;
            frame = QRect(col * W / m + page * W, row * P / m, W / m, P / m);
            v->displayViewImageViewTapDelegate = m_host.taps;
        } else {
            frame = QRect(kParkedX, kParkedY, kParkedW, kParkedH);
        }
        v->setGeometry(frame);
        // The window keeps the size of its view, so its own layout follows the frame.
        w->resize(frame.size());
        w->setViewTransForm(1);
        if (i < c) {
            const int side = (int)(0.3 * W / m);
            v->placeImage(side);
        }
    }
    sv->setContentOffset(QPoint((int)(m_host.selected() / n) * W, 0));
}

void LivePaging::splitClicked(int n) {
    if (n == 1) {
        if (m_model != 0) show(1);
        return;
    }
    // The mode already on keeps its key pressed; nine windows open from eight channels on.
    const int model = n == 4 ? 1 : n == 9 ? 2 : 3;
    const size_t needed = n == 4 ? 4 : n == 9 ? 8 : 16;
    if (m_model == model) return m_host.bars->showSplit(n);
    if (m_host.list->windows().size() >= needed) show(n);
    else ProgressHUD::instance().showError(GUI::GUI_TS("Invalid_Operation"));
}

void LivePaging::settled(QPoint offset) {
    if (m_model >= 0 && m_model <= 3) pageTo(perPage(), offset);
    const int sel = m_host.selected();
    if (sel < (int)m_host.list->entries().size())
        m_host.bars->showStream(m_host.list->entries()[sel].value("stream").toString() == "Main" ? 0 : 1);
    m_host.showSelected();
}

void LivePaging::pageTo(int n, QPoint offset) {
    LiveWindowList* list = m_host.list;
    const int W = m_host.area().width();
    const int pNew = W > 0 ? offset.x() / W : 0;
    const int sel = m_host.selected();
    const int pOld = sel / n;
    if (pNew == pOld) return;
    m_host.leavingSelection();
    if (sel < (int)list->windows().size()) list->windows()[sel]->playView()->setPlayViewSelect(false);
    for (int k = 0; k < n; k++) {
        const int a = pNew * n + k;
        if (a < list->channels()) {
            if (k == 0) list->windows()[a]->playView()->setPlayViewSelect(true);
            play(a);
        }
        const int b = pOld * n + k;
        if (b < list->channels()) pause(b);
    }
    // The tools (PTZ, talk, the menu) follow the page to the device in view; a page of idle
    // windows keeps the first window of that page selected, as the border shows.
    m_host.select(pNew * n);
    m_host.showSelected();
}

void LivePaging::play(int i) {
    LiveWindowList* list = m_host.list;
    if (i < 0 || i >= (int)list->windows().size()) return;
    BaseplayViewController* w = list->windows()[i];
    const QString d = list->device(i);
    w->setDeviceMac(d);
    w->setChannel(list->channel(i));
    if (list->handle(i) != 0) {
        w->pauseAndResumePlay(0);
    } else if (!d.isEmpty()) {
        // "mainStream" 1 asks for the main stream: always in the one-window split, elsewhere
        // only for devices on the local network. The LAN table may make the caller wait for
        // seconds, so the window starts on the sub stream and moves up when the answer allows.
        const bool M = SettingsStore::standard().integer(SettingKeys::kMainStream, 0) == 1;
        const bool main = M && m_model == 0;
        m_host.bars->showStream(main ? 0 : 1);
        w->setStream(main ? 0 : 1);
        const int h = w->playStart();
        TESK_SetIntAttr(h, 1, w->index());
        QVariantMap e = list->entries()[i];
        e["handle"] = QString::number(h);
        if (main) e["stream"] = "Main";
        list->entries()[i] = e;
        if (M && !main) m_host.streams->askLanTable(i, d, h);
    }
    if (m_model != 0) w->superviewScrollDisable();
    if (w->isFeyeYuv() && m_model == 0) w->superviewScrollDisable();
}

void LivePaging::pause(int i) {
    if (i < 0 || i >= (int)m_host.list->windows().size()) return;
    m_host.list->windows()[i]->pauseAndResumePlay(1);
}

void LivePaging::playPage(bool on) {
    const int n = perPage();
    const int s = (m_host.selected() / n) * n;
    for (int i = s; i < s + n && i < m_host.list->channels(); i++) {
        if (on) play(i);
        else pause(i);
    }
}
