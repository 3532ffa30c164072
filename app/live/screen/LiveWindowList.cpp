// The live view's windows and their entries.
#include "LiveWindowList.h"
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "shell/DevPlayInfo.h"

// Range-checked lookups by window position over the play list, the stopped flags and the window
// and entry vectors, which callers fill through the accessors. Selecting caches the position's
// device and channel, so a later markStopped leaves them as they were until select runs again.
LiveWindowList::LiveWindowList(DevPlayInfo* list) : m_list(list) {
    // The device list hands over at most 32 channels; more would have no window or record.
    m_channels = qMin<int64_t>(list->getPlayCount(), kMaxChannels);
    // Sized for the maximum, not m_channels, so the kMaxChannels bounds checks are enough for
    // indexing.
    m_stopped.assign(kMaxChannels, false);
}

QString LiveWindowList::device(int i) const {
    if (i < 0 || i >= kMaxChannels || m_stopped[i]) return QString("");
    return m_list->getDeviceSN(i);
}

int LiveWindowList::channel(int i) const {
    if (i < 0 || i >= kMaxChannels || m_stopped[i]) return 0;
    return m_list->getChannelNum(i);
}

void LiveWindowList::markStopped(int i) {
    if (i >= 0 && i < kMaxChannels) m_stopped[i] = true;
}

// A missing or non-numeric handle also gives 0, through toInt.
int LiveWindowList::handle(int i) const {
    if (i < 0 || i >= (int)m_entries.size()) return 0;
    return m_entries[i].value("handle").toString().toInt();
}

void LiveWindowList::set(int i, const QString& key, const QString& value) {
    if (i < 0 || i >= (int)m_entries.size()) return;
    QVariantMap e = m_entries[i];
    e[key] = value;
    m_entries[i] = e;
}

QVariantMap LiveWindowList::newEntry() {
    return {{"handle", "0"}, {"IFRecording", "NO"}, {"stream", "Sub"}, {"Capture", "NO"}};
}

// With 4 channels, k = 5 or -1 selects position 0. setSelected moves only the index and leaves the
// cached device and channel.
void LiveWindowList::select(int k) {
    m_selected = (k >= 0 && k < m_channels) ? k : 0;
    m_device = device(m_selected);
    m_channel = channel(m_selected);
}

bool LiveWindowList::selectedIdle() const {
    // setSelected accepts any index, so m_selected may lie outside the windows.
    if (m_selected < 0 || m_selected >= (int)m_windows.size()) return true;
    const int s = m_windows[m_selected]->Statues();
    return s != BaseplayViewController::Opening && s != BaseplayViewController::Playing;
}

DisplayView* LiveWindowList::viewOf(int k) const {
    return k >= 0 && k < (int)m_windows.size() ? m_windows[k]->playView() : nullptr;
}

int LiveWindowList::indexOf(const QWidget* v) const {
    // Without this, a null v would match a window whose playView() is null.
    if (!v) return -1;
    for (size_t i = 0; i < m_windows.size(); i++)
        if (m_windows[i]->playView() == v) return (int)i;
    return -1;
}
