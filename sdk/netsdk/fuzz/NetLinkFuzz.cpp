// The device link's receive path: a link whose "socket" hands out the input in pieces of
// varying size, so packets, heads and bodies arrive split anywhere. The first input byte
// chooses the piece sizes; the rest is the byte stream from the device. Every packet is
// classified and posted as the link does it; the posted events are then run and dropped. The
// same bytes are also read as one reply body by the check the session makes of PTZ and
// configuration answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "netsdk/CNet.h"
#include "netsdk/NetIPProtocol.h"

namespace {

class FuzzLink : public MNetSDK::CNet {
public:
    FuzzLink(const uint8_t* data, size_t size, uint32_t seed) : CNet("127.0.0.1", 1), m_data(data), m_size(size), m_rng(seed) {
        m_socket = 0;
        m_state = STATE_CONNECTED;
        MoreToRead(); // the "socket" is ready from the start, as a watcher report would say
    }
    int Connect(int, int, int) override { return 0; }
    int Send(const void*, int len, int) override { return len; }
    int Close() override {
        m_socket = -1;
        return CNet::Close();
    }
    int Recv(void* buf, int size, int) override {
        if (m_pos >= m_size) return m_closeAtEnd ? -1 : 0;
        m_rng = m_rng * 1103515245u + 12345u;
        // Mostly small pieces, now and then a large one.
        size_t piece = (m_rng >> 16) % 8 == 0 ? 1 + (m_rng >> 8) % 70000 : 1 + (m_rng >> 8) % 64;
        size_t n = piece;
        if (n > m_size - m_pos) n = m_size - m_pos;
        if (n > (size_t)size) n = (size_t)size;
        std::memcpy(buf, m_data + m_pos, n);
        m_pos += n;
        return (int)n;
    }
    bool Done() const { return m_pos >= m_size || m_socket < 0; }
    bool m_closeAtEnd = false;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint32_t m_rng;
};

struct Runtime {
    Runtime() {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
    }
    XBASIC::XManualClock clock;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Runtime* rt = new Runtime();  // kept for the process: the runtime has no workers
    (void)rt;
    if (size < 1) return 0;
    auto* link = new FuzzLink(data + 1, size - 1, data[0] * 2654435761u);
    link->m_closeAtEnd = data[0] & 1;
    int h = link->GetHandle();
    for (int turns = 0; turns < 100000 && !link->Done(); turns++) link->OnRun();
    link->OnRun();
    XBASIC::RunUntilIdle();
    XBASIC::DestroyObject(h);
    XBASIC::RunUntilIdle();
    // The session's own check of a reply body (PTZ and configuration answers).
    (void)MNetSDK::ReplyWithRet(data + 1, (int)(size - 1));
    return 0;
}
