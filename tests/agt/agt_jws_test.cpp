// Signing with a freshly generated RSA key: what the backend will send must verify with the
// public key, and nothing about the key may leak into what the user sees.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "client/agt/agt_jws.hpp"
#include "client/core/app_error.hpp"

namespace nimbora::agt {
namespace {

struct KeyPair {
  std::string privatePem;  // PKCS#8
  std::string rsaPem;      // PKCS#1 ("BEGIN RSA PRIVATE KEY")
  std::string publicPem;
};

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

KeyPair generate() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  KeyPair pair;
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  pair.privatePem = bioText(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey_traditional(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  pair.rsaPem = bioText(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(b, key);
  pair.publicPem = bioText(b);
  EVP_PKEY_free(key);
  return pair;
}

const KeyPair& keys() {
  static const KeyPair pair = generate();
  return pair;
}

AgtDocument sample() {
  AgtDocument d;
  d.documentNo = "FT FT2601S1N/12";
  d.documentDate = "2026-03-05";
  d.documentType = "FT";
  d.companyName = "Kianda Comércio, Lda.";
  d.documentTotals = {14, 100, 114, {}};
  return d;
}

TEST(AgtJws, SignsAndVerifiesWithThePublicKey) {
  const auto doc = sample();
  for (const auto* pem : {&keys().privatePem, &keys().rsaPem}) {
    const auto jws = signAgtDocument(doc, *pem);
    const auto payload = verifyJws(jws, keys().publicPem);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, toJsonText(doc));
    EXPECT_EQ(*fromBase64Url(jws.substr(0, jws.find('.'))), R"({"alg":"RS256","typ":"JWT"})");
    EXPECT_EQ(jws.find_first_of("+/="), std::string::npos) << "Base64url without padding";
  }
}

TEST(AgtJws, AnyChangedPayloadByteOrOtherKeyFails) {
  const auto jws = signAgtDocument(sample(), keys().privatePem);
  const auto dot1 = jws.find('.');
  const auto dot2 = jws.find('.', dot1 + 1);
  auto payload = *fromBase64Url(jws.substr(dot1 + 1, dot2 - dot1 - 1));
  payload[payload.find("114")] = '9';  // grossTotal 914
  const auto tampered = jws.substr(0, dot1 + 1) + base64Url(payload) + jws.substr(dot2);
  EXPECT_FALSE(verifyJws(tampered, keys().publicPem));

  const auto other = generate();
  EXPECT_FALSE(verifyJws(jws, other.publicPem));
  EXPECT_FALSE(verifyJws(jws + ".x", keys().publicPem));
  EXPECT_FALSE(verifyJws(jws, "not a key"));
  // alg none with an empty signature is refused whatever the payload.
  const auto none = base64Url(R"({"alg":"none"})") + "." + base64Url(toJsonText(sample())) + ".";
  EXPECT_FALSE(verifyJws(none, keys().publicPem));
}

TEST(AgtJws, RefusesWhatIsNotAPrivateKeyWithoutQuotingIt) {
  std::string garbage(100 * 1024, 'Q');
  const std::string bodyOnly = keys().privatePem.substr(28, 400);
  std::string broken = keys().privatePem;
  broken[100] = '*';
  const std::string bigBlock = "-----BEGIN PRIVATE KEY-----\n" + garbage + "\n-----END PRIVATE KEY-----\n";
  for (const auto& text : {std::string("olá"), bodyOnly, garbage, broken, bigBlock, keys().publicPem}) {
    try {
      signAgtDocument(sample(), text);
      ADD_FAILURE() << "accepted " << text.substr(0, 40);
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.what(), std::string(kInvalidKeyMessage));
      EXPECT_EQ(e.code(), "validation");
    }
  }
}

TEST(AgtJws, PastedKeyChecksAndFingerprint) {
  const auto& pem = keys().privatePem;
  EXPECT_TRUE(hasPrivateKeyBlock(pem));
  EXPECT_TRUE(hasPrivateKeyBlock(keys().rsaPem));
  EXPECT_FALSE(hasPrivateKeyBlock(keys().publicPem));
  EXPECT_TRUE(plausiblePrivateKey("  " + pem + "\n"));
  const std::string shortKey = "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----";
  EXPECT_FALSE(plausiblePrivateKey(shortKey));
  EXPECT_FALSE(plausiblePrivateKey("-----BEGIN PRIVATE KEY-----\n" + std::string(300, '#') + "\n-----END PRIVATE KEY-----"));

  // The fingerprint reads the body alone: line breaks and surrounding text do not change it.
  std::string rewrapped;
  for (char c : pem)
    if (c != '\n') rewrapped += c;
  EXPECT_EQ(keyFingerprint(pem), keyFingerprint("chave:\r\n" + rewrapped));
  EXPECT_NE(keyFingerprint(pem), keyFingerprint(keys().rsaPem));
  // SHA-256("abc") starts with ba7816bf.
  EXPECT_EQ(keyFingerprint("-----BEGIN PRIVATE KEY-----\na b\nc\n-----END PRIVATE KEY-----"), "BA7816BF");
}

}  // namespace
}  // namespace nimbora::agt
