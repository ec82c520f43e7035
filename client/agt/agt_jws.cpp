#include "client/agt/agt_jws.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "client/core/app_error.hpp"

namespace nimbora::agt {

namespace {

// Larger than any RSA key AGT hands out (a 4096-bit PKCS#8 key is about 3.3 KB); longer pastes
// are refused before any parsing.
constexpr std::size_t kMaxKeyText = 16 * 1024;

constexpr std::array<std::string_view, 2> kBegin{"-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----"};
constexpr std::array<std::string_view, 2> kEnd{"-----END PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----"};

struct Block {
  std::size_t bodyStart = 0;
  std::size_t bodyEnd = 0;
};

std::optional<Block> findBlock(std::string_view text) {
  for (std::size_t i = 0; i < kBegin.size(); ++i) {
    const auto begin = text.find(kBegin[i]);
    if (begin == std::string_view::npos) continue;
    const auto start = begin + kBegin[i].size();
    const auto end = text.find(kEnd[i], start);
    if (end == std::string_view::npos) continue;
    return Block{start, end};
  }
  return std::nullopt;
}

bool isBase64Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
}

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// An encrypted key would otherwise make OpenSSL ask for a passphrase on the terminal.
int noPassphrase(char*, int, int, void*) { return 0; }

Bio memoryBio(std::string_view text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

Pkey readPrivateKey(std::string_view pem) {
  if (pem.size() > kMaxKeyText || !findBlock(pem)) return nullptr;
  auto bio = memoryBio(pem);
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
  // OpenSSL's queued errors may quote what it read; none of it is ever shown.
  ERR_clear_error();
  if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

Pkey readPublicKey(std::string_view pem) {
  if (pem.size() > kMaxKeyText) return nullptr;
  auto bio = memoryBio(pem);
  Pkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
  ERR_clear_error();
  if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

constexpr std::string_view kHeader = R"({"alg":"RS256","typ":"JWT"})";

}  // namespace

bool hasPrivateKeyBlock(std::string_view text) { return findBlock(text).has_value(); }

std::string privateKeyBody(std::string_view text) {
  const auto block = findBlock(text);
  if (!block) return {};
  std::string body;
  for (std::size_t i = block->bodyStart; i < block->bodyEnd; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) body += text[i];
  return body;
}

bool plausiblePrivateKey(std::string_view text) {
  const auto body = privateKeyBody(text);
  if (body.size() < 200) return false;
  for (char c : body)
    if (!isBase64Char(c)) return false;
  return true;
}

std::string keyFingerprint(std::string_view pem) {
  const auto body = privateKeyBody(pem);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(body.data(), body.size(), digest.data(), &size, EVP_sha256(), nullptr);
  char out[9];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X", digest[0], digest[1], digest[2], digest[3]);
  return out;
}

std::string base64Url(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> fromBase64Url(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string in(text);
  for (char& c : in) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::nullopt;
  }
  const std::size_t padding = (4 - in.size() % 4) % 4;
  in.append(padding, '=');
  std::string out(3 * in.size() / 4 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n) - padding);  // DecodeBlock counts the padding as zero bytes
  return out;
}

std::string signJws(std::string_view payload, std::string_view privateKeyPem) {
  const auto key = readPrivateKey(privateKeyPem);
  if (!key) throw core::AppError(std::string(kInvalidKeyMessage), core::codes::validation);
  const std::string input = base64Url(kHeader) + "." + base64Url(payload);
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t size = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    ERR_clear_error();
    throw core::AppError("Não foi possível assinar o documento.", "agt");
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    ERR_clear_error();
    throw core::AppError("Não foi possível assinar o documento.", "agt");
  }
  signature.resize(size);
  return input + "." + base64Url(signature);
}

std::string signAgtDocument(const AgtDocument& doc, std::string_view privateKeyPem) {
  return signJws(toJsonText(doc), privateKeyPem);
}

std::optional<std::string> verifyJws(std::string_view jws, std::string_view publicKeyPem) {
  const auto dot1 = jws.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : jws.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || jws.find('.', dot2 + 1) != std::string_view::npos) return std::nullopt;
  const auto header = fromBase64Url(jws.substr(0, dot1));
  const auto payload = fromBase64Url(jws.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto signature = fromBase64Url(jws.substr(dot2 + 1));
  if (!header || !payload || !signature) return std::nullopt;
  // Only RS256: a token that names another algorithm (or none) is not ours to accept.
  const auto fields = nlohmann::json::parse(*header, nullptr, false);
  if (!fields.is_object() || fields.value("alg", "") != "RS256") return std::nullopt;
  const auto key = readPublicKey(publicKeyPem);
  if (!key) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  const std::string_view input = jws.substr(0, dot2);
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                                   signature->size(), reinterpret_cast<const unsigned char*>(input.data()),
                                   input.size()) == 1;
  ERR_clear_error();
  if (!ok) return std::nullopt;
  return *payload;
}

}  // namespace nimbora::agt
