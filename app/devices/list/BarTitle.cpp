/*
 * Makes a label from a text key and keeps the key beside the translated text; the label has no
 * parent, so the caller must give it one or delete it.
 */
#include "list/BarTitle.h"
#include "shell/GUI.h"
#include "shell/Points.h"

QLabel* BarTitle(const char* key, const QRect& geometry) {
    auto* title = new QLabel(GUI::GUI_TS(key));
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setProperty("textKey", QLatin1String(key));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(Points::pt(18));
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white"));
    title->setGeometry(geometry);
    return title;
}
