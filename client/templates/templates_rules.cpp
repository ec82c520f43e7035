/*
 * Holds the pure template rules: the layout gallery, the sample invoice every preview draws, the
 * name checks, the accent contrast check and the list helpers. None of it reads or writes storage;
 * the service and the designer pass in copies of the company's templates and settings. Names are
 * compared trimmed and upper-cased throughout, so the duplicate check, the name error and copy
 * names agree.
 */
#include <algorithm>
#include <chrono>

#include "client/core/brand_colors.hpp"
#include "client/core/clock.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/templates/templates.hpp"

namespace nimbora::templates {

// The array order is the gallery order; index 2, classic, doubles as the fallback in layoutEntry.
const std::array<LayoutEntry, 8> layoutCatalogue = {{
    {PaperLayout::blank, "Em branco", "Página vazia: componha a fatura bloco a bloco, com total liberdade."},
    {PaperLayout::sidebar, "Barra lateral", "Empresa e cliente numa barra lateral escura."},
    {PaperLayout::classic, "Clássico", "O layout de sempre: sóbrio, legível e completo."},
    {PaperLayout::modern, "Moderno", "Faixa de cor da marca, cliente em destaque e tabela com cabeçalho colorido."},
    {PaperLayout::executive, "Executivo", "Minimalista, com linhas finas e muito espaço."},
    {PaperLayout::corporate, "Corporativo", "Cabeçalho em faixa de cor com a empresa e o título."},
    {PaperLayout::compact, "Compacto", "Letra menor, para documentos longos."},
    {PaperLayout::receipt80, "Talão 80 mm", "Impressora térmica de balcão."},
}};

const LayoutEntry& layoutEntry(PaperLayout layout) {
  for (const auto& e : layoutCatalogue)
    if (e.layout == layout) return e;
  return layoutCatalogue[2];
}

// Works on its by-value copy. The accent is always dropped, and blocks are reset only for blank,
// so other layouts keep whatever blocks the settings carried.
PrintSettings applyLayout(PaperLayout layout, PrintSettings settings) {
  settings.layout = layout;
  settings.accent.reset();
  if (layout == PaperLayout::blank) settings.blocks = companies::defaultPrintBlocks();
  return settings;
}

namespace {

// A date that does not parse comes back unchanged, so the preview's due date then equals its issue
// date; otherwise 30 days add 720 hours.
std::string plusDays(const std::string& isoDate, int days) {
  const auto start = core::parseIsoTimestamp(isoDate);
  if (!start) return isoDate;
  return core::utcDate(*start + std::chrono::hours(24 * days));
}

documents::DocumentLine sampleLine(const char* id, const char* description, double quantity, const char* unit,
                                   double price, double discount, double rate) {
  documents::DocumentLine l;
  l.id = id;
  l.description = description;
  l.quantity = quantity;
  l.unit = unit;
  l.unitPrice = price;
  l.discountPct = discount;
  l.taxRate = rate;
  return l;
}

// Trimmed then upper-cased, so " moderno " and "MODERNO" fold to the same text.
std::string foldedName(std::string_view name) { return core::upper(core::jsTrim(name)); }

}  // namespace

// Only the dates and the tax columns depend on the arguments; every other value is fixed sample
// text.
output::PaperData templatePreviewDocument(const Company& company, const std::string& today) {
  output::PaperData d;
  d.type = documents::DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/123";
  d.status = documents::DocumentStatus::pending;
  d.issueDate = today;
  d.dueDate = plusDays(today, 30);
  d.customerName = "Hotel Miradouro da Ilha, Lda.";
  d.customerNif = "5417032589";
  d.customerAddress = "Avenida 4 de Fevereiro, 120, Luanda";
  d.notes = "Entrega nas instalações do cliente.";
  d.hash = "K7QX";
  d.lines = {sampleLine("1", "Arroz agulha 25 kg", 40, "Saco", 28500, 0, 14),
             sampleLine("2", "Óleo alimentar 5 L", 60, "Un", 8900, 5, 7),
             sampleLine("3", "Água mineral 1,5 L (embalagem de 6)", 120, "Emb", 3200, 0, 0)};
  d.lines[2].exemptionCode = "M10";
  // A company exempt from VAT never sees a taxed line on its samples.
  const auto policy = documents::companyTaxPolicy(company.tax);
  // For an exempt company every line gets rate 0 and the policy's code, which also replaces the
  // third line's own code.
  if (policy.kind == documents::TaxKind::exempt) {
    for (auto& l : d.lines) {
      l.taxRate = 0;
      l.exemptionCode = std::string(policy.code);
    }
  }
  return d;
}

// exceptId skips the template being edited, so a template keeping its own name is not a clash.
bool isNameTaken(const std::vector<PrintTemplate>& templates, std::string_view name, std::string_view exceptId) {
  const std::string wanted = foldedName(name);
  return std::any_of(templates.begin(), templates.end(), [&](const PrintTemplate& t) {
    return t.id != exceptId && foldedName(t.name) == wanted;
  });
}

std::optional<std::string> nameError(const std::vector<PrintTemplate>& templates, std::string_view name,
                                     std::string_view exceptId) {
  const std::string trimmed = core::jsTrim(name);
  // Measured after trimming: blank and one-character names both get this message.
  if (core::utf8Length(trimmed) < 2) return "Indique o nome.";
  if (core::utf8Length(trimmed) > kMaxNameLength)
    return "O nome não pode ter mais de " + std::to_string(kMaxNameLength) + " caracteres.";
  if (isNameTaken(templates, trimmed, exceptId)) return "Já existe um template com este nome.";
  return std::nullopt;
}

std::string copyName(const std::vector<PrintTemplate>& templates, std::string_view name) {
  const std::string base = core::jsTrim(name) + " (cópia)";
  std::string candidate = base;
  // Counting starts at 2: with "A (cópia)" and "A (cópia) 2" taken, the result is "A (cópia) 3".
  for (int n = 2; isNameTaken(templates, candidate); ++n) candidate = base + " " + std::to_string(n);
  return candidate;
}

std::optional<AccentCheck> checkAccent(std::string_view colour) {
  const auto palette = core::brandPalette(colour, false);
  // Text that brandPalette cannot read as a colour yields no check at all.
  if (!palette) return std::nullopt;
  AccentCheck c;
  c.hex = palette->base;
  c.ratio = palette->onRatio;
  // A ratio of 4.6 gives aa, 3.2 gives largeOnly and 2.9 gives fail; only aa is accepted for
  // saving.
  c.level = c.ratio >= 4.5 ? ContrastLevel::aa : c.ratio >= 3 ? ContrastLevel::largeOnly : ContrastLevel::fail;
  return c;
}

std::vector<PrintTemplate> templatesOf(const Company& company) {
  std::vector<PrintTemplate> out = company.templates;
  // The built-in template is put first and takes the company's current print, with an empty
  // updatedAt; a stored built-in template is left as it is.
  if (!findTemplate(out, companies::kSystemTemplateId)) {
    out.insert(out.begin(), PrintTemplate{companies::kSystemTemplateId, std::string(kSystemTemplateName), true,
                                          company.print, ""});
  }
  return out;
}

// Returns the first match as a pointer into the vector, valid only while the vector is not
// resized.
const PrintTemplate* findTemplate(const std::vector<PrintTemplate>& templates, std::string_view id) {
  for (const auto& t : templates)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace nimbora::templates
