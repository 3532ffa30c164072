#include "shell/PlayStateWords.h"
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>
#include "shell/GUI.h"

namespace {
PlayStateWords::Heard& Listener() {
    static PlayStateWords::Heard heard;
    return heard;
}
} // namespace

void PlayStateWords::setListener(Heard heard) { Listener() = std::move(heard); }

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
    if (Listener()) Listener()(key, text);
}

void PlayStateWords::playing() {
    m_lasting = false;
    m_show(QString(), QString());
}

namespace {

// The text broken into lines of at most width pixels (between words, inside a word only when
// it alone is wider; CJK text breaks between its characters).
QStringList Lines(const QString& text, const QFont& f, int width) {
    QTextLayout layout(text, f);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

void PlayStateWords::place(QLabel* label, const QString& text, const QSize& area, int below) {
    QFont f = label->font();
    f.setPixelSize(14);
    if (QFontMetrics(f).horizontalAdvance(text) + 16 > area.width()) f.setPixelSize(10);
    const QFontMetrics fm(f);
    const bool small = f.pixelSize() < 14;
    const int pad = small ? 8 : 16, room = std::max(1, area.width() - pad);
    // Too wide for one line even in the small type: on as many lines as the window has room
    // for, the words whole; only what still does not fit is cut with "…".
    QStringList lines = Lines(text, f, room);
    const int most = std::max(1, (area.height() - 6) / fm.lineSpacing());
    if (lines.size() > most) {
        const QString rest = QStringList(lines.mid(most - 1)).join(u' ');
        lines = lines.mid(0, most - 1);
        lines << rest;
    }
    if (lines.isEmpty()) lines << QString();
    int wide = 0;
    for (QString& l : lines) {
        l = fm.elidedText(l, Qt::ElideRight, room);
        wide = std::max(wide, fm.horizontalAdvance(l));
    }
    label->setFont(f);
    label->setText(lines.join(u'\n'));
    label->setProperty("fullText", text);
    const int w = std::min(area.width(), wide + pad);
    const int h = std::min(area.height(), std::max(small ? 20 : 30, int(lines.size()) * fm.lineSpacing() + (small ? 6 : 12)));
    label->setGeometry((area.width() - w) / 2, std::max(0, std::min(area.height() / 2 + below, area.height() - h)), w, h);
}

void PlayStateWords::look(QLabel* label) {
    // Over white, 78 % of this grey gives rgb(104,104,104): 5.6:1 against the white words.
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(61, 61, 61, 200); border-radius: 3px; }"));
}
