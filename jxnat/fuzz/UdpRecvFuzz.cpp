// The reliable-UDP receiver on datagrams from the network: the input is a series of
// datagrams, each a 2-byte little-endian length and its bytes. The first byte chooses the
// MTU and buffer size, how often the owner drains messages and acknowledgements, and
// whether it gives up stalled messages (a second of virtual time passes per datagram).
#include <cstddef>
#include <cstdint>
#include "UdpSafeHelper/UdpSafeRecvHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t ctl = data[0];
    jxnat::UdpSafeRecvHelper rx;
    rx.SetMTUSize((ctl & 1) ? 1400 : 548);
    rx.SetBufSize((ctl & 2) ? 131072 : 16384);
    auto drain = [&] {
        int len = 0;
        for (int i = 0; i < 1000 && rx.GetMessage(&len); i++) {
        }
        while (!rx.IsAckEmpty() && rx.PopAck(&len)) {
        }
    };
    size_t pos = 1;
    int count = 0;
    while (pos + 2 <= size) {
        size_t len = (size_t)data[pos] | ((size_t)data[pos + 1] << 8);
        pos += 2;
        if (len > size - pos) len = size - pos;
        rx.PutSlice(data + pos, (int)len);
        pos += len;
        if (++count % (1 + (ctl >> 4)) == 0) drain();
        if ((ctl & 4) && count == 5) rx.RequestReset();
        if (ctl & 8) rx.GiveUpStalled((uint32_t)count * 1000u, 3000);
    }
    drain();
    return 0;
}
