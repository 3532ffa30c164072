#pragma once

namespace download {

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
