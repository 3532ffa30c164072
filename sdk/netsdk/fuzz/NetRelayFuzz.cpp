// The transport-relay link's receive path: what the relay server sends arrives on a real
// socket in pieces of varying size and is unwrapped (responses addressed to this link handed
// on as the device's byte stream, the others dropped) and cut into device packets by the link
// base. The first input byte chooses the piece sizes; in the rest, every "@SRC@" stands for
// this link's own source id, so a seed can address its responses to it.
#include <sys/socket.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "netsdk/CNetTransport.h"

namespace {

class FuzzRelayLink : public MNetSDK::CNetTransport {
public:
    explicit FuzzRelayLink(int fd) : CNetTransport("0123456789abcdef", 0) {
        m_socket = fd;
        m_state = STATE_CONNECTED;
    }
    void Turn() {
        MoreToRead();
        OnRun();
    }
    bool Open() const { return m_socket >= 0; }
};

struct Runtime {
    Runtime() {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
    }
    XBASIC::XManualClock clock;
};

std::string WithSource(const uint8_t* data, size_t size, const std::string& source) {
    std::string in((const char*)data, size), out;
    static const std::string kMark = "@SRC@";
    size_t pos = 0;
    for (size_t at; (at = in.find(kMark, pos)) != std::string::npos; pos = at + kMark.size())
        out.append(in, pos, at - pos).append(source);
    return out.append(in, pos, std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Runtime* rt = new Runtime();  // kept for the process: the runtime has no workers
    (void)rt;
    if (size < 1) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    auto* link = new FuzzRelayLink(fds[0]);  // the link closes its end
    const int h = link->GetHandle();
    const std::string stream = WithSource(data + 1, size - 1, link->SourceId());
    uint32_t rng = data[0] * 2654435761u;
    size_t pos = 0;
    for (int turns = 0; turns < 100000 && link->Open() && pos < stream.size(); turns++) {
        rng = rng * 1103515245u + 12345u;
        // Mostly small pieces, now and then a large one.
        size_t piece = (rng >> 16) % 8 == 0 ? 1 + (rng >> 8) % 70000 : 1 + (rng >> 8) % 64;
        if (piece > stream.size() - pos) piece = stream.size() - pos;
        ssize_t w = send(fds[1], stream.data() + pos, piece, MSG_NOSIGNAL);
        if (w > 0) pos += (size_t)w;
        link->Turn();
    }
    if (data[0] & 1) shutdown(fds[1], SHUT_WR);  // the relay closes: the link reads its end
    for (int i = 0; i < 4 && link->Open(); i++) link->Turn();
    close(fds[1]);
    XBASIC::RunUntilIdle();
    XBASIC::DestroyObject(h);
    XBASIC::RunUntilIdle();
    return 0;
}
