#pragma once
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <vector>

class BaseplayViewController;
class DevPlayInfo;
class DisplayView;
class QWidget;

// The live view's windows and what it keeps per window: the play window, and its entry
// ("handle" the player, "IFRecording" and "Capture" "YES"/"NO", "stream" "Main"/"Sub"); the
// play list's device and channel of each position (a position the user stopped shows none
// until the screen closes); which window is selected.
class LiveWindowList {
public:
    static constexpr int kMaxChannels = 32;
    // The play list as it is now; at most kMaxChannels of its channels.
    explicit LiveWindowList(DevPlayInfo* list);

    std::vector<BaseplayViewController*>& windows() { return m_windows; }
    const std::vector<BaseplayViewController*>& windows() const { return m_windows; }
    std::vector<QVariantMap>& entries() { return m_entries; }
    const std::vector<QVariantMap>& entries() const { return m_entries; }
    // Positions with a channel of the play list.
    int64_t channels() const { return m_channels; }

    QString device(int i) const;
    int channel(int i) const;
    void markStopped(int i);
    // Whether the user stopped position i (it had a channel; an idle position never had one).
    bool stopped(int i) const { return i >= 0 && i < kMaxChannels && m_stopped[i]; }

    // Window i's player (0 none) and one value of its entry.
    int handle(int i) const;
    void set(int i, const QString& key, const QString& value);
    static QVariantMap newEntry();

    // The selected window (the target of the stream switch, stop, pause, sound and the
    // device's tools) and its position's device and channel as they were when selected.
    int selected() const { return m_selected; }
    // The selected window, or nullptr when none is.
    BaseplayViewController* selectedWindow() const {
        return m_selected >= 0 && m_selected < (int)m_windows.size() ? m_windows[(size_t)m_selected] : nullptr;
    }
    void select(int k);
    void setSelected(int k) { m_selected = k; }
    const QString& selectedDevice() const { return m_device; }
    // True when the selected window neither plays nor opens (nothing to steer or capture).
    bool selectedIdle() const;
    int selectedChannel() const { return m_channel; }

    DisplayView* viewOf(int k) const;
    int indexOf(const QWidget* v) const;

private:
    DevPlayInfo* m_list;
    int64_t m_channels = 0;
    std::vector<BaseplayViewController*> m_windows;
    std::vector<QVariantMap> m_entries;
    std::vector<bool> m_stopped;
    int m_selected = 0;
    QString m_device;
    int m_channel = 0;
};
