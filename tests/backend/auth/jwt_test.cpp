/*
 * Tests signing and verifying HS256 access tokens. A token from signAccessToken must verify with
 * its claims, and a table of altered tokens must come back invalid or expired. The helpers work on
 * the raw three-part form: part slices out a segment by its dot index, and payloadOf decodes the
 * payload to JSON for editing. craft re-encodes a header and payload and signs them with
 * libsodium's HMAC-SHA256, or appends a given signature, so each case differs from a valid token
 * in one thing only.
 */
#include "backend/auth/jwt.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "backend/auth/crypto.hpp"

namespace nimbora::backend::auth {
namespace {

constexpr std::string_view kSecret = "a-test-secret-of-more-than-thirty-two-bytes";
// A fixed clock makes expiry checks deterministic.
constexpr long long kNow = 1790000000;

// Issued ten seconds before kNow and expiring 3600 s after it, so verifying at kNow passes and
// verifying at kNow + 3600 sits exactly on the expiry boundary.
AccessClaims claims() {
  AccessClaims c;
  c.sub = "9b2f0c1e-0000-4000-8000-000000000001";
  c.sessionId = "5d1c0a7e-0000-4000-8000-000000000002";
  c.email = "ana@empresa.ao";
  c.aal = "aal2";
  c.amr = "totp";
  c.iat = kNow - 10;
  c.exp = kNow + 3600;
  return c;
}

// Skips `index` dots to find the segment start (0 header, 1 payload, 2 signature). For the last
// segment find returns npos and substr takes the rest, e.g. "a.b.c" with index 2 gives start 4 and
// "c".
std::string part(const std::string& token, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  return token.substr(start, token.find('.', start) - start);
}

// A token with the given header and payload, signed (HS256) with `secret`, or with `signature` as is.
std::string craft(const nlohmann::json& header, const nlohmann::json& payload, std::string_view secret,
                  const std::string* signature = nullptr) {
  // The signing input is base64url(header) "." base64url(payload), the same bytes the verifier
  // must recompute the MAC over.
  const std::string input = base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump());
  // A given signature, even an empty one, is attached as is, which lets the alg-none case carry no
  // MAC at all.
  if (signature) return input + "." + *signature;
  crypto_auth_hmacsha256_state s;
  crypto_auth_hmacsha256_init(&s, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&s, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&s, mac);
  return input + "." + base64UrlEncode(std::string(reinterpret_cast<const char*>(mac), sizeof mac));
}

// Decodes without checking the signature, so the cases can copy a valid payload and change a
// single field.
nlohmann::json payloadOf(const std::string& token) {
  std::string text;
  EXPECT_TRUE(base64UrlDecode(part(token, 1), text));
  return nlohmann::json::parse(text);
}

TEST(AccessToken, SignedTokenVerifiesWithItsClaims) {
  const std::string token = signAccessToken(claims(), kSecret);
  const VerifiedToken v = verifyAccessToken(token, kSecret, kNow);
  ASSERT_EQ(v.status, TokenStatus::valid);
  EXPECT_EQ(v.claims.sub, claims().sub);
  EXPECT_EQ(v.claims.sessionId, claims().sessionId);
  EXPECT_EQ(v.claims.aal, "aal2");
  EXPECT_EQ(v.claims.amr, "totp");
  EXPECT_EQ(v.claims.exp, kNow + 3600);
  // claims() sets no role, so "authenticated" comes from the signer itself.
  EXPECT_EQ(payloadOf(token)["role"], "authenticated");
}

TEST(AccessToken, RefusesForgedExpiredAndMalformedTokens) {
  const std::string good = signAccessToken(claims(), kSecret);
  const nlohmann::json hs256 = {{"alg", "HS256"}, {"typ", "JWT"}};
  nlohmann::json other = payloadOf(good);
  other["sub"] = "someone-else";
  nlohmann::json noSession = payloadOf(good);
  noSession.erase("session_id");
  nlohmann::json badAal = payloadOf(good);
  badAal["aal"] = "aal3";
  nlohmann::json serviceRole = payloadOf(good);
  serviceRole["role"] = "service_role";
  nlohmann::json textExp = payloadOf(good);
  // The value is right but is a JSON string rather than a number, so only the type check can
  // refuse it.
  textExp["exp"] = std::to_string(kNow + 3600);
  const std::string empty;

  struct Case {
    const char* name;
    std::string token;
    long long now;
    TokenStatus expected;
  };
  // "expired at exp" shows that the exp second itself already counts as expired. The crafted cases
  // are signed with kSecret, so only the named change can cause the refusal.
  const std::vector<Case> cases = {
      {"expired at exp", good, kNow + 3600, TokenStatus::expired},
      {"other secret", signAccessToken(claims(), "another-secret-of-more-than-thirty-two-bytes"), kNow,
       TokenStatus::invalid},
      {"payload swapped, old signature", part(good, 0) + "." + base64UrlEncode(other.dump()) + "." + part(good, 2), kNow,
       TokenStatus::invalid},
      {"alg none, no signature", craft({{"alg", "none"}, {"typ", "JWT"}}, payloadOf(good), kSecret, &empty), kNow,
       TokenStatus::invalid},
      {"alg none, signed anyway", craft({{"alg", "none"}}, payloadOf(good), kSecret), kNow, TokenStatus::invalid},
      {"alg HS512 header", craft({{"alg", "HS512"}, {"typ", "JWT"}}, payloadOf(good), kSecret), kNow,
       TokenStatus::invalid},
      {"no session id", craft(hs256, noSession, kSecret), kNow, TokenStatus::invalid},
      {"unknown aal", craft(hs256, badAal, kSecret), kNow, TokenStatus::invalid},
      {"another role", craft(hs256, serviceRole, kSecret), kNow, TokenStatus::invalid},
      {"exp as text", craft(hs256, textExp, kSecret), kNow, TokenStatus::invalid},
      {"two parts", part(good, 0) + "." + part(good, 1), kNow, TokenStatus::invalid},
      {"four parts", good + ".x", kNow, TokenStatus::invalid},
      {"padded signature", good + "=", kNow, TokenStatus::invalid},
      {"empty", "", kNow, TokenStatus::invalid},
  };
  for (const auto& c : cases) {
    // The case name is streamed so a failure identifies which token slipped through.
    EXPECT_EQ(verifyAccessToken(c.token, kSecret, c.now).status, c.expected) << c.name;
  }
  // The crafting helper itself makes tokens the verifier accepts, so the refusals above are the
  // verifier's doing.
  EXPECT_EQ(verifyAccessToken(craft(hs256, payloadOf(good), kSecret), kSecret, kNow).status, TokenStatus::valid);
}

}  // namespace
}  // namespace nimbora::backend::auth
