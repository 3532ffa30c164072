#pragma once
#include <cstdint>

namespace download {

// A transfer under way (start accepted, or pieces came) that receives nothing for this long has
// broken off: a media link that dropped what it held after damaged bytes stays open, and no end
// mark follows. It then ends as one cut short, what came kept in the part file.
constexpr int STALL_LIMIT_MS = 60000;
constexpr int STALL_CHECK_MS = 5000;

// Watches a transfer under way for pieces that stop coming (see STALL_LIMIT_MS).
class StallWatch {
public:
    // A piece came or the start was accepted: the quiet span starts again. The first call arms
    // the check timer (EMSG_STALL_CHECK to the object `handle`).
    void Piece(int handle);
    // On EMSG_STALL_CHECK: true when nothing came for STALL_LIMIT_MS; otherwise the next check
    // is armed.
    bool Stalled(int handle);

private:
    uint64_t m_last = 0;
    bool m_armed = false;
};

// The file holds one stream: the pieces of one accepted start, all from one media channel.
// A piece from another start or another channel, a refusal after pieces came, or the loss
// of the link while the transfer runs means the file can no longer become the recording;
// the download then ends with an error instead of taking a later end mark for success.
class StreamCheck {
public:
    // A refused start: nothing may come until the next start is asked for.
    void Refused() { m_retrying = true; }
    void Asked() { m_retrying = false; }
    void Accepted() { m_accepted = true; }
    // A piece from channel sender: false when it cannot belong to the stream so far.
    bool Take(int sender) {
        if (m_retrying) return false;
        if (!m_any) {
            m_any = true;
            m_source = sender;
            return true;
        }
        return sender == m_source;
    }
    // Pieces came, or the device accepted: a cut or a refusal now ends the transfer.
    bool UnderWay() const { return m_any || m_accepted; }
    bool AnyData() const { return m_any; }
    // A closed channel that is not the one the pieces came from says nothing of this stream.
    bool IsSource(int sender) const { return !m_any || sender == m_source; }

private:
    bool m_retrying = false;
    bool m_accepted = false;
    bool m_any = false;
    int m_source = 0;
};

} // namespace download
