#pragma once
// The company edit copy shared by the sections Empresa, Logotipo and Banco: every field as text
// (cashVat a flag), rebuilt from the stored record whenever that changes. Unsaved changes are
// kept in the profile (a per-session draft) so that moving between the three sections keeps
// them, and the header's "Guardar" saves all three together.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/web/http.hpp"

namespace nimbora::settings::ui {

inline constexpr const char* kDraftKey = "nimbora.draft.settings";

// The copy's fields, in the order the screen lists them.
extern const char* const kCopyFields[16];

nlohmann::json copyFromRecord(const companies::Company& tenant);
// The fields of `section` ("empresa", "logotipo", "banco") as posted, over `copy`. Choosing an
// exemption (M) code switches cash VAT off.
nlohmann::json applyForm(nlohmann::json copy, const web::Request& req, const std::string& section);
// The first message of each failing field.
std::map<std::string, std::string> validateCopy(const nlohmann::json& copy);
// The change for the tenant service: identity and contacts, logo, VAT regime and bank, with
// trimmed texts, the NIF normalised, regime from the tax code, cash VAT only outside M codes,
// website and logo cleared when empty, the account number only when given.
companies::CompanyChanges changesFromCopy(const nlohmann::json& copy);
// The stored record with the copy's changes applied: what the preview and the completeness
// badge read.
companies::Company previewTenant(const companies::Company& tenant, const nlohmann::json& copy);

// Field rules used by the copy and shown by the screen.
bool validIban(std::string_view iban);
// An http(s) address or an embedded PNG data URL no wider than 480 pixels.
bool acceptableLogo(std::string_view logoUrl);
bool isDataUrl(std::string_view logoUrl);

struct Draft {
  nlohmann::json copy;
  bool showErrors = false;
  bool dirty = false;
};
// The draft for the current user and company when it was made from the record as stored now;
// otherwise a clean copy of the record.
Draft loadDraft(const core::Context& ctx, const companies::Company& tenant);
void saveDraft(core::Context& ctx, const companies::Company& tenant, const Draft& draft);
void dropDraft(core::Context& ctx);

}  // namespace nimbora::settings::ui
