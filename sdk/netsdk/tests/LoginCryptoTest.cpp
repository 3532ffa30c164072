/*
 * Checks how login credentials are hashed, encrypted and packed, without any network. A generated
 * RSA key plays the device's part: its public half goes in as the JSON text a device would send,
 * and its private half decrypts what the login code produced. Packets are read back through their
 * JSON body and compared with hashes from the same hash function, which is itself pinned by two
 * fixed values. The last test changes process-wide login settings through Init and resets the
 * parameters at the end.
 */
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/XBasic.h"
#include "netsdk/NetLogin.h"
#include "netsdk/NetSDK.h"

using namespace MNetSDK;

namespace {

// A test key pair and the "PublicKey" text a device would send for it.
struct TestKey {
    // The key text is the modulus and exponent in hexadecimal, joined by a comma. Passing null
    // BIGNUM pointers makes OpenSSL allocate them, so they are freed here, as are the hex strings.
    explicit TestKey(int bits) {
        key = EVP_RSA_gen((unsigned)bits);
        BIGNUM *n = nullptr, *e = nullptr;
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
        char* nh = BN_bn2hex(n);
        char* eh = BN_bn2hex(e);
        info = std::string("{\"EncryptAlgo\":\"RSA_V1.5\",\"Bits\":") + std::to_string(bits) +
               ",\"PublicKey\":\"" + nh + "," + eh + "\"}";
        OPENSSL_free(nh);
        OPENSSL_free(eh);
        BN_free(n);
        BN_free(e);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    // Returns "<failed>" when decryption reports an error, so a comparison fails with a readable
    // value.
    std::string Decrypt(const std::string& hex) {
        BIGNUM* bn = nullptr;
        BN_hex2bn(&bn, hex.c_str());
        std::vector<unsigned char> c((size_t)EVP_PKEY_get_size(key));
        // A number drops leading zero bytes, but RSA needs input of the full key size, so it is
        // padded back, to 256 bytes for a 2048-bit key.
        BN_bn2binpad(bn, c.data(), (int)c.size());
        BN_free(bn);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::vector<unsigned char> out(c.size());
        size_t n = out.size();
        int ok = EVP_PKEY_decrypt(ctx, out.data(), &n, c.data(), c.size());
        EVP_PKEY_CTX_free(ctx);
        return ok > 0 ? std::string((char*)out.data(), n) : "<failed>";
    }
    EVP_PKEY* key;
    std::string info;
};

std::string Field(XData* pkt, const char* name) {
    cJSON* j = cJSON_Parse((const char*)pkt->data + 20);
    cJSON* f = cJSON_GetObjectItemCaseSensitive(j, name);
    std::string r = cJSON_IsString(f) ? f->valuestring : "<none>";
    cJSON_Delete(j);
    return r;
}

std::string Hash(const char* p) {
    // Eight characters of hash plus the terminating NUL.
    char h[9] = {};
    HashLoginPassword(h, p);
    return h;
}

} // namespace

TEST(LoginCrypto, PasswordHash) {
    // Expected values computed separately from the MD5 digests of the inputs.
    EXPECT_EQ(Hash(""), "tlJwpbo6");
    EXPECT_EQ(Hash("admin"), "6QNMIQGe");
    // The inputs cover empty, short, longer than a hash, and multi-byte UTF-8 text.
    for (const char* p : {"", "a", "pw", "0123456789abcdef!", "\xe4\xbd\xa0"}) {
        std::string h = Hash(p);
        ASSERT_EQ(h.size(), 8u);
        for (char c : h) EXPECT_TRUE(isalnum((unsigned char)c)) << p;
    }
}

TEST(LoginCrypto, EncryptLoginFieldRoundTripAndRefusals) {
    TestKey key(2048);
    std::vector<char> out(1024);
    ASSERT_EQ(EncryptLoginField(out.data(), (int)out.size(), key.info.c_str(), "admin", 5), 0);
    std::string hex = out.data();
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(key.Decrypt(hex), "admin");

    // The refusals have distinct codes: -1 for no key information, -2 for a key without a comma or
    // with non-hexadecimal digits, and -3 for a key size that cannot be used. A 2048-bit key gives
    // 256 bytes, so 512 digits, and a 512-byte buffer has no room left for the NUL.
    EXPECT_EQ(EncryptLoginField(out.data(), (int)out.size(), nullptr, "a", 1), -1);
    EXPECT_EQ(EncryptLoginField(out.data(), (int)out.size(), "{\"PublicKey\":\"ABCDEF\"}", "a", 1), -2);
    EXPECT_EQ(EncryptLoginField(out.data(), (int)out.size(), "{\"PublicKey\":\"zz,yy\"}", "a", 1), -2);
    // A key whose hexadecimal ciphertext would not fit the output is refused.
    EXPECT_EQ(EncryptLoginField(out.data(), 512, key.info.c_str(), "a", 1), -3);
    // The ciphertext would need only 128 digits here, so this refusal is about the key's size and
    // not the buffer.
    TestKey weak(512);
    EXPECT_EQ(EncryptLoginField(out.data(), (int)out.size(), weak.info.c_str(), "a", 1), -3);
}

TEST(LoginCrypto, LoginPacketFields) {
    XData* plain = BuildLoginPacket(0, 16, "admin", "pw", "", "", nullptr);
    ASSERT_NE(plain, nullptr);
    // The test takes its own reference before reading the packet and drops it with Release when
    // done.
    plain->AddRef();
    EXPECT_EQ(Field(plain, "EncryptType"), "MD5");
    EXPECT_EQ(Field(plain, "LoginType"), "QENTO-Web");
    EXPECT_EQ(Field(plain, "UserName"), "admin");
    EXPECT_EQ(Field(plain, "PassWord"), Hash("pw"));
    EXPECT_EQ(Field(plain, "SessionID"), "<none>");
    plain->Release();

    TestKey key(2048);
    XData* rsa = BuildLoginPacket(0, 16, "admin", "pw", "Mobile", key.info.c_str(), nullptr);
    ASSERT_NE(rsa, nullptr);
    rsa->AddRef();
    EXPECT_EQ(Field(rsa, "LoginType"), "Mobile");
    EXPECT_EQ(key.Decrypt(Field(rsa, "UserName")), "admin");
    // RSA wraps the password's hash, not the password itself, while the user name is encrypted as
    // it is.
    EXPECT_EQ(key.Decrypt(Field(rsa, "PassWord")), Hash("pw"));
    rsa->Release();

    // The device asked for RSA but its key is unusable: no plain-hash fallback.
    int error = 0;
    EXPECT_EQ(BuildLoginPacket(0, 16, "admin", "pw", "", "{\"EncryptAlgo\":\"RSA_V1.5\",\"PublicKey\":\"AB\"}", &error), nullptr);
    // The same 45 reaches the owner as the login result when a device sends an unusable key.
    EXPECT_EQ(error, 45);
    // Information that asks for no RSA keeps the hash login.
    XData* noRsa = BuildLoginPacket(0, 16, "admin", "pw", "", "{\"EncryptAlgo\":\"NONE\"}", &error);
    ASSERT_NE(noRsa, nullptr);
    noRsa->AddRef();
    EXPECT_EQ(Field(noRsa, "PassWord"), Hash("pw"));
    noRsa->Release();
}

// Mode 1 hashes the mode word before the password and mode 2 hashes the prefix before it. Modes 3
// and 4 put the prefix in clear before the hash, and differ in EncryptType. Mode 0 ignores both,
// although the case sets a prefix.
TEST(LoginCrypto, LoginModes) {
    struct Case { int mode; const char* prefix; std::string wantPwd; const char* wantType; };
    // Setting the word once is enough, since Init does not touch it.
    SetLoginModeWord("Prefixed_");
    const Case cases[] = {
        {1, "", Hash("Prefixed_pw"), "MD5"},
        {2, "ab", Hash("abpw"), "MD5"},
        {3, "ab", std::string("ab") + Hash("pw"), "MD5"},
        {4, "ab", std::string("ab") + Hash("pw"), "QARV"},
        {0, "ab", Hash("pw"), "MD5"},
    };
    for (const auto& c : cases) {
        SNetSDKParam p{};
        p.loginMode = c.mode;
        strcpy(p.prefix, c.prefix);
        Init(&p);
        XData* d = BuildLoginPacket(0, 16, "u", "pw", "", "", nullptr);
        ASSERT_NE(d, nullptr);
        d->AddRef();
        EXPECT_EQ(Field(d, "PassWord"), c.wantPwd) << c.mode;
        EXPECT_EQ(Field(d, "EncryptType"), c.wantType) << c.mode;
        d->Release();
    }
    // The parameters are process-wide, so they are zeroed to keep the last case's prefix from
    // reaching later tests.
    SNetSDKParam zero{};
    Init(&zero);
    XBASIC::XBasicUnInit();
}
