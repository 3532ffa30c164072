#include "Crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "simdevice/SimDevice.h"

namespace simdevice {

RsaKey::~RsaKey() { EVP_PKEY_free(key_); }

namespace {
// One key per size and process, made at its first use: a device keeps its key across
// restarts, and making a 2048-bit key costs a tenth of a second or more, which suites that
// start dozens of devices would pay each time.
EVP_PKEY* SharedKey(int bits) {
  static std::mutex mutex;
  // Never destroyed: the keys stay reachable until the process ends.
  static auto* keys = new std::map<int, EVP_PKEY*>;
  std::lock_guard<std::mutex> lock(mutex);
  EVP_PKEY*& key = (*keys)[bits];
  if (!key) key = EVP_RSA_gen(unsigned(bits));
  if (key && EVP_PKEY_up_ref(key) != 1) return nullptr;
  return key;
}
}  // namespace

bool RsaKey::Generate(int bits) {
  EVP_PKEY_free(key_);
  key_ = SharedKey(bits);
  if (!key_) return false;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  bool ok = EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) &&
            EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e);
  if (ok) {
    char* nh = BN_bn2hex(n);
    char* eh = BN_bn2hex(e);
    publicText_ = std::string(nh) + "," + eh;
    OPENSSL_free(nh);
    OPENSSL_free(eh);
    bits_ = EVP_PKEY_get_bits(key_);
  }
  BN_free(n);
  BN_free(e);
  return ok;
}

bool RsaKey::DecryptHex(const std::string& hex, std::string& plain) const {
  if (!key_ || hex.empty() || hex.size() > 2 * size_t(EVP_PKEY_get_size(key_))) return false;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  BIGNUM* bn = nullptr;
  if (!BN_hex2bn(&bn, hex.c_str())) return false;
  const int size = EVP_PKEY_get_size(key_);
  std::vector<unsigned char> in(size_t(size), 0);
  bool ok = BN_bn2binpad(bn, in.data(), size) == size;
  BN_free(bn);
  if (!ok) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
  ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
       EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
  size_t outLen = 0;
  std::vector<unsigned char> out;
  if (ok) ok = EVP_PKEY_decrypt(ctx, nullptr, &outLen, in.data(), in.size()) > 0;
  if (ok) {
    out.resize(outLen);
    ok = EVP_PKEY_decrypt(ctx, out.data(), &outLen, in.data(), in.size()) > 0;
  }
  EVP_PKEY_CTX_free(ctx);
  if (ok) plain.assign(reinterpret_cast<char*>(out.data()), outLen);
  return ok;
}

std::string PasswordHash(const std::string& password) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  EVP_Digest(password.data(), password.size(), md, &mdLen, EVP_md5(), nullptr);
  std::string out;
  for (int i = 0; i < 8; ++i) {
    int a = (md[2 * i] + md[2 * i + 1]) % 62;
    out.push_back(char(a < 10 ? '0' + a : a < 36 ? 'A' + (a - 10) : 'a' + (a - 36)));
  }
  return out;
}

std::string LoginPasswordHash(const std::string& password) { return PasswordHash(password); }

}  // namespace simdevice
