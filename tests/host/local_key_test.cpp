/*
 * Tests LocalKey, which hands each valid account a key kept in a CredentialStore. The account is
 * checked before the store is read. An existing secret is returned as stored; otherwise random
 * bytes become 64 lowercase hex characters, which are written before being returned. Read,
 * random-source and write failures come back as Outcome errors carrying their own text, and
 * concurrent first calls for one account end with a single stored key.
 */
#include "host/core/local_key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace nimbora::host {
namespace {

const std::string kUuid = "3f2c9a1e-8b7d-4c1a-9e2f-0a6b5c4d3e2f";

// The store user for an account: the fixed prefix followed by the account.
std::string userOf(const std::string& account) { return std::string(kCredentialUserPrefix) + account; }

bool isLowerHex64(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(LocalKey, UuidAccountGetsAStoredKey) {
  MemoryCredentialStore store;
  LocalKey keys(store);
  Outcome key = keys.get(kUuid);
  ASSERT_TRUE(key.ok) << key.error;
  EXPECT_TRUE(isLowerHex64(key.value)) << key.value;
  EXPECT_EQ(store.secret("Nimbora+", "dados-locais-" + kUuid), key.value);
  EXPECT_EQ(store.size(), 1u);
}

// Accounts are 1 to 64 ASCII letters, digits or hyphens. Empty input, 65 characters, punctuation,
// accents, spaces, slashes and an embedded NUL all fail the same way.
TEST(LocalKey, InvalidAccountsAreRefusedWithoutTouchingTheStore) {
  const std::vector<std::string> invalid = {
      "", std::string(65, 'a'), "conta_1", "conta.1", "contá", "conta 1", "conta/1", std::string("a\0b", 3)};
  MemoryCredentialStore store;
  // A read would surface this text instead of "Conta inválida.".
  store.failReads("leitura não devia acontecer");
  LocalKey keys(store);
  for (const auto& account : invalid) {
    Outcome key = keys.get(account);
    EXPECT_FALSE(key.ok) << account;
    EXPECT_EQ(key.error, "Conta inválida.") << account;
  }
  EXPECT_EQ(store.writes(), 0u);
}

// Both ends of the length range are accepted, as is any mix of letters, digits and hyphens, a lone
// hyphen included.
TEST(LocalKey, AccountBoundaries) {
  MemoryCredentialStore store;
  LocalKey keys(store);
  EXPECT_TRUE(keys.get("a").ok);
  EXPECT_TRUE(keys.get(std::string(64, 'Z')).ok);
  EXPECT_TRUE(keys.get("-").ok);
  EXPECT_TRUE(keys.get("AZaz09-").ok);
}

TEST(LocalKey, SameAccountSameKeyOtherAccountOtherKey) {
  MemoryCredentialStore store;
  LocalKey keys(store);
  Outcome first = keys.get(kUuid);
  Outcome again = keys.get(kUuid);
  Outcome other = keys.get("outra-conta");
  ASSERT_TRUE(first.ok && again.ok && other.ok);
  EXPECT_EQ(first.value, again.value);
  EXPECT_NE(first.value, other.value);
  // One write per account: the second call for kUuid read back the stored key.
  EXPECT_EQ(store.writes(), 2u);
}

// Once the credential is removed, the next call makes and stores a new key, which later calls then
// return.
TEST(LocalKey, DeletedCredentialGivesANewKey) {
  MemoryCredentialStore store;
  LocalKey keys(store);
  Outcome before = keys.get(kUuid);
  ASSERT_TRUE(store.remove(kCredentialService, userOf(kUuid)));
  Outcome after = keys.get(kUuid);
  ASSERT_TRUE(before.ok && after.ok);
  EXPECT_NE(before.value, after.value);
  EXPECT_EQ(keys.get(kUuid).value, after.value);
}

// write returns an error text or nothing, so false here means success. The stored value is then
// returned without any hex check.
TEST(LocalKey, StoredSecretIsReturnedUnchecked) {
  MemoryCredentialStore store;
  ASSERT_FALSE(store.write(kCredentialService, userOf(kUuid), "NOT-HEX"));
  LocalKey keys(store);
  Outcome key = keys.get(kUuid);
  ASSERT_TRUE(key.ok);
  EXPECT_EQ(key.value, "NOT-HEX");
}

// The injected source fills byte i with i*8+0x0a. Bytes 0 to 3 give 0a 12 1a 22, and bytes 28 to
// 31 give ea f2 fa and 258, which wraps to 02 as an unsigned char. A 64-character key means 32
// bytes.
TEST(LocalKey, BytesBecomeLowerHexTwoPerByteInOrder) {
  MemoryCredentialStore store;
  LocalKey keys(store, [](std::span<unsigned char> out) -> std::optional<std::string> {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 8 + 0x0a);
    return std::nullopt;
  });
  Outcome key = keys.get(kUuid);
  ASSERT_TRUE(key.ok);
  EXPECT_EQ(key.value.substr(0, 8), "0a121a22");
  EXPECT_EQ(key.value.substr(56), "eaf2fa02");
  EXPECT_EQ(key.value.size(), 64u);
}

// Each failure's own text becomes the error, and nothing is stored.
TEST(LocalKey, FailuresRejectWithTheirOwnTextAndStoreNothing) {
  {
    MemoryCredentialStore store;
    store.failReads("cofre inacessível");
    Outcome key = LocalKey(store).get(kUuid);
    EXPECT_FALSE(key.ok);
    EXPECT_EQ(key.error, "cofre inacessível");
    EXPECT_EQ(store.writes(), 0u);
  }
  {
    MemoryCredentialStore store;
    LocalKey keys(store, [](std::span<unsigned char>) -> std::optional<std::string> { return "sem entropia"; });
    Outcome key = keys.get(kUuid);
    EXPECT_FALSE(key.ok);
    EXPECT_EQ(key.error, "sem entropia");
    EXPECT_EQ(store.size(), 0u);
  }
  {
    // A key that could not be stored is never handed out: the next call makes the one kept.
    MemoryCredentialStore store;
    store.failWrites("cofre só de leitura");
    LocalKey keys(store);
    Outcome failed = keys.get(kUuid);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "cofre só de leitura");
    EXPECT_TRUE(failed.value.empty());
    store.failWrites("");
    Outcome kept = keys.get(kUuid);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(store.secret(kCredentialService, userOf(kUuid)), kept.value);
  }
}

// Widens the gap between reading and writing, where two first calls could both see "missing".
class SlowStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view user) override {
    CredentialRead r = inner.read(service, user);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
  }
  std::optional<std::string> write(std::string_view service, std::string_view user, std::string_view secret) override {
    return inner.write(service, user, secret);
  }
  MemoryCredentialStore inner;
};

// Eight threads ask for the same new account at once over the slow store. get must keep its read
// and write together, so that all threads see one key and only one write happens.
TEST(LocalKey, ConcurrentFirstCallsCreateOneKey) {
  SlowStore store;
  LocalKey keys(store);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&keys, &r] { r = keys.get(kUuid).value; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(results.begin(), results.end()).size(), 1u);
  EXPECT_EQ(store.inner.writes(), 1u);
}

}  // namespace
}  // namespace nimbora::host
