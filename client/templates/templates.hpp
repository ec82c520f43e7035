#pragma once
// Print templates: named sets of print settings kept in the company record, one of them in use.
// Using or saving the template in use copies its settings into the company's `print`, which every
// printed page, PDF and public page reads. The rules here are pure; TemplateService applies them
// to the company record through the tenant service (templates have no table of their own).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/context.hpp"
#include "client/output/paper.hpp"

namespace nimbora::templates {

using companies::Company;
using companies::PaperLayout;
using companies::PrintSettings;
using companies::PrintTemplate;

inline constexpr std::string_view kSystemTemplateName = "Padrão Nimbora+";
inline constexpr std::size_t kMaxNameLength = 80;       // characters
inline constexpr std::size_t kMaxFooterLength = 200;
inline constexpr std::size_t kMaxLegalNotesLength = 1000;

// ---- Layouts ----

struct LayoutEntry {
  PaperLayout layout;
  std::string_view label;
  std::string_view description;
};
// The gallery, in its order.
extern const std::array<LayoutEntry, 8> layoutCatalogue;
const LayoutEntry& layoutEntry(PaperLayout layout);
inline std::string_view layoutLabel(PaperLayout layout) { return layoutEntry(layout).label; }

// The settings in another layout: the accent dropped, and for `blank` the seven default blocks.
PrintSettings applyLayout(PaperLayout layout, PrintSettings settings);

// The FT every template preview shows, drawn for `company` (its VAT regime) on `today`.
output::PaperData templatePreviewDocument(const Company& company, const std::string& today);

// ---- Names ----

// Another template has this name once both are trimmed, ignoring case.
bool isNameTaken(const std::vector<PrintTemplate>& templates, std::string_view name, std::string_view exceptId = {});
// The message refusing a name, if any: too short, too long or taken.
std::optional<std::string> nameError(const std::vector<PrintTemplate>& templates, std::string_view name,
                                     std::string_view exceptId = {});
// "{name} (cópia)", then " 2", " 3" … until no template has it.
std::string copyName(const std::vector<PrintTemplate>& templates, std::string_view name);

// ---- Accent colour ----

enum class ContrastLevel { aa, largeOnly, fail };
struct AccentCheck {
  std::string hex;  // "#rrggbb"
  double ratio = 0;  // the colour against its on-brand text colour
  ContrastLevel level = ContrastLevel::fail;
  bool accepted() const { return level == ContrastLevel::aa; }
};
// None when the text is not a six-digit colour.
std::optional<AccentCheck> checkAccent(std::string_view colour);
inline constexpr std::string_view kAccentRefused = "A cor não cumpre o contraste AA e não pode ser guardada.";

// The company's templates, with the built-in one made from its `print` when an old record has
// none.
std::vector<PrintTemplate> templatesOf(const Company& company);
const PrintTemplate* findTemplate(const std::vector<PrintTemplate>& templates, std::string_view id);

// ---- Service ----

struct SaveRequest {
  std::optional<std::string> id;  // none: a new template
  std::string name;
  PrintSettings settings;
  bool use = false;
};

// Every action reads the current company and writes it back whole through the tenant service,
// so it needs settings.manage there; a refusal changes nothing.
class TemplateService {
 public:
  explicit TemplateService(const companies::TenantService& tenants) : tenants_(tenants) {}

  // The template in use becomes `id`; the company's `print` takes its settings.
  PrintTemplate activate(core::Context& ctx, const std::string& id) const;
  // A copy with a new id and a free "(cópia)" name; returns it.
  PrintTemplate duplicate(core::Context& ctx, const std::string& id) const;
  // Neither the built-in template nor the one in use.
  void remove(core::Context& ctx, const std::string& id) const;
  // Replaces or appends the template; in use when asked or when it already was. Returns it.
  PrintTemplate save(core::Context& ctx, const SaveRequest& request) const;

 private:
  Company current(core::Context& ctx) const;
  const companies::TenantService& tenants_;
};

}  // namespace nimbora::templates
