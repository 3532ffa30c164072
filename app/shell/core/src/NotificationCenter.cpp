/*
 * Keeps a list of named handlers for the whole process and calls the matching ones, in the order
 * they were added, when a name is posted. Adding returns a token that removes just that entry,
 * while an owner ties an entry to a QObject, so it lapses once that object is destroyed.
 */
#include "shell/NotificationCenter.h"
#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter c;
    return c;
}

int NotificationCenter::addObserver(const QString& name, QObject* owner, Handler h) {
    int token = m_next++;
    m_entries.push_back({token, name, QPointer<QObject>(owner), owner != nullptr, std::move(h)});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(QObject* owner) {
    // Entries whose owner is already gone go in the same pass, whichever owner was passed.
    std::erase_if(m_entries, [&](const Entry& e) { return e.hasOwner && (e.owner == owner || !e.owner); });
}

void NotificationCenter::post(const QString& name, const NSMessage* msg) {
    std::erase_if(m_entries, [](const Entry& e) { return e.hasOwner && !e.owner; });
    // Observers may add or remove observers while running: work from a list of tokens.
    std::vector<int> tokens;
    for (const Entry& e : m_entries)
        if (e.name == name) tokens.push_back(e.token);
    for (int t : tokens) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.token == t; });
        // An earlier handler in this post may have removed this entry or destroyed its owner.
        if (it == m_entries.end() || (it->hasOwner && !it->owner)) continue;
        Handler h = it->handler; // the handler may remove its own entry
        h(msg);
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    return (int)std::count_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.name == name && (!e.hasOwner || e.owner); });
}
