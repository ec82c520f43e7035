// The pure rules of the account area: password rule and strength, TOTP (RFC 6238 vectors, the
// ±1-step window, typed spaces), base32, the otpauth address, the idle-time wording and the
// session limits.
#include <gtest/gtest.h>

#include "client/accounts/password_hash.hpp"
#include "client/accounts/password_rules.hpp"
#include "client/accounts/session_control.hpp"
#include "client/accounts/totp.hpp"
#include "client/core/app_error.hpp"

using namespace nimbora;
using namespace nimbora::accounts;
using namespace std::chrono_literals;

namespace {

std::vector<unsigned char> bytes(std::string_view s) { return {s.begin(), s.end()}; }

core::TimePoint at(long long seconds) { return core::TimePoint(std::chrono::seconds(seconds)); }

}  // namespace

TEST(PasswordRules, StrengthScoresAndTheAcceptanceRule) {
  struct Case {
    const char* password;
    bool acceptable;
    int score;
    const char* label;
  };
  const Case cases[] = {
      {"Abc12345", true, 3, "Boa"},              // 8 chars, both cases, digits
      {"abcdefgh", false, 1, "Fraca"},           // no digit
      {"12345678", false, 2, "Razoável"},        // no letter
      {"", false, 0, "Muito fraca"},
      {"abc1", false, 1, "Fraca"},               // too short
      {"Abcdefgh1234", true, 4, "Forte"},        // 12 chars
      {"Abcdefgh123!", true, 5, "Muito forte"},  // and a symbol
      {"çãoabc1", false, 1, "Fraca"},            // 7 characters (9 bytes): too short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(passwordAcceptable(c.password), c.acceptable);
    const auto s = passwordStrength(c.password);
    EXPECT_EQ(s.score, c.score);
    EXPECT_EQ(s.label, c.label);
  }
  EXPECT_EQ(strengthTone(2), "danger");
  EXPECT_EQ(strengthTone(3), "warning");
  EXPECT_EQ(strengthTone(4), "success");
}

TEST(PasswordHash, Pbkdf2Sha256WithTheTextSaltAndConstantTimeCheck) {
  // RFC 7914 §11 vector (PBKDF2-HMAC-SHA-256, "passwd"/"salt", 1 iteration), first 32 bytes.
  EXPECT_EQ(hashPassword("passwd", "salt", 1), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  const std::string salt = newSalt();
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_NE(salt, newSalt());
  const std::string hash = hashPassword("Segredo123", salt);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_TRUE(verifyPassword("Segredo123", salt, hash));
  EXPECT_FALSE(verifyPassword("segredo123", salt, hash));
  EXPECT_NE(hash, hashPassword("Segredo123", newSalt()));
}

TEST(Totp, MatchesTheRfc6238Sha1Vectors) {
  const auto key = bytes("12345678901234567890");
  // The RFC's 8-digit codes, last six digits.
  const std::pair<long long, const char*> vectors[] = {{59, "287082"},         {1111111109, "081804"},
                                                       {1111111111, "050471"}, {1234567890, "005924"},
                                                       {2000000000, "279037"}, {20000000000, "353130"}};
  for (const auto& [t, code] : vectors) {
    SCOPED_TRACE(t);
    // The last vector lies beyond what the clock's nanoseconds hold: its counter directly.
    EXPECT_EQ(totpCode(key, static_cast<std::uint64_t>(t / 30)), code);
  }
  EXPECT_EQ(totpCounter(at(1111111109)), 37037036u);
  EXPECT_EQ(totpCounter(at(59)), 1u);
}

TEST(Totp, AcceptsTheNeighbouringStepsAndTypedSpacesOnly) {
  const std::string secret = base32Encode(bytes("12345678901234567890"));
  const auto now = at(1111111111);  // code 050471 at counter 37037037
  const auto key = base32Decode(secret);
  const auto code = [&](long long step) { return totpCode(key, static_cast<std::uint64_t>(37037037 + step)); };
  EXPECT_TRUE(verifyTotp(secret, "050471", now));
  EXPECT_TRUE(verifyTotp(secret, "050 471", now));
  EXPECT_TRUE(verifyTotp(secret, " 050471\t", now));
  EXPECT_TRUE(verifyTotp(secret, code(-1), now));
  EXPECT_TRUE(verifyTotp(secret, code(+1), now));
  EXPECT_FALSE(verifyTotp(secret, code(-2), now));
  EXPECT_FALSE(verifyTotp(secret, code(+2), now));
  for (const char* bad : {"", "05047", "0504711", "05047a", "050-471"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(verifyTotp(secret, bad, now));
  }
}

TEST(Base32, RoundTripsAndReadsLooseTextStrictly) {
  for (std::string_view s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(base32Decode(base32Encode(bytes(s))), bytes(s));
  }
  EXPECT_EQ(base32Encode(bytes("foobar")), "MZXW6YTBOI");  // RFC 4648, without padding
  EXPECT_EQ(base32Decode("mzxw 6ytb oi======"), bytes("foobar"));
  EXPECT_THROW(base32Decode("MZXW1"), core::AppError);  // "1" is not in the alphabet
  const std::string secret = newTotpSecret();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(base32Decode(secret).size(), 20u);
}

TEST(Totp, OtpauthAddressAndGroupedSecret) {
  EXPECT_EQ(otpauthUri("ana+teste@kianda.ao", "JBSWY3DPEHPK3PXP"),
            "otpauth://totp/Nimbora%2B:ana%2Bteste%40kianda.ao?secret=JBSWY3DPEHPK3PXP&issuer=Nimbora%2B"
            "&algorithm=SHA1&digits=6&period=30");
  EXPECT_EQ(otpauthUri("", "AB"), "otpauth://totp/Nimbora%2B:conta?secret=AB&issuer=Nimbora%2B&algorithm=SHA1&digits=6&period=30");
  EXPECT_EQ(groupSecret("JBSWY3DPEHPK3PXP"), "JBSW Y3DP EHPK 3PXP");
  EXPECT_EQ(groupSecret("ABCDEF"), "ABCD EF");
}

TEST(SessionControl, IdleTimeWording) {
  EXPECT_EQ(idleTimeText(45), "45 minutos");
  EXPECT_EQ(idleTimeText(60), "1 hora");
  EXPECT_EQ(idleTimeText(90), "1.5 horas");
  EXPECT_EQ(idleTimeText(120), "2 horas");
  EXPECT_EQ(idleTimeText(30), "30 minutos");
}

TEST(SessionControl, LimitsAndWhichOneIsPassed) {
  const auto limits = sessionLimits(SessionPolicy{}, std::nullopt);
  EXPECT_EQ(limits.idleMs, 30 * 60'000);
  EXPECT_EQ(limits.maxAgeMs, 12 * 3'600'000LL);
  EXPECT_EQ(sessionLimits(SessionPolicy{}, 0.25).idleMs, 15'000);  // a stricter setting wins
  EXPECT_EQ(sessionLimits(SessionPolicy{.idleMinutes = 10}, 45).idleMs, 600'000);  // a looser one does not

  const long long start = 1'000'000'000'000;
  const auto passed = [&](long long activity, long long now) { return passedLimit(start, activity, now, limits); };
  EXPECT_EQ(passed(start, start + 30 * 60'000), std::nullopt);  // exactly the limit: still on
  EXPECT_EQ(passed(start, start + 31 * 60'000), std::optional<std::string>("inatividade"));
  // Continuous use for twelve hours ends with "expirou", whatever the activity.
  EXPECT_EQ(passed(start + 12 * 3'600'000LL - 1000, start + 12 * 3'600'000LL), std::optional<std::string>("expirou"));
  EXPECT_EQ(passedLimit(std::nullopt, std::nullopt, start, limits), std::nullopt);  // no marks, nothing to end
}
