/*
 * Offers the targets of a content on an action sheet and passes the chosen one to the function
 * installed through handler(). Without a handler, a choice shows an error notice instead. The
 * content offered last stays available from lastContent(), even after a cancel.
 */
#include "shell/ShareSheet.h"
#include "shell/ActionSheet.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"

namespace {
ShareContent g_last;
} // namespace

ShareSheet::Handler& ShareSheet::handler() {
    static Handler h;
    return h;
}

const ShareContent& ShareSheet::lastContent() { return g_last; }

ActionSheet* ShareSheet::show(QWidget* view, const ShareContent& content) {
    g_last = content;
    QStringList names;
    for (const QString& t : content.targets) names << GUI::GUI_TS(t.toLatin1().constData());
    auto* sheet = new ActionSheet(GUI::GUI_TS("Shared"), GUI::GUI_TS("Cancel"), QString(), names, view,
                                  [content](ActionSheet* s, int index) {
                                      if (index == s->cancelButtonIndex() || index >= content.targets.size()) return;
                                      const QString target = content.targets.value(index);
                                      if (handler()) handler()(content, target);
                                      else ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
                                  });
    sheet->setProperty("sheetKind", QStringLiteral("share"));
    sheet->showInView();
    return sheet;
}
