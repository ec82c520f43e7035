/*
 * Tests the auth crypto helpers: salted Argon2id password hashes that verify only the exact
 * password and reject any stored string that is not a complete hash, random tokens kept as SHA-256
 * hex digests, and a base64url codec that refuses padding, spaces and the standard alphabet.
 */
#include "backend/auth/crypto.hpp"

#include <gtest/gtest.h>

namespace nimbora::backend::auth {
namespace {

TEST(AuthCrypto, PasswordHashIsSaltedArgon2idAndVerifiesOnlyTheSamePassword) {
  const std::string hash = hashPassword("Segredo2026");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("Segredo2026"), std::string::npos);
  EXPECT_NE(hash, hashPassword("Segredo2026"));  // a new salt every time
  EXPECT_TRUE(verifyPassword(hash, "Segredo2026"));
  EXPECT_FALSE(verifyPassword(hash, "segredo2026"));
  EXPECT_FALSE(verifyPassword(hash, ""));
  // A hash made just now with the current parameters should not ask to be redone.
  EXPECT_FALSE(passwordNeedsRehash(hash));
  // Anything that is not a stored hash never verifies, even an empty one against an empty password.
  for (const char* stored : {"", "Segredo2026", "$argon2id$v=19$m=65536,t=2,p=1$", "$2y$10$abcdefghijklmnopqrstuv"}) {
    EXPECT_FALSE(verifyPassword(stored, "")) << stored;
    EXPECT_FALSE(verifyPassword(stored, "Segredo2026")) << stored;
  }
}

TEST(AuthCrypto, TokensAreRandomAndStoredAsTheirSha256) {
  const std::string a = randomToken(), b = randomToken();
  EXPECT_NE(a, b);
  // 32 bytes are 256 bits; at 6 bits per character that needs 43 characters, the last one carrying
  // 4 bits.
  EXPECT_EQ(a.size(), 43u);  // 32 bytes, base64url without padding
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_EQ(tokenDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AuthCrypto, Base64UrlRoundTripsAndRefusesOtherAlphabets) {
  const std::string bytes("\xfb\xff\x00\x3e\x3f", 5);
  // The bytes 0xfb 0xff start with the six-bit values 62 and 63, so the output exercises '-' and
  // '_'. Five bytes give seven characters with no padding.
  EXPECT_EQ(base64UrlEncode(bytes), "-_8APj8");
  std::string back;
  ASSERT_TRUE(base64UrlDecode("-_8APj8", back));
  EXPECT_EQ(back, bytes);
  // A lone "a" fails because one character carries only 6 bits, which is less than a byte.
  for (const char* bad : {"+/8APj8", "-_8APj8=", "-_8A Pj8", "a"}) EXPECT_FALSE(base64UrlDecode(bad, back)) << bad;
}

}  // namespace
}  // namespace nimbora::backend::auth
