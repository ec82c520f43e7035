#pragma once
// The company's private key as AGT's e-invoicing expects it: a PEM private key that signs each
// document as a compact JWS with RS256 (what the backend does before sending), the check a
// pasted key gets, and the short fingerprint the user sees instead of the key. The key text is
// never copied into an error, a log or a page.
#include <optional>
#include <string>
#include <string_view>

#include "client/agt/agt_document.hpp"

namespace nimbora::agt {

inline constexpr std::string_view kInvalidKeyMessage =
    "Chave inválida. Cole a chave privada completa, incluindo as linhas BEGIN PRIVATE KEY e END PRIVATE KEY.";

// The text holds a PEM private-key block (PKCS#8 or RSA PKCS#1 markers).
bool hasPrivateKeyBlock(std::string_view text);
// The base64 body of the block without white space; empty when there is no block.
std::string privateKeyBody(std::string_view text);
// What the demonstration accepts without a backend: a block whose body has at least 200
// characters, all of the Base64 alphabet.
bool plausiblePrivateKey(std::string_view text);
// The first 4 bytes of the SHA-256 of the key body, as 8 upper-case hexadecimal digits.
std::string keyFingerprint(std::string_view pem);

// header.payload.signature, each Base64url without padding; the payload is toJsonText(doc).
// A text that is not an RSA private key in PEM throws AppError (validation, kInvalidKeyMessage).
std::string signAgtDocument(const AgtDocument& doc, std::string_view privateKeyPem);
std::string signJws(std::string_view payload, std::string_view privateKeyPem);
// The payload when the signature is RS256 and verifies with the public key (PEM); none for
// anything else, a malformed token or key included.
std::optional<std::string> verifyJws(std::string_view jws, std::string_view publicKeyPem);

std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);

}  // namespace nimbora::agt
