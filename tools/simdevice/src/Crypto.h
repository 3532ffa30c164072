#pragma once
// The device's RSA key (made at its first start in the process) and the login password hash.

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace simdevice {

class RsaKey {
 public:
  RsaKey() = default;
  ~RsaKey();
  RsaKey(const RsaKey&) = delete;
  RsaKey& operator=(const RsaKey&) = delete;

  // The process's key of that size (made at its first use).
  bool Generate(int bits);
  // "modulus,exponent", upper-case hex.
  const std::string& PublicText() const { return publicText_; }
  int Bits() const { return bits_; }
  // Decrypts a field sent as hex (PKCS#1 v1.5); false when it does not decrypt.
  bool DecryptHex(const std::string& hex, std::string& plain) const;

 private:
  EVP_PKEY* key_ = nullptr;
  std::string publicText_;
  int bits_ = 0;
};

std::string PasswordHash(const std::string& password);

}  // namespace simdevice
