// The reliable-UDP sender on acknowledgements from the network. The input is a series of
// 6-byte records: u32 sequence number, count, and a byte whose low bits say how many
// milliseconds pass and whether a new message is queued first. Whatever comes, the sender
// must not fail, and its time-outs must stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "UdpSafeHelper/UdpSafeSendHelper.h"
#include "jxprint/jxprint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jxnat::jxPrintSetEnabled(0);
  jxnat::CUdpSafeSendHelper tx;
  tx.SetMTUSize(200);
  tx.SetBufSize(16384);
  tx.SetPeerWindow(16);
  std::vector<uint8_t> msg(700, 0x5a);
  uint32_t now = 1000;
  for (size_t pos = 0; pos + 6 <= size; pos += 6) {
    uint32_t seq = (uint32_t)data[pos] | ((uint32_t)data[pos + 1] << 8) | ((uint32_t)data[pos + 2] << 16) |
                   ((uint32_t)data[pos + 3] << 24);
    int count = data[pos + 4];
    uint8_t ctl = data[pos + 5];
    if (ctl & 1) tx.PutData(msg.data(), 1 + (ctl >> 1) * 5, 1, 1);
    std::map<uint32_t, jxnat::SliceRef> out;
    tx.GetSlicesToSend(out, now);
    tx.OnAck(seq, count, now + (ctl & 6));
    now += 1 + (ctl >> 3) * 20;
    uint32_t due;
    if (tx.NextDue(now, &due) && (int32_t)(due - now) > jxnat::CUdpSafeSendHelper::kMaxRto) abort();
    if (tx.Rto() < jxnat::CUdpSafeSendHelper::kMinRto || tx.Rto() > jxnat::CUdpSafeSendHelper::kMaxRto) abort();
  }
  return 0;
}
