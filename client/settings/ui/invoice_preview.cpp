/*
 * Draws the sample invoice for a company. A replaceable renderer sits in a function-local static
 * guarded by its own mutex: setInvoicePreview swaps it in, while invoicePreview copies it under
 * the lock and calls it outside the lock. While no renderer is set, invoicePreview falls back to
 * samplePaper. samplePaper builds three fixed lines, makes them exempt when the company's tax
 * policy is exempt, totals them with the document engine and lays them out with the company's
 * identity, logo, bank data, print notes and colours, dated today and due thirty days later.
 */
#include "client/settings/ui/invoice_preview.hpp"

#include <mutex>
#include <vector>

#include "client/core/format.hpp"
#include "client/core/settings.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/output/paper.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

// Function-local statics are initialised once on first use, even with concurrent callers.
std::mutex& rendererMutex() {
  static std::mutex m;
  return m;
}

InvoicePreview& renderer() {
  static InvoicePreview r;
  return r;
}
// The three lines cover a 14% rate, a 7% rate with a 5% discount, and an M10 exemption, so every
// column of the table shows a value.
std::vector<documents::DocumentLine> sampleLines(const companies::Company& tenant) {
  std::vector<documents::DocumentLine> lines(3);
  lines[0].id = "1";
  lines[0].description = "Arroz agulha 25 kg";
  lines[0].quantity = 40;
  lines[0].unit = "Saco";
  lines[0].unitPrice = 28500;
  lines[0].taxRate = 14;
  lines[1].id = "2";
  lines[1].description = "Óleo alimentar 5 L";
  lines[1].quantity = 60;
  lines[1].unit = "Un";
  lines[1].unitPrice = 8900;
  lines[1].discountPct = 5;
  lines[1].taxRate = 7;
  lines[2].id = "3";
  lines[2].description = "Água mineral 1,5 L (embalagem de 6)";
  lines[2].quantity = 120;
  lines[2].unit = "Emb";
  lines[2].unitPrice = 3200;
  lines[2].taxRate = 0;
  lines[2].exemptionCode = "M10";
  const auto policy = documents::companyTaxPolicy(tenant.tax);
  // Under an exempt policy every line is shown at 0% with the company's exemption code instead of
  // the mixed rates.
  if (policy.kind == documents::TaxKind::exempt) {
    for (auto& l : lines) {
      l.taxRate = 0;
      l.exemptionCode = std::string(policy.code);
    }
  }
  return lines;
}

// Expects "YYYY-MM-DD" and reads fixed positions; shorter or non-numeric text makes std::stoi
// throw.
std::string plusDays(const std::string& isoDate, int days) {
  const int y = std::stoi(isoDate.substr(0, 4)), m = std::stoi(isoDate.substr(5, 2)), d = std::stoi(isoDate.substr(8, 2));
  // Adding to the civil day count lets month and year rollovers follow from the arithmetic; the
  // day becomes hours since the clock's epoch, then a UTC date again.
  const auto t = core::TimePoint(std::chrono::hours(24 * (core::daysFromCivil(y, m, d) + days)));
  return core::utcDate(t);
}

Node samplePaper(shell::RequestContext& ctx, const companies::Company& tenant) {
  const auto& identity = tenant.identity;
  // The printed page's colours: the ink on the brand colour flips to dark on light brands.
  const auto colors = output::paperColors(tenant);
  const std::string& trade = identity.tradeName;
  const std::string& legal = identity.legalName;
  const std::string logo = tenant.logoUrl.value_or("");
  const auto lines = sampleLines(tenant);
  const auto totals = documents::computeTotals(lines, 0, 0);
  // The issue date is today's date in Angola, and the due date is thirty days after it.
  const std::string today = core::angolaDate(ctx.core.now());

  // The logo is used when set. Without it the initials of the trade name show, or of the legal
  // name when the trade name is empty.
  Node brandMark = logo.empty() ? span(core::initials(trade.empty() ? legal : trade)).cls("paper__initials")
                                : img(logo, "Logotipo de " + (trade.empty() ? legal : trade)).cls("paper__logo");
  std::string place = identity.address;
  // Separators are added only between two non-empty parts, so an address without a city shows no
  // trailing comma.
  if (!identity.city.empty()) place += (place.empty() ? "" : ", ") + identity.city;
  std::string contacts = identity.phone;
  if (!identity.email.empty()) contacts += (contacts.empty() ? "" : " · ") + identity.email;

  Node rows = tbody();
  // totals.lines is read by the same index, so it must keep the order and count of `lines`.
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    rows.add(tr()(td(l.description), td(core::formatQuantity(l.quantity) + " " + l.unit).cls("num"),
                  td(core::formatAmount(l.unitPrice)).cls("num"),
                  td(l.discountPct > 0 ? core::formatPercent(l.discountPct) : std::string("—")).cls("num"),
                  td(l.taxRate > 0 ? core::formatPercent(l.taxRate) : l.exemptionCode.value_or("")).cls("num"),
                  td(core::formatAmount(totals.lines[i].net)).cls("num")));
  }
  const auto& bank = tenant.bank;
  Node bankBlock;
  // The bank block appears when either the bank name or the IBAN is set; the SWIFT line only
  // appears when SWIFT is also set.
  if (!bank.bankName.empty() || !bank.iban.empty()) {
    bankBlock = div().cls("paper__bank")(strong("Dados bancários"), br(), text(bank.bankName), br(),
                                         text("IBAN " + bank.iban),
                                         bank.swift.empty() ? Node() : fragment(br(), text("SWIFT " + bank.swift)));
  }
  const auto& print = tenant.print;

  // The colours are passed as CSS custom properties, so the stylesheet can tint the band, ink and
  // text on the brand colour.
  return div().cls("paper").attr("style", "--paper-accent:" + colors.brand + ";--paper-ink:" + colors.brandText +
                                              ";--paper-on:" + colors.onBrand)(
      div().cls("paper__band"),
      div().cls("paper__head")(
          div().cls("paper__company")(std::move(brandMark),
                                      div()(strong(legal.empty() ? trade : legal).cls("paper__name"),
                                            div("NIF " + identity.nif), div(place), div(contacts))),
          div().cls("paper__title")(div("Fatura").cls("paper__type"), div("FT FT2601S1N/123").cls("paper__number"),
                                    div("Original").cls("paper__copy"))),
      div().cls("paper__parties")(
          div()(div("Cliente").cls("paper__label"), strong("Hotel Miradouro da Ilha, Lda."), div("NIF 5417032589"),
                div("Avenida 4 de Fevereiro, 120, Luanda")),
          div()(div("Data").cls("paper__label"), div(core::formatDate(today)), div("Vencimento").cls("paper__label"),
                div(core::formatDate(plusDays(today, 30))))),
      table().cls("paper__lines")(thead()(tr()(th("Descrição"), th("Qtd.").cls("num"), th("Preço").cls("num"),
                                               th("Desc.").cls("num"), th("IVA").cls("num"), th("Total").cls("num"))),
                                  std::move(rows)),
      div().cls("paper__foot")(
          div()(std::move(bankBlock), div("Entrega nas instalações do cliente.").cls("paper__note"),
                div(print.legalNotes).cls("paper__note")),
          el("dl").cls("paper__totals")(dt("Total ilíquido"), dd(core::formatAmount(totals.gross)), dt("Descontos"),
                                        dd(core::formatAmount(totals.lineDiscounts + totals.globalDiscount)), dt("IVA"),
                                        dd(core::formatAmount(totals.vat)), dt("Total").cls("paper__grand"),
                                        dd(core::formatMoney(totals.total, "AOA")).cls("paper__grand"))),
      div(print.footer).cls("paper__thanks"),
      div("K7QX · " + ctx.settings().softwareIdentification()).cls("paper__hash"));
}

}  // namespace

// Replaces the renderer for every later call. An empty function brings back the built-in sample
// page.
void setInvoicePreview(InvoicePreview r) {
  std::lock_guard lock(rendererMutex());
  renderer() = std::move(r);
}

Node invoicePreview(shell::RequestContext& ctx, const companies::Company& tenant) {
  // The renderer is copied under the lock and called after it is released, so a slow render does
  // not block setInvoicePreview or other previews.
  InvoicePreview r;
  {
    std::lock_guard lock(rendererMutex());
    r = renderer();
  }
  // Marked aria-hidden because the page is a visual sample with made-up content.
  return div().cls("paper-frame").attr("aria-hidden", "true")(r ? r(ctx, tenant) : samplePaper(ctx, tenant));
}

}  // namespace nimbora::settings::ui
