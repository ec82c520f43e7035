#include "client/settings/ui/edit_copy.hpp"

#include <algorithm>
#include <cctype>

#include "client/companies/identity_rules.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::settings::ui {

using nlohmann::json;

const char* const kCopyFields[16] = {"legalName", "tradeName", "nif", "taxCode", "cashVat", "address", "city", "province",
                                     "phone", "email", "website", "logoUrl", "bankName", "accountNumber", "iban", "swift"};

namespace {

std::string str(const json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool exemptCode(std::string_view code) { return !code.empty() && code.front() == 'M'; }

// Base64 text decoded; nothing when malformed.
std::optional<std::string> base64Decode(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : in) {
    if (c == '=') {
      ++padding;
      continue;
    }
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
  if (padding > 2) return std::nullopt;
  return out;
}

constexpr size_t kMaxLogoDataUrl = 3 * 1024 * 1024;
constexpr unsigned kMaxLogoWidth = 480;
constexpr unsigned kMaxLogoHeight = 4000;

}  // namespace

bool isDataUrl(std::string_view logoUrl) { return logoUrl.rfind("data:", 0) == 0; }

bool acceptableLogo(std::string_view url) {
  if (url.empty()) return true;
  if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) {
    return url.size() <= 2000 && url.find_first_of(" \"'<>\\") == std::string_view::npos;
  }
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (url.rfind(kPrefix, 0) != 0 || url.size() > kMaxLogoDataUrl) return false;
  auto bytes = base64Decode(url.substr(kPrefix.size()));
  // A PNG: the signature, then the IHDR chunk with width and height (big-endian).
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!bytes || bytes->size() < 33 || !std::equal(kSignature, kSignature + 8, bytes->begin(), [](unsigned char a, char b) {
        return a == static_cast<unsigned char>(b);
      })) {
    return false;
  }
  if (bytes->compare(12, 4, "IHDR") != 0) return false;
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 3]));
  };
  const unsigned width = be32(16), height = be32(20);
  return width > 0 && width <= kMaxLogoWidth && height > 0 && height <= kMaxLogoHeight;
}

bool validIban(std::string_view iban) {
  std::string compact;
  for (char c : iban) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (compact.empty()) return true;
  if (compact.size() != 25 || compact.compare(0, 2, "AO") != 0) return false;
  return std::all_of(compact.begin() + 2, compact.end(), [](char c) { return c >= '0' && c <= '9'; });
}

json copyFromRecord(const json& t) {
  const json bank = t.is_object() && t.contains("bank") && t["bank"].is_object() ? t["bank"] : json::object();
  return {{"legalName", str(t, "legalName")},
          {"tradeName", str(t, "tradeName")},
          {"nif", str(t, "nif")},
          {"taxCode", str(t, "taxCode").empty() ? std::string("IVA14") : str(t, "taxCode")},
          {"cashVat", t.is_object() && t.value("cashVat", false)},
          {"address", str(t, "address")},
          {"city", str(t, "city")},
          {"province", str(t, "province")},
          {"phone", str(t, "phone")},
          {"email", str(t, "email")},
          {"website", str(t, "website")},
          {"logoUrl", str(t, "logoUrl")},
          {"bankName", str(bank, "bankName")},
          {"accountNumber", str(bank, "accountNumber")},
          {"iban", str(bank, "iban")},
          {"swift", str(bank, "swift")}};
}

json applyForm(json copy, const web::Request& req, const std::string& section) {
  auto take = [&](const char* name) {
    if (req.hasForm(name)) copy[name] = req.formValue(name);
  };
  if (section == "empresa") {
    for (const char* f : {"legalName", "tradeName", "nif", "address", "city", "province", "phone", "email", "website"}) take(f);
    if (req.hasForm("taxCode") && documents::findTaxChoice(req.formValue("taxCode"))) copy["taxCode"] = req.formValue("taxCode");
    copy["cashVat"] = req.hasForm("cashVat");
  } else if (section == "logotipo") {
    take("logoUrl");
  } else if (section == "banco") {
    for (const char* f : {"bankName", "accountNumber", "iban", "swift"}) take(f);
  }
  if (exemptCode(copy["taxCode"].get<std::string>())) copy["cashVat"] = false;
  return copy;
}

std::map<std::string, std::string> validateCopy(const json& c) {
  std::map<std::string, std::string> e;
  const std::string legal = core::jsTrim(str(c, "legalName"));
  if (characters(legal) < 2) e["legalName"] = "Indique o nome da empresa.";
  const std::string nif = core::jsTrim(str(c, "nif"));
  if (nif.empty()) e["nif"] = "O NIF da empresa é obrigatório.";
  else if (!companies::validNif(nif)) e["nif"] = "NIF inválido. Use 10 dígitos.";
  if (characters(core::jsTrim(str(c, "tradeName"))) < 2) e["tradeName"] = "Indique o nome comercial.";
  if (!documents::findTaxChoice(str(c, "taxCode"))) e["taxCode"] = "Escolha o regime de IVA.";
  if (characters(core::jsTrim(str(c, "address"))) < 2) e["address"] = "Indique a morada.";
  if (core::jsTrim(str(c, "city")).empty()) e["city"] = "Indique a cidade.";
  if (core::jsTrim(str(c, "province")).empty()) e["province"] = "Indique a província.";
  if (!companies::validEmail(str(c, "email"))) e["email"] = "Email inválido.";
  if (!acceptableLogo(core::jsTrim(str(c, "logoUrl")))) e["logoUrl"] = "Use o endereço público de uma imagem (https://…).";
  if (!validIban(str(c, "iban"))) e["iban"] = "IBAN inválido. Use AO06 seguido de 21 dígitos.";
  return e;
}

json patchFromCopy(const json& c) {
  const std::string taxCode = str(c, "taxCode");
  json patch = {{"legalName", core::jsTrim(str(c, "legalName"))},
                {"tradeName", core::jsTrim(str(c, "tradeName"))},
                {"nif", companies::normalizeNif(str(c, "nif"))},
                {"address", core::jsTrim(str(c, "address"))},
                {"city", core::jsTrim(str(c, "city"))},
                {"province", core::jsTrim(str(c, "province"))},
                {"phone", core::jsTrim(str(c, "phone"))},
                {"email", core::jsTrim(str(c, "email"))},
                {"taxCode", taxCode},
                {"cashVat", c.value("cashVat", false) && !exemptCode(taxCode)},
                {"regime", std::string(documents::regimeCode(documents::regimeOf(taxCode)))}};
  const std::string website = core::jsTrim(str(c, "website"));
  patch["website"] = website.empty() ? json(nullptr) : json(website);
  const std::string logo = core::jsTrim(str(c, "logoUrl"));
  patch["logoUrl"] = logo.empty() ? json(nullptr) : json(logo);
  json bank = {{"bankName", core::jsTrim(str(c, "bankName"))},
               {"iban", core::jsTrim(str(c, "iban"))},
               {"swift", core::jsTrim(str(c, "swift"))}};
  const std::string account = core::jsTrim(str(c, "accountNumber"));
  if (!account.empty()) bank["accountNumber"] = account;
  patch["bank"] = bank;
  return patch;
}

json previewTenant(const json& tenant, const json& copy) {
  json out = tenant;
  const json patch = patchFromCopy(copy);
  for (const auto& [k, v] : patch.items()) {
    if (k == "bank") continue;
    if (v.is_null()) out.erase(k);
    else out[k] = v;
  }
  json bank = out.contains("bank") && out["bank"].is_object() ? out["bank"] : json::object();
  for (const auto& [k, v] : patch["bank"].items()) bank[k] = v;
  if (!patch["bank"].contains("accountNumber")) bank.erase("accountNumber");
  out["bank"] = bank;
  return out;
}

namespace {

std::string draftOwner(const core::Context& ctx, const json& tenant) {
  return (ctx.session() ? ctx.session()->user.id : std::string()) + "|" + str(tenant, "id");
}

}  // namespace

Draft loadDraft(const core::Context& ctx, const json& tenant) {
  const json base = copyFromRecord(tenant);
  Draft d{base, false, false};
  auto stored = ctx.profile().getJson(kDraftKey);
  if (!stored || !stored->is_object()) return d;
  if (str(*stored, "owner") != draftOwner(ctx, tenant) || !stored->contains("base") || (*stored)["base"] != base) return d;
  if (!stored->contains("copy") || !(*stored)["copy"].is_object()) return d;
  // Only the known fields, each of the right type.
  for (const char* f : kCopyFields) {
    const auto& v = (*stored)["copy"].contains(f) ? (*stored)["copy"][f] : json();
    if (std::string_view(f) == "cashVat") {
      if (v.is_boolean()) d.copy[f] = v;
    } else if (v.is_string()) {
      d.copy[f] = v;
    }
  }
  d.showErrors = stored->value("showErrors", false);
  d.dirty = d.copy != base;
  return d;
}

void saveDraft(core::Context& ctx, const json& tenant, const Draft& draft) {
  const json base = copyFromRecord(tenant);
  if (draft.copy == base && !draft.showErrors) {
    ctx.profile().remove(kDraftKey);
    return;
  }
  ctx.profile().setJson(kDraftKey, {{"owner", draftOwner(ctx, tenant)},
                                    {"base", base},
                                    {"copy", draft.copy},
                                    {"showErrors", draft.showErrors}});
}

void dropDraft(core::Context& ctx) { ctx.profile().remove(kDraftKey); }

}  // namespace nimbora::settings::ui
