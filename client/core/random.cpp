/*
 * Random hex and version-4 UUIDs from OpenSSL's RAND_bytes, a hex encoder, and an equality check
 * whose timing does not depend on the content. randomUuid builds on randomHex, which encodes its
 * bytes with toHex.
 */
#include "client/core/random.hpp"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace nimbora::core {

std::string randomHex(std::size_t bytes) {
  std::string buf(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buf.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("gerador aleatório indisponível");
  }
  return toHex(reinterpret_cast<const unsigned char*>(buf.data()), buf.size());
}

std::string randomUuid() {
  std::string h = randomHex(16);
  // Index 12 is the first digit of the third group, which carries the version.
  h[12] = '4';
  // Index 16 starts the fourth group. Keeping its low two bits and picking from "89ab" sets the
  // variant bits; for example, 'f' (15) & 3 = 3 gives 'b'.
  h[16] = "89ab"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Different lengths return early, so only the length can affect timing; CRYPTO_memcmp compares
  // the content.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace nimbora::core
