/*
 * Shows passing play-state words unless lasting ones are set; those are shown again in place of
 * any passing words until playing() blanks the display.
 */
#include "shell/PlayStateWords.h"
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
    m_show(m_key, m_text);
}

void PlayStateWords::playing() {
    m_lasting = false;
    m_show(QString(), QString());
}
