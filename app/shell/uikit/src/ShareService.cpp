/*
 * Puts up a sheet along the bottom of a widget with one button per share target and tells a
 * delegate what was picked. The service remembers the last request and holds one sheet at a time,
 * so asking for another deletes the current one. The target buttons lead into choose(), which
 * reports once and then closes the sheet; closing also deletes it.
 */
#include "shell/ShareService.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"

ShareService& ShareService::instance() {
    static ShareService s;
    return s;
}

void ShareService::reset() {
    m_key.clear();
    m_extra.clear();
    m_last.reset();
    if (m_sheet) delete m_sheet.data();
}

ShareSheet* ShareService::showShareActionSheet(QWidget* parent, const QString& appKey, const QString& text,
                                               const QString& imageName, const QStringList& targets,
                                               ShareSheetDelegate* delegate) {
    Request r{appKey, text, imageName, targets, m_extra};
    m_last = r;
    // The old sheet is deleted outright, without passing through choose().
    if (m_sheet) delete m_sheet.data();
    m_sheet = new ShareSheet(r, delegate, parent);
    m_sheet->show();
    m_sheet->raise();
    return m_sheet;
}

ShareSheet::ShareSheet(const ShareService::Request& request, ShareSheetDelegate* delegate, QWidget* parent)
    : QWidget(parent), m_request(request), m_delegate(delegate) {
    setObjectName(QStringLiteral("ShareSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("#ShareSheet { background: #f2f2f2; } QPushButton { border: none; }"));
    auto* col = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    for (const QString& t : request.targets) {
        auto* b = new QPushButton(this);
        b->setObjectName(t);
        b->setProperty("target", t);
        // Named after the target: "Share_wxsession", "Share_wxtimeline".
        const QByteArray key = "Share_" + t.toUtf8();
        b->setText(GUI::GUI_TS(key.constData()));
        connect(b, &QPushButton::clicked, this, [this, t] { choose(t); });
        row->addWidget(b);
    }
    col->addLayout(row);
    auto* cancelBtn = new QPushButton(GUI::GUI_TS("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("shareCancel"));
    connect(cancelBtn, &QPushButton::clicked, this, [this] { cancel(); });
    col->addWidget(cancelBtn);
    if (parent) {
        const int h = Points::pt(120);
        setGeometry(0, parent->height() - h, parent->width(), h);
    }
}

// Only the first choice counts, through m_done. A target outside the request is reported as Cancel
// with an empty name. A known one gives Fail when the app key is empty and Success otherwise, so
// Success here means only that a key was present.
void ShareSheet::choose(const QString& target) {
    if (m_done) return;
    m_done = true;
    int state = ShareSheetDelegate::Cancel;
    if (!target.isEmpty() && m_request.targets.contains(target))
        state = m_request.appKey.isEmpty() ? ShareSheetDelegate::Fail : ShareSheetDelegate::Success;
    hide();
    if (m_delegate) m_delegate->shareSheetFinished(state == ShareSheetDelegate::Cancel ? QString() : target, state);
    // Comes after the delegate call, because closing is what gets the sheet deleted.
    close();
}
