#pragma once
// The messages the progress overlay put up since this was made, heard as each comes: a success
// or an error fades after a few seconds, so a test that looked for one while it stands could
// miss it on a busy machine and wait out its whole deadline. Made before the action that
// should say something; the overlay made again later (it goes with its window) is not heard.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <utility>
#include "shell/ProgressHUD.h"

namespace testwait {

class HudMessages {
public:
    HudMessages() {
        m_hud = &ProgressHUD::instance();
        m_link = QObject::connect(m_hud, &ProgressHUD::presented, m_hud,
                                  [this](int kind, const QString& text) { m_said.push_back({kind, text}); });
    }
    ~HudMessages() {
        if (m_hud) QObject::disconnect(m_link);
    }
    HudMessages(const HudMessages&) = delete;
    HudMessages& operator=(const HudMessages&) = delete;

    // Whether a message of this kind (and these words, when given) was put up.
    bool said(ProgressHUD::Kind kind, const QString& text = QString()) const {
        for (const auto& m : m_said)
            if (m.first == kind && (text.isNull() || m.second == text)) return true;
        return false;
    }
    // Every message put up, one per line, for a failure's report.
    std::string all() const {
        std::string out;
        for (const auto& m : m_said) out += std::to_string(m.first) + " " + m.second.toStdString() + "\n";
        return out;
    }
    void clear() { m_said.clear(); }

private:
    QPointer<ProgressHUD> m_hud;
    QMetaObject::Connection m_link;
    QVector<std::pair<int, QString>> m_said;
};

} // namespace testwait
