/*
 * Builds the login request: the password is reduced to a short hash, optionally RSA-encrypted
 * together with the user name, and placed in a JSON body that goes to BuildPacket.
 * BuildLoginPacket drives the flow; GetNetParam supplies the login mode, which decides what is
 * hashed. The key information text the caller passes in decides whether EncryptLoginField runs,
 * and that function rebuilds the public key on each call.
 */
#include "netsdk/NetLogin.h"
#include <cjson/cJSON.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <cstring>
#include <string>
#include <vector>
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

namespace MNetSDK {

// Folds the 16 MD5 bytes into 8 characters: each pair is summed modulo 62 and mapped to 0-9, A-Z,
// then a-z. Bytes 200 and 100 give 300 % 62 = 52, so 'a' + 16 = 'q'. Exactly 8 characters are
// written with no terminator, and a null password hashes like an empty one.
void HashLoginPassword(char* out, const char* password) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    const char* p = password ? password : "";
    EVP_Digest(p, strlen(p), md, &mdLen, EVP_md5(), nullptr);
    for (int i = 0; i < 8; i++) {
        int a = (md[2 * i] + md[2 * i + 1]) % 62;
        out[i] = (char)(a < 10 ? '0' + a : a < 36 ? 'A' + (a - 10) : 'a' + (a - 36));
    }
}

namespace {

std::string Hash(const std::string& text) {
    // The ninth byte stays zero and terminates the 8 characters written by HashLoginPassword.
    char h[9] = {};
    HashLoginPassword(h, text.c_str());
    return h;
}

// Returns a key the caller must free, or null if either number fails to parse or OpenSSL rejects
// the pair.
EVP_PKEY* MakePublicKey(const std::string& modHex, const std::string& expHex) {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY* key = nullptr;
    if (BN_hex2bn(&n, modHex.c_str()) > 0 && BN_hex2bn(&e, expHex.c_str()) > 0) {
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM* params = nullptr;
        if (bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e) &&
            (params = OSSL_PARAM_BLD_to_param(bld))) {
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
            if (ctx && EVP_PKEY_fromdata_init(ctx) > 0)
                EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
            EVP_PKEY_CTX_free(ctx);
        }
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
    }
    BN_free(n);
    BN_free(e);
    return key;
}

} // namespace

// Writes the encrypted text as hex. Returns 0 on success, -1 for bad arguments, -2 when no usable
// key is found, -3 when the key is too short or out too small, and -4 when encryption or
// conversion fails.
int EncryptLoginField(char* out, int outSize, const char* encryptInfo, const char* text, int textLen) {
    if (!encryptInfo || !out || outSize < 1 || !text || textLen < 0) return -1;
    out[0] = 0;
    cJSON* root = cJSON_Parse(encryptInfo);
    if (!root) return -2;
    cJSON* pk = cJSON_GetObjectItemCaseSensitive(root, "PublicKey");
    // Copied because valuestring belongs to the tree deleted on the next line.
    std::string key = cJSON_IsString(pk) && pk->valuestring ? pk->valuestring : "";
    cJSON_Delete(root);
    size_t comma = key.find(',');
    if (comma == std::string::npos) return -2;
    std::string modHex = key.substr(0, comma);
    std::string expHex = key.substr(comma + 1);
    size_t comma2 = expHex.find(',');
    // Anything after a second comma is dropped: "C5,010001,x" leaves modulus "C5" and exponent
    // "010001".
    if (comma2 != std::string::npos) expHex.resize(comma2);
    if (modHex.empty() || expHex.empty()) return -2;

    EVP_PKEY* pkey = MakePublicKey(modHex, expHex);
    if (!pkey) return -2;
    int result = -3;
    const int size = EVP_PKEY_get_size(pkey);
    // Each cipher byte becomes two hex digits and the terminator needs one more place, so a
    // 256-byte modulus needs outSize of at least 513.
    if (EVP_PKEY_get_bits(pkey) >= LOGIN_RSA_MIN_BITS && 2 * size < outSize) {
        result = -4;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
        std::vector<unsigned char> cipher((size_t)size);
        size_t cipherLen = cipher.size();
        if (ctx && EVP_PKEY_encrypt_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_encrypt(ctx, cipher.data(), &cipherLen, (const unsigned char*)text,
                             (size_t)textLen) > 0) {
            BIGNUM* bn = BN_bin2bn(cipher.data(), (int)cipherLen, nullptr);
            char* hex = bn ? BN_bn2hex(bn) : nullptr;
            if (hex && (int)strlen(hex) < outSize) {
                strcpy(out, hex);
                result = 0;
            }
            OPENSSL_free(hex);
            BN_free(bn);
        }
        EVP_PKEY_CTX_free(ctx);
    }
    EVP_PKEY_free(pkey);
    return result;
}

XData* BuildLoginPacket(int variant, uint32_t seq, const char* user, const char* password,
                        const char* clientKind, const char* encryptInfo, int* error) {
    if (error) *error = 0;
    if (variant != 0) {
        if (error) *error = ENET_NO_PACKET;
        return nullptr;
    }
    const SNetSDKParam param = GetNetParam();
    const std::string pwd = password ? password : "";
    // The prefix may fill its array without a terminator, hence the bounded length.
    const std::string prefix(param.prefix, strnlen(param.prefix, sizeof(param.prefix)));
    std::string userText = user ? std::string(user).substr(0, 510) : "";
    std::string pwdText;
    // Modes 1 and 2 hash a word or prefix joined to the password; modes 3 and 4 put the prefix in
    // front of the hash, unhashed. RSA is considered in the default branch alone.
    switch (param.loginMode) {
    case 1: pwdText = Hash(GetLoginModeWord() + pwd); break;
    case 2: pwdText = Hash(prefix + pwd); break;
    case 3: case 4: pwdText = prefix + Hash(pwd); break;
    default: {
        pwdText = Hash(pwd);
        bool rsa = false;
        if (encryptInfo && encryptInfo[0]) {
            cJSON* info = cJSON_Parse(encryptInfo);
            cJSON* algo = cJSON_GetObjectItemCaseSensitive(info, "EncryptAlgo");
            rsa = cJSON_IsString(algo) && algo->valuestring && strcmp(algo->valuestring, "RSA_V1.5") == 0;
            cJSON_Delete(info);
        }
        if (rsa) {
            // The device asked for RSA: never fall back to sending the plain hash.
            std::vector<char> u(1024), p(1024);
            if (EncryptLoginField(u.data(), (int)u.size(), encryptInfo, userText.c_str(), (int)userText.size()) != 0 ||
                EncryptLoginField(p.data(), (int)p.size(), encryptInfo, pwdText.c_str(), (int)pwdText.size()) != 0) {
                if (error) *error = ENET_ENCRYPT_FAILED;
                return nullptr;
            }
            userText = u.data();
            pwdText = p.data();
        }
        break;
    }
    }
    const std::string kind = clientKind ? std::string(clientKind).substr(0, 64) : "";
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "EncryptType", param.loginMode == 4 ? "QARV" : "MD5");
    cJSON_AddStringToObject(root, "LoginType", kind.empty() ? "QENTO-Web" : kind.c_str());
    cJSON_AddStringToObject(root, "UserName", userText.c_str());
    cJSON_AddStringToObject(root, "PassWord", pwdText.c_str());
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) {
        if (error) *error = ENET_NO_PACKET;
        return nullptr;
    }
    int len = (int)strlen(text) + 1;
    XData* d = BuildPacket(variant, EMSG_LOGIN_REQ, 0, text, &len, 1, seq, 0, 0, 0, 0);
    // The printed text holds the login fields, so it is wiped before its memory is released.
    OPENSSL_cleanse(text, strlen(text));
    cJSON_free(text);
    return d;
}

} // namespace MNetSDK
