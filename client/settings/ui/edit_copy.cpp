/*
 * Keeps the company edit copy, a JSON object with one entry per field. copyFromRecord builds it
 * from the stored company, applyForm updates it section by section from posted forms, validateCopy
 * checks it, and changesFromCopy turns it into a CompanyChanges that previewTenant applies without
 * storing anything. Unsaved copies live in the profile under kDraftKey. saveDraft stores the copy
 * with its owner and with the record copy it started from. loadDraft takes it back only while both
 * still match, so a draft made by another user, for another company or before the record changed
 * gives way to a fresh copy.
 */
#include "client/settings/ui/edit_copy.hpp"

#include <algorithm>
#include <cctype>

#include "client/companies/identity_rules.hpp"
#include "client/core/json_fields.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::settings::ui {

using nlohmann::json;

// loadDraft walks this list, so a stored field that is not named here is never read back into a
// copy.
const char* const kCopyFields[16] = {"legalName", "tradeName", "nif", "taxCode", "cashVat", "address", "city", "province",
                                     "phone", "email", "website", "logoUrl", "bankName", "accountNumber", "iban", "swift"};

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). A two-byte accented letter
// counts once, so a name of "É" plus one letter passes the two-character minimum.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Any tax code starting with 'M' counts as an exemption. An empty code does not.
bool exemptCode(std::string_view code) { return !code.empty() && code.front() == 'M'; }

// Base64 text decoded; nothing when malformed.
std::optional<std::string> base64Decode(std::string_view in) {
  // Maps the standard Base64 alphabet to 0–63. Anything else gives -1, which rejects the whole
  // input.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Each character adds 6 bits and a byte is emitted whenever 8 are pending. Four characters give
  // 24 bits and three bytes; two characters give 12 bits and one byte, and the 4 leftover bits are
  // dropped. Only the low `bits` bits of `buffer` are ever read, so high bits lost on shifting do
  // not matter.
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : in) {
    if (c == '=') {
      ++padding;
      continue;
    }
    // A data character after any '=' makes the input malformed. '=' is accepted only as trailing
    // padding.
    if (padding) return std::nullopt;
    const int v = value(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  // At most two padding characters are allowed, but their count is not checked against the length.
  if (padding > 2) return std::nullopt;
  return out;
}

// This limit is on the length of the whole data URL text, checked before decoding.
constexpr size_t kMaxLogoDataUrl = 3 * 1024 * 1024;
constexpr unsigned kMaxLogoWidth = 480;
constexpr unsigned kMaxLogoHeight = 4000;

}  // namespace

bool isDataUrl(std::string_view logoUrl) { return logoUrl.rfind("data:", 0) == 0; }

// An empty logo is accepted and means no logo. Remote addresses are checked only by shape; data
// URLs are decoded and their PNG header is read.
bool acceptableLogo(std::string_view url) {
  if (url.empty()) return true;
  if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) {
    // Rejects spaces, quotes, angle brackets and backslashes, so the address cannot break out of
    // the attribute it is written into.
    return url.size() <= 2000 && url.find_first_of(" \"'<>\\") == std::string_view::npos;
  }
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  // Only base64 PNG data URLs are accepted; any other scheme or image type fails here.
  if (url.rfind(kPrefix, 0) != 0 || url.size() > kMaxLogoDataUrl) return false;
  auto bytes = base64Decode(url.substr(kPrefix.size()));
  // A PNG: the signature, then the IHDR chunk with width and height (big-endian).
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes is the smallest PNG that holds a full IHDR chunk: an 8-byte signature, a 4-byte
  // length, a 4-byte type, 13 data bytes and a 4-byte CRC. This keeps the reads at offsets 12–23
  // in range.
  if (!bytes || bytes->size() < 33 || !std::equal(kSignature, kSignature + 8, bytes->begin(), [](unsigned char a, char b) {
        return a == static_cast<unsigned char>(b);
      })) {
    return false;
  }
  // The first chunk's type sits at offset 12, after the signature and its 4-byte length.
  if (bytes->compare(12, 4, "IHDR") != 0) return false;
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 3]));
  };
  // Width and height are the first two fields of the IHDR data, at offsets 16 and 20.
  const unsigned width = be32(16), height = be32(20);
  return width > 0 && width <= kMaxLogoWidth && height > 0 && height <= kMaxLogoHeight;
}

// Whitespace is removed and letters are uppercased first, so "ao06 0000 …" is checked as
// "AO060000…".
bool validIban(std::string_view iban) {
  std::string compact;
  for (char c : iban) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // An empty IBAN is allowed because the bank data is optional.
  if (compact.empty()) return true;
  // Requires exactly 25 characters: "AO" followed by 23 digits, with the check digits counted
  // among them. Only the shape is tested.
  if (compact.size() != 25 || compact.compare(0, 2, "AO") != 0) return false;
  return std::all_of(compact.begin() + 2, compact.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every text field becomes a string, with empty optionals as "". A company with no tax code shows
// "IVA14". The result doubles as the draft's base, so any change to these values invalidates a
// stored draft.
json copyFromRecord(const companies::Company& t) {
  const auto& id = t.identity;
  return {{"legalName", id.legalName},
          {"tradeName", id.tradeName},
          {"nif", id.nif},
          {"taxCode", t.tax.taxCode.empty() ? std::string("IVA14") : t.tax.taxCode},
          {"cashVat", t.tax.cashVat},
          {"address", id.address},
          {"city", id.city},
          {"province", id.province},
          {"phone", id.phone},
          {"email", id.email},
          {"website", id.website.value_or("")},
          {"logoUrl", t.logoUrl.value_or("")},
          {"bankName", t.bank.bankName},
          {"accountNumber", t.bank.accountNumber.value_or("")},
          {"iban", t.bank.iban},
          {"swift", t.bank.swift}};
}

// Only fields that are present in the post are overwritten. The rest keep the copy's value, so
// each section leaves the other sections' edits alone. `copy` must already hold a string
// "taxCode".
json applyForm(json copy, const web::Request& req, const std::string& section) {
  auto take = [&](const char* name) {
    if (req.hasForm(name)) copy[name] = req.formValue(name);
  };
  if (section == "empresa") {
    for (const char* f : {"legalName", "tradeName", "nif", "address", "city", "province", "phone", "email", "website"}) take(f);
    // A posted tax code that is not among the engine's choices is ignored, and the previous one is
    // kept.
    if (req.hasForm("taxCode") && documents::findTaxChoice(req.formValue("taxCode"))) copy["taxCode"] = req.formValue("taxCode");
    // An unchecked checkbox is not posted, so its absence means false. This is set only for the
    // empresa section, whose form carries the box.
    copy["cashVat"] = req.hasForm("cashVat");
  } else if (section == "logotipo") {
    take("logoUrl");
  } else if (section == "banco") {
    for (const char* f : {"bankName", "accountNumber", "iban", "swift"}) take(f);
  }
  // Runs after every section, so a copy whose tax code is exempt never keeps cash VAT on.
  if (exemptCode(copy["taxCode"].get<std::string>())) copy["cashVat"] = false;
  return copy;
}

// Returns one message per failing field, keyed by field name. An empty map means the copy is
// valid. Phone, website, bank name, account number and SWIFT are not checked.
std::map<std::string, std::string> validateCopy(const json& c) {
  std::map<std::string, std::string> e;
  const std::string legal = core::jsTrim(core::jsonText(c, "legalName"));
  if (characters(legal) < 2) e["legalName"] = "Indique o nome da empresa.";
  const std::string nif = core::jsTrim(core::jsonText(c, "nif"));
  if (nif.empty()) e["nif"] = "O NIF da empresa é obrigatório.";
  else if (!companies::validNif(nif)) e["nif"] = "NIF inválido. Use 10 dígitos.";
  if (characters(core::jsTrim(core::jsonText(c, "tradeName"))) < 2) e["tradeName"] = "Indique o nome comercial.";
  if (!documents::findTaxChoice(core::jsonText(c, "taxCode"))) e["taxCode"] = "Escolha o regime de IVA.";
  if (characters(core::jsTrim(core::jsonText(c, "address"))) < 2) e["address"] = "Indique a morada.";
  if (core::jsTrim(core::jsonText(c, "city")).empty()) e["city"] = "Indique a cidade.";
  if (core::jsTrim(core::jsonText(c, "province")).empty()) e["province"] = "Indique a província.";
  if (!companies::validEmail(core::jsonText(c, "email"))) e["email"] = "Email inválido.";
  if (!acceptableLogo(core::jsTrim(core::jsonText(c, "logoUrl")))) e["logoUrl"] = "Use o endereço público de uma imagem (https://…).";
  if (!validIban(core::jsonText(c, "iban"))) e["iban"] = "IBAN inválido. Use AO06 seguido de 21 dígitos.";
  return e;
}

// Produces the full set of changes every time, not only the fields that differ from the record.
companies::CompanyChanges changesFromCopy(const json& c) {
  // An emptied text clears an optional field.
  auto optionalOf = [&](const char* key) -> std::optional<std::string> {
    std::string v = core::jsTrim(core::jsonText(c, key));
    if (v.empty()) return std::nullopt;
    return v;
  };
  // Used as stored, without trimming, both for the tax code and to derive the regime.
  const std::string taxCode = core::jsonText(c, "taxCode");
  companies::CompanyChanges changes;
  changes.identity = companies::Identity{.tradeName = core::jsTrim(core::jsonText(c, "tradeName")),
                                         .legalName = core::jsTrim(core::jsonText(c, "legalName")),
                                         .nif = companies::normalizeNif(core::jsonText(c, "nif")),
                                         .address = core::jsTrim(core::jsonText(c, "address")),
                                         .city = core::jsTrim(core::jsonText(c, "city")),
                                         .province = core::jsTrim(core::jsonText(c, "province")),
                                         .phone = core::jsTrim(core::jsonText(c, "phone")),
                                         .email = core::jsTrim(core::jsonText(c, "email")),
                                         .website = optionalOf("website")};
  changes.logoUrl = optionalOf("logoUrl");
  changes.taxCode = taxCode;
  // Repeats the exemption rule of applyForm, so a copy built without applyForm still cannot enable
  // cash VAT on an M code.
  changes.cashVat = core::jsonFlag(c, "cashVat") && !exemptCode(taxCode);
  // The regime is derived from the tax code and never taken from the copy.
  changes.regime = std::string(documents::regimeCode(documents::regimeOf(taxCode)));
  changes.bank = companies::Bank{.bankName = core::jsTrim(core::jsonText(c, "bankName")),
                                 .accountNumber = optionalOf("accountNumber"),
                                 .iban = core::jsTrim(core::jsonText(c, "iban")),
                                 .swift = core::jsTrim(core::jsonText(c, "swift"))};
  return changes;
}

// Applies the changes to a copy of the company in memory only. Nothing is saved.
companies::Company previewTenant(const companies::Company& tenant, const json& copy) {
  return companies::applyChanges(tenant, changesFromCopy(copy));
}

namespace {

// Pairs the session user's id, or an empty string without a session, with the company id. For
// example, user "u1" and company "c9" give "u1|c9".
std::string draftOwner(const core::Context& ctx, const companies::Company& tenant) {
  return (ctx.session() ? ctx.session()->user.id : std::string()) + "|" + tenant.id;
}

}  // namespace

// Any mismatch returns the record's copy with both flags false. The stored draft is left in place
// until saveDraft or dropDraft replaces it.
Draft loadDraft(const core::Context& ctx, const companies::Company& tenant) {
  const json base = copyFromRecord(tenant);
  Draft d{base, false, false};
  auto stored = ctx.profile().getJson(kDraftKey);
  // A draft only applies if its owner matches and its base equals the record's copy now. A save
  // elsewhere therefore discards older unsaved edits instead of reapplying them.
  if (!stored || !stored->is_object()) return d;
  if (core::jsonText(*stored, "owner") != draftOwner(ctx, tenant) || !stored->contains("base") || (*stored)["base"] != base) return d;
  if (!stored->contains("copy") || !(*stored)["copy"].is_object()) return d;
  // Only the known fields, each of the right type.
  for (const char* f : kCopyFields) {
    // A missing field becomes a null json, which fails both type tests, so the base value is kept.
    const auto& v = (*stored)["copy"].contains(f) ? (*stored)["copy"][f] : json();
    if (std::string_view(f) == "cashVat") {
      if (v.is_boolean()) d.copy[f] = v;
    } else if (v.is_string()) {
      d.copy[f] = v;
    }
  }
  // "showErrors" is stored so that validation messages stay visible after moving to another
  // section.
  d.showErrors = stored->value("showErrors", false);
  // dirty is recomputed, not stored: a draft whose edits were all undone reads as clean.
  d.dirty = d.copy != base;
  return d;
}

void saveDraft(core::Context& ctx, const companies::Company& tenant, const Draft& draft) {
  const json base = copyFromRecord(tenant);
  // A draft equal to the record with no errors showing is removed rather than stored, so returning
  // to the original values clears the unsaved state.
  if (draft.copy == base && !draft.showErrors) {
    ctx.profile().remove(kDraftKey);
    return;
  }
  // The base goes in with the copy so that loadDraft can tell when the record has since changed.
  ctx.profile().setJson(kDraftKey, {{"owner", draftOwner(ctx, tenant)},
                                    {"base", base},
                                    {"copy", draft.copy},
                                    {"showErrors", draft.showErrors}});
}

// Removes the draft whatever its owner, for use after saving or discarding.
void dropDraft(core::Context& ctx) { ctx.profile().remove(kDraftKey); }

}  // namespace nimbora::settings::ui
