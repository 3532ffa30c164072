#include "shell/PlayStateWords.h"
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include "shell/GUI.h"

void PlayStateWords::passing(const char* key) {
    if (m_lasting) return m_show(m_key, m_text);
    const QString k = QString::fromLatin1(key ? key : "");
    m_show(k, k.isEmpty() ? QString() : GUI::GUI_TS(key));
}

void PlayStateWords::lasting(const QString& key, const QString& text) {
    m_lasting = true;
    m_key = key;
    m_text = text;
    auto& said = m_said[key];
    ++said.first;
    said.second = text;
    m_show(m_key, m_text);
}

void PlayStateWords::playing() {
    m_lasting = false;
    m_show(QString(), QString());
}

void PlayStateWords::place(QLabel* label, const QString& text, const QSize& area, int below) {
    QFont f = label->font();
    f.setPixelSize(14);
    if (QFontMetrics(f).horizontalAdvance(text) + 16 > area.width()) f.setPixelSize(10);
    const QFontMetrics fm(f);
    const bool small = f.pixelSize() < 14;
    const int pad = small ? 8 : 16, h = small ? 20 : 30;
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, area.width() - pad));
    label->setFont(f);
    label->setText(shown);
    label->setProperty("fullText", text);
    const int w = std::min(area.width(), fm.horizontalAdvance(shown) + pad);
    label->setGeometry((area.width() - w) / 2, std::max(0, std::min(area.height() / 2 + below, area.height() - h)), w, h);
}
