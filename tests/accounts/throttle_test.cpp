#include <gtest/gtest.h>

#include "client/accounts/throttle.hpp"
#include "client/core/app_error.hpp"

using namespace nimbora;
using namespace nimbora::accounts;
using namespace std::chrono_literals;

namespace {

const core::TimePoint kT0{1'772'700'000'000ms};

// The message of check(), or "" when the attempt may go ahead.
std::string refusal(const Throttle& t, const std::vector<std::string>& keys, core::TimePoint now) {
  try {
    t.check(keys, now);
    return "";
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), kRateLimited);
    return e.message();
  }
}

}  // namespace

TEST(Throttle, FiveFreeFailuresThenGrowingWaitsThenALock) {
  Throttle t;
  const std::vector<std::string> keys = {"login:conta:a@b.example"};
  struct Step {
    int failures;
    std::chrono::milliseconds after;  // since the last failure
    const char* expected;
  };
  const Step steps[] = {
      {4, 0ms, ""},
      {5, 0ms, "Demasiadas tentativas. Aguarde 1 segundo e tente de novo."},
      {5, 1s, ""},
      {6, 0ms, "Demasiadas tentativas. Aguarde 2 segundos e tente de novo."},
      {6, 1500ms, "Demasiadas tentativas. Aguarde 1 segundo e tente de novo."},
      {8, 0ms, "Demasiadas tentativas. Aguarde 8 segundos e tente de novo."},
      {9, 0ms, "Demasiadas tentativas. Aguarde 16 segundos e tente de novo."},
      {10, 0ms, "Demasiados pedidos. Aguarde alguns minutos e tente de novo."},
      {10, 14min, "Demasiados pedidos. Aguarde alguns minutos e tente de novo."},
      {10, 15min, ""},
  };
  int done = 0;
  core::TimePoint now = kT0;
  for (const auto& s : steps) {
    while (done < s.failures) {
      now += 1s;
      t.failure(keys, now);
      ++done;
    }
    EXPECT_EQ(refusal(t, keys, now + s.after), s.expected) << s.failures << " falhas";
  }
}

TEST(Throttle, SuccessClearsAndOldFailuresAreForgotten) {
  Throttle t;
  const auto keys = Throttle::keysFor("login", "Ana@Empresa.example", "10.0.0.7");
  EXPECT_EQ(keys, (std::vector<std::string>{"login:conta:ana@empresa.example", "login:endereco:10.0.0.7"}));
  for (int i = 0; i < 7; ++i) t.failure(keys, kT0);
  EXPECT_NE(refusal(t, keys, kT0), "");
  t.success(keys);
  EXPECT_EQ(refusal(t, keys, kT0), "");

  for (int i = 0; i < 4; ++i) t.failure(keys, kT0);
  t.failure(keys, kT0 + 2h);  // the earlier four are past the hour: this is the first again
  EXPECT_EQ(refusal(t, keys, kT0 + 2h), "");
}

TEST(Throttle, AnAddressFailingForManyAccountsIsHeldBackToo) {
  Throttle t;
  for (int i = 0; i < 6; ++i) t.failure(Throttle::keysFor("login", "conta" + std::to_string(i), "10.0.0.9"), kT0);
  // A seventh account from the same address waits; the same account from elsewhere does not.
  EXPECT_NE(refusal(t, Throttle::keysFor("login", "outra", "10.0.0.9"), kT0), "");
  EXPECT_EQ(refusal(t, Throttle::keysFor("login", "outra", "10.0.0.10"), kT0), "");
  // The desktop host has no address: only the account counts.
  EXPECT_EQ(Throttle::keysFor("codigo", "u-1", ""), (std::vector<std::string>{"codigo:conta:u-1"}));
}
