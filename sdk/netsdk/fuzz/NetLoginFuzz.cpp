// The device's encryption-information reply as the login reads it: "EncryptAlgo" and the
// "PublicKey" text (modulus and exponent in hexadecimal) become the RSA form of the user and
// of the password hash, or the login packet is refused. The whole input is the reply's body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "netsdk/NetLogin.h"
#include "netsdk/NetIPProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string info((const char*)data, size);  // a NUL inside ends the text, as a reply's does
    std::vector<char> out(1024);
    (void)MNetSDK::EncryptLoginField(out.data(), (int)out.size(), info.c_str(), "admin", 5);
    int error = 0;
    XData* pkt = MNetSDK::BuildLoginPacket(0, 16, "admin", "secret", "", info.c_str(), &error);
    if (pkt) {
        pkt->AddRef();
        pkt->Release();
    }
    return 0;
}
