#include "backend/auth/totp.hpp"

#include <gtest/gtest.h>

#include "client/accounts/totp.hpp"

namespace nimbora::backend::auth {
namespace {

using std::chrono::seconds;

core::TimePoint at(long long unixSeconds) { return core::TimePoint(seconds(unixSeconds)); }

std::string secretOf(std::string_view ascii) {
  return accounts::base32Encode(std::vector<unsigned char>(ascii.begin(), ascii.end()));
}

// RFC 6238 appendix B, HMAC-SHA-1 with the ASCII key "12345678901234567890": the six digits are
// the last six of the RFC's eight. (The RFC's year-2603 vector is past what system_clock holds.)
TEST(Totp, MatchesTheRfcVectors) {
  const std::string secret = secretOf("12345678901234567890");
  const std::vector<std::pair<long long, const char*>> vectors = {
      {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
      {1234567890, "005924"}, {2000000000, "279037"},
  };
  for (const auto& [time, code] : vectors) {
    const auto step = matchTotp(secret, code, at(time), std::nullopt);
    ASSERT_TRUE(step.has_value()) << time;
    EXPECT_EQ(*step, static_cast<std::uint64_t>(time / 30)) << time;
  }
}

TEST(Totp, AcceptsOneStepEitherSideOnceAndNothingElse) {
  const std::string secret = secretOf("12345678901234567890");
  const auto key = accounts::base32Decode(secret);
  const long long now = 1111111111;  // step 37037037
  const std::uint64_t step = now / 30;
  const auto code = [&](long long delta) { return accounts::totpCode(key, step + static_cast<std::uint64_t>(delta)); };

  EXPECT_EQ(matchTotp(secret, code(-1), at(now), std::nullopt), step - 1);
  EXPECT_EQ(matchTotp(secret, code(1), at(now), std::nullopt), step + 1);
  EXPECT_EQ(matchTotp(secret, code(0).substr(0, 3) + " " + code(0).substr(3), at(now), std::nullopt), step);
  EXPECT_FALSE(matchTotp(secret, code(2), at(now), std::nullopt));
  EXPECT_FALSE(matchTotp(secret, code(-2), at(now), std::nullopt));
  // A step already used (or an earlier one) is a replay.
  EXPECT_FALSE(matchTotp(secret, code(0), at(now), step));
  EXPECT_FALSE(matchTotp(secret, code(-1), at(now), step));
  EXPECT_EQ(matchTotp(secret, code(1), at(now), step), step + 1);
  for (const char* bad : {"", "12345", "1234567", "12a456", "１２３４５６"}) {
    EXPECT_FALSE(matchTotp(secret, bad, at(now), std::nullopt)) << bad;
  }
}

}  // namespace
}  // namespace nimbora::backend::auth
