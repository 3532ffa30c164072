#pragma once
#include <openssl/ssl.h>
#include <string>

namespace cloudsim {
// A new test CA and a server certificate it signs for the bind address, "localhost" and
// "cloud.test"; writes the CA to dir/ca.pem (caFile) and returns a server context, or null.
SSL_CTX* MakeServerContext(const std::string& dir, const std::string& bindAddress, std::string& caFile);
}  // namespace cloudsim
