#pragma once
#include <QHash>
#include <QPair>
#include <QSize>
#include <QString>
#include <functional>

// What a play window says over its picture, in words from the text table. Passing states
// (opening, paused) do not replace a lasting one (a lost device, a start error, the end of
// a recording, nothing recorded), which stays until pictures come again. The owner's
// display view shows what it is handed; an empty key hides the words. GUI thread only.
class QLabel;

class PlayStateWords {
public:
    using Show = std::function<void(const QString& key, const QString& text)>;
    explicit PlayStateWords(Show show) : m_show(std::move(show)) {}

    // A passing state by text key ("" for none); a lasting state is shown again instead, as
    // the display view's looks may have hidden or re-texted it.
    void passing(const char* key);
    // A lasting state: its key and its text (a table text or an error text).
    void lasting(const QString& key, const QString& text);
    // Pictures again: nothing to say, and nothing lasting any more.
    void playing();
    // A new start or a stop: the lasting state is forgotten.
    void forget() { m_lasting = false; }
    bool hasLasting() const { return m_lasting; }
    // How many times a lasting state of this key was said, and its last words. A state can be
    // said and over within one turn of a late GUI thread (a device that drops its links and is
    // back at once): whoever needs to know it was said counts, rather than looking for it.
    int timesSaid(const QString& key) const { return m_said.value(key).first; }
    QString lastSaid(const QString& key) const { return m_said.value(key).second; }

    // A watcher of what every window says (a run that checks what the user sees) hears each
    // lasting state as it is said, with its key; none by default.
    using Heard = std::function<void(const QString& key, const QString& text)>;
    static void setListener(Heard heard);

    // Puts label, with text, under the middle of an area of that size, below a placeholder of
    // half-height below (pixels): 14-pixel text, 10 in a small window, on more lines where one
    // is too narrow (cut with "…" only where the area has no room for another line, never past
    // its edges). The whole text stays in the label's "fullText" property.
    static void place(QLabel* label, const QString& text, const QSize& area, int below);
    // The words' look over a picture: white on a dark grey that lets the picture show through,
    // yet reads at 4.5:1 or better over any picture, a white one too.
    static void look(QLabel* label);

private:
    Show m_show;
    bool m_lasting = false;
    QString m_key, m_text;
    QHash<QString, QPair<int, QString>> m_said;
};
