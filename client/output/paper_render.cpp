// The printed page in HTML: a layout of the values derivePaper computed. Classes are styled by
// client/assets/css/paper.css.
#include "client/output/paper.hpp"

namespace nimbora::output {

using namespace web::html;

namespace {

// QR sizes passed to agtQrImage: 112 for A4 pages (footer or sidebar) and 132 for the receipt
// slip.
constexpr int kQrA4 = 112;
constexpr int kQrSlip = 132;

Node caption(std::string_view t) { return div(std::string(t)).cls("dp-caption"); }

// Returns an empty Node when the logo field is off, so callers can add it unconditionally. With a
// URL it shows the image; otherwise it shows a badge of the initials, hidden from assistive
// technology.
Node logo(const PaperValues& v) {
  if (!v.print.fields.logo) return {};
  if (!v.logoUrl.empty()) return div().cls("dp-logo")(img(v.logoUrl, v.tradeName).cls("dp-logo__img"));
  return div(v.initials).cls("dp-logo dp-badge").attr("aria-hidden", "true");
}

// The legal name is always shown. Address, labelled NIF and contact appear only when derivePaper
// left them non-empty.
Node company(const PaperValues& v) {
  Node n = div().cls("dp-company");
  n.add(div(v.legalName).cls("dp-company__name"));
  if (!v.companyAddress.empty()) n.add(div(v.companyAddress));
  if (!v.companyNif.empty()) n.add(div(v.companyNif).cls("dp-num"));
  if (!v.companyContact.empty()) n.add(div(v.companyContact));
  return n;
}

// The original/copy mention is always present. The contingency and simulated flags appear only
// when derivePaper filled their texts.
Node titleBlock(const PaperValues& v) {
  Node n = div().cls("dp-title");
  n.add(h1(v.typeLabel).cls("dp-title__type"));
  n.add(div(v.fullNumber).cls("dp-title__number dp-num"));
  n.add(div(v.copyMention).cls("dp-title__copy"));
  if (!v.contingencyMention.empty()) n.add(div(v.contingencyMention).cls("dp-title__flag"));
  if (!v.simulatedMention.empty()) n.add(div(v.simulatedMention).cls("dp-title__flag"));
  return n;
}

Node customerBlock(const PaperValues& v) {
  Node n = div().cls("dp-customer");
  n.add(caption(v.labels->customer));
  // An empty customer name prints the language's consumer label instead.
  n.add(div(v.customerName.empty() ? std::string(v.labels->consumer) : v.customerName).cls("dp-customer__name"));
  if (!v.customerNifLine.empty()) n.add(div(v.customerNifLine).cls("dp-num"));
  if (!v.customerAddress.empty()) n.add(div(v.customerAddress).cls("dp-muted"));
  return n;
}

// Adds one dt/dd pair per entry, in the order derivePaper pushed them: issue date, then due date,
// exchange rate and reference when present.
Node datesBlock(const PaperValues& v) {
  Node n = dl().cls("dp-dates");
  for (const auto& d : v.dates) n.add(div().cls("dp-pair")(dt(d.label), dd(d.value).cls("dp-num")));
  return n;
}

Node parties(const PaperValues& v) { return section().cls("dp-parties")(customerBlock(v), datesBlock(v)); }

// The header and every row must add the optional code, discount and VAT cells under the same flags
// and in the same order, or cells shift under the wrong headings. With all three flags off the
// table has five columns: description, quantity, unit, price, total.
Node lineTable(const PaperValues& v) {
  const auto& L = *v.labels;
  Node head = tr();
  if (v.codeColumn) head.add(th(std::string(L.code)).cls("dp-col-code"));
  head.add(th(std::string(L.description)).cls("dp-col-desc"));
  head.add(th(std::string(L.qty)).cls("dp-r"));
  head.add(th(std::string(L.unit)));
  head.add(th(std::string(L.price)).cls("dp-r"));
  if (v.discountColumn) head.add(th(std::string(L.discount)).cls("dp-r"));
  if (v.vatColumn) head.add(th(std::string(L.vat)).cls("dp-r"));
  head.add(th(std::string(L.total)).cls("dp-r"));
  Node body = tbody();
  for (const auto& r : v.rows) {
    Node row = tr();
    if (v.codeColumn) row.add(td(r.code).cls("dp-num dp-muted"));
    Node desc = td().cls("dp-col-desc");
    desc.add(div(r.description));
    // derivePaper fills the note with the line's exemption code, and only when the whole document
    // is not exempt.
    if (!r.note.empty()) desc.add(div(r.note).cls("dp-line-note"));
    row.add(std::move(desc));
    row.add(td(r.quantity).cls("dp-num dp-r"));
    row.add(td(r.unit));
    row.add(td(r.price).cls("dp-num dp-r"));
    if (v.discountColumn) row.add(td(r.discount).cls("dp-num dp-r"));
    if (v.vatColumn) row.add(td(r.vat).cls("dp-num dp-r"));
    row.add(td(r.total).cls("dp-num dp-r"));
    body.add(std::move(row));
  }
  return table().cls("dp-lines")(thead()(std::move(head)), std::move(body));
}

// When every line is exempt, one exemption paragraph replaces the VAT table. Otherwise the table
// lists vatRows, and the exemption paragraph follows only if some lines carry exemption codes.
// Other-tax exemptions are appended in both cases.
Node vatSummary(const PaperValues& v) {
  Node n = div().cls("dp-vat");
  if (v.allExempt) {
    n.add(p(v.exemptionLine).cls("dp-exemption"));
  } else {
    const auto& L = *v.labels;
    Node body = tbody();
    for (const auto& r : v.vatRows) body.add(tr()(td(r.rate), td(r.base).cls("dp-num dp-r"), td(r.tax).cls("dp-num dp-r")));
    n.add(table().cls("dp-vat__table")(
        caption(std::string(L.summaryVat)),
        thead()(tr()(th(std::string(L.rate)), th(std::string(L.base)).cls("dp-r"), th(std::string(L.taxAmount)).cls("dp-r"))),
        std::move(body)));
    if (!v.exemptCodes.empty()) n.add(p(v.exemptionLine).cls("dp-exemption"));
  }
  if (!v.otherTaxExemptions.empty()) n.add(p(v.otherTaxExemptions).cls("dp-exemption"));
  return n;
}

// Maps a total kind to its CSS modifier. Kinds without their own case, such as plain, get only the
// base class.
std::string_view totalClass(TotalKind k) {
  switch (k) {
    case TotalKind::emphasised: return "dp-total dp-total--grand";
    case TotalKind::words: return "dp-total dp-total--words";
    case TotalKind::withholding: return "dp-total dp-total--withholding";
    case TotalKind::payable: return "dp-total dp-total--payable";
    case TotalKind::kwanza: return "dp-total dp-total--kwanza";
    default: return "dp-total";
  }
}

Node totalsBlock(const std::vector<TotalRow>& rows) {
  Node n = div().cls("dp-totals");
  for (const auto& r : rows) {
    // Amount-in-words rows carry their text in the label and an empty value, so they take one cell
    // instead of a label/value pair.
    if (r.kind == TotalKind::words) {
      n.add(div(r.label).cls(totalClass(r.kind)));
      continue;
    }
    n.add(div().cls(totalClass(r.kind))(span(r.label), span(r.value).cls("dp-num")));
  }
  return n;
}

// Empty when there are no bank lines, so extraRow and the blank layout can add it without
// checking.
Node bankBlock(const PaperValues& v) {
  if (v.bankLines.empty()) return {};
  Node n = div().cls("dp-bank");
  n.add(caption(v.labels->bank));
  for (const auto& l : v.bankLines) n.add(div(l).cls("dp-num"));
  return n;
}

Node notesBlock(const PaperValues& v) {
  // notesBlock is true when either the notes or the legal notes are non-empty. Each paragraph is
  // still added only when its own text exists.
  if (!v.notesBlock) return {};
  Node n = div().cls("dp-notes");
  n.add(caption(v.labels->notes));
  if (!v.notes.empty()) n.add(p(v.notes).cls("dp-notes__text"));
  if (!v.legalNotes.empty()) n.add(p(v.legalNotes).cls("dp-muted"));
  return n;
}

Node qr(const PaperValues& v, int size) {
  // Empty unless derivePaper decided the QR applies, which also means qrContent was filled.
  if (!v.showQr) return {};
  return div().cls("dp-qrbox")(agtQrImage(v.qrContent, v.fullNumber, size));
}

Node foot(const PaperValues& v, bool withQr) {
  Node n = footer().cls("dp-foot");
  if (!v.footer.empty()) n.add(p(v.footer).cls("dp-foot__thanks"));
  // The foot line is always printed. The QR sits beside it at A4 size only when withQr is set; the
  // sidebar page passes false because its QR is in the side column.
  n.add(div().cls("dp-foot__row")(div(v.footLine).cls("dp-foot__line"), withQr ? qr(v, kQrA4) : Node()));
  return n;
}

Node stamp(const PaperValues& v) {
  // Draft, preview and void pages get a stamp with the text derivePaper chose. With no watermark
  // nothing is added.
  if (v.watermark == Watermark::none) return {};
  return div().cls("dp-stamp")(span(v.watermarkText));
}

Node summaryRow(const PaperValues& v) {
  return div().cls("dp-summary")(vatSummary(v), totalsBlock(v.totalRows));
}

Node extraRow(const PaperValues& v) {
  // Skipped when there are neither bank lines nor notes. Otherwise each inner block still returns
  // an empty Node when its own data is missing.
  if (v.bankLines.empty() && !v.notesBlock) return {};
  return div().cls("dp-extra")(bankBlock(v), notesBlock(v));
}

// Chooses the header arrangement by layout, then appends the fixed body sequence. The blank layout
// instead builds the page from v.blocks and returns early with its own footer.
void a4Body(const PaperValues& v, Node& page) {
  switch (v.layout) {
    case PaperLayout::modern:
      page.add(div().cls("dp-topband"));
      page.add(header().cls("dp-head")(titleBlock(v), div().cls("dp-head__side")(company(v), logo(v))));
      break;
    case PaperLayout::executive:
      page.add(header().cls("dp-head dp-head--bottom")(titleBlock(v), div().cls("dp-head__side")(company(v), logo(v))));
      break;
    case PaperLayout::corporate:
      page.add(header().cls("dp-head dp-head--band")(div().cls("dp-head__brand")(logo(v), company(v)), titleBlock(v)));
      break;
    // Blocks render in the configured order. Unknown keys are skipped, a key listed twice renders
    // twice, and the footer with QR is always appended after them.
    case PaperLayout::blank: {
      for (const auto& b : v.blocks) {
        if (b.key == "header")
          page.add(header().cls("dp-head")(div().cls("dp-head__brand")(logo(v), company(v)), titleBlock(v)));
        else if (b.key == "customer")
          page.add(parties(v));
        else if (b.key == "items")
          page.add(lineTable(v));
        else if (b.key == "vat")
          page.add(vatSummary(v));
        else if (b.key == "totals")
          page.add(div().cls("dp-totals-right")(totalsBlock(v.totalRows)));
        else if (b.key == "bank")
          page.add(bankBlock(v));
        else if (b.key == "notes")
          page.add(notesBlock(v));
      }
      page.add(foot(v, true));
      return;
    }
    // Any other layout that reaches here gets the brand-first header, logo before company.
    default:
      page.add(header().cls("dp-head")(div().cls("dp-head__brand")(logo(v), company(v)), titleBlock(v)));
  }
  // Only corporate wraps the body in a dp-body div; target refers to that local node or to the
  // page itself. The body is moved into the page last, after every add, because target refers to
  // it until then.
  Node body = v.layout == PaperLayout::corporate ? div().cls("dp-body") : Node();
  Node& target = v.layout == PaperLayout::corporate ? body : page;
  target.add(parties(v));
  target.add(lineTable(v));
  target.add(summaryRow(v));
  target.add(extraRow(v));
  target.add(foot(v, true));
  if (v.layout == PaperLayout::corporate) page.add(std::move(body));
}

// The side column holds logo, company, customer, bank lines and the QR. The main column holds
// title with dates, lines, summary, notes, and a footer without a QR. extraRow is not used, since
// the bank lines already sit in the side column.
void sidebarPage(const PaperValues& v, Node& page) {
  Node side = aside().cls("dp-side");
  side.add(logo(v));
  side.add(company(v));
  side.add(customerBlock(v));
  Node bottom = div().cls("dp-side__bottom");
  if (!v.bankLines.empty()) {
    Node bank = div().cls("dp-side__bank");
    bank.add(caption(v.labels->bank));
    for (const auto& l : v.bankLines)
      if (!l.starts_with("SWIFT ")) bank.add(div(l).cls("dp-num"));
    bottom.add(std::move(bank));
  }
  bottom.add(qr(v, kQrA4));
  side.add(std::move(bottom));
  Node mainCol = div().cls("dp-main");
  mainCol.add(header().cls("dp-head")(titleBlock(v), datesBlock(v)));
  mainCol.add(lineTable(v));
  mainCol.add(summaryRow(v));
  mainCol.add(notesBlock(v));
  mainCol.add(foot(v, false));
  page.add(std::move(side));
  page.add(std::move(mainCol));
}

Node slipSection(Node content) { return div().cls("dp-slip__sec")(std::move(content)); }

// Builds the narrow slip as a fixed series of sections: company head, title, customer, items,
// money, bank lines, then a closing section with QR, thanks and foot line.
void receiptPage(const PaperValues& v, Node& page) {
  Node head = div().cls("dp-slip__head");
  // Unlike logo(), there is no initials badge; without a URL the slip simply has no logo.
  if (v.print.fields.logo && !v.logoUrl.empty()) head.add(img(v.logoUrl, v.tradeName).cls("dp-slip__logo"));
  head.add(div(v.tradeUpper).cls("dp-slip__trade"));
  head.add(div(v.legalName));
  if (!v.companyAddress.empty()) head.add(div(v.companyAddress));
  if (!v.nifNumber.empty()) head.add(div("NIF " + v.nifNumber).cls("dp-num"));
  if (!v.phone.empty()) head.add(div(v.phone).cls("dp-num"));
  page.add(std::move(head));

  page.add(slipSection(fragment(div(v.typeLabel).cls("dp-slip__type"), div(v.fullNumber).cls("dp-num dp-slip__number"),
                                div(v.issueDateTime).cls("dp-num"))));
  // The "Cliente: " prefix is fixed text and is used for every language.
  Node customer = fragment(div("Cliente: " + (v.customerName.empty() ? std::string(v.labels->consumer) : v.customerName)));
  if (!v.customerNifLine.empty()) customer.add(div(v.customerNifLine).cls("dp-num"));
  page.add(slipSection(std::move(customer)));

  Node items = div().cls("dp-slip__items");
  for (std::size_t i = 0; i < v.rows.size(); ++i) {
    const auto& r = v.rows[i];
    // Quantity and price are already formatted strings: "2" and "150,00" give "2 x 150,00", and a
    // discount of "10%" makes it "2 x 150,00 -10%".
    std::string qty = r.quantity + " x " + r.price;
    if (!r.discount.empty()) qty += " -" + r.discount;
    Node item = div().cls("dp-slip__item");
    item.add(div(r.description).cls("dp-slip__desc"));
    if (!r.note.empty()) item.add(div(r.note).cls("dp-line-note"));
    item.add(div().cls("dp-slip__row")(span(std::move(qty)).cls("dp-num"), span(r.total).cls("dp-num")));
    items.add(std::move(item));
  }
  page.add(slipSection(std::move(items)));

  // Uses slipTotalRows, which omit the gross, discounts, amount-in-words and kwanza rows shown on
  // A4 pages.
  Node totals = totalsBlock(v.slipTotalRows);
  Node money = fragment(std::move(totals));
  // The exemption line is printed whenever derivePaper set it, so the slip shows it both for fully
  // exempt documents and for partly exempt ones.
  if (!v.exemptionLine.empty()) money.add(p(v.exemptionLine).cls("dp-exemption"));
  if (!v.otherTaxExemptions.empty()) money.add(p(v.otherTaxExemptions).cls("dp-exemption"));
  page.add(slipSection(std::move(money)));

  if (!v.bankLines.empty()) {
    Node bank = fragment();
    for (const auto& l : v.bankLines)
      if (!l.starts_with("SWIFT ")) bank.add(div(l).cls("dp-num"));
    page.add(slipSection(std::move(bank)));
  }
  Node end = div().cls("dp-slip__sec dp-slip__end");
  if (v.showQr) end.add(qr(v, kQrSlip));
  if (!v.footer.empty()) end.add(p(v.footer).cls("dp-slip__thanks"));
  end.add(div(v.footLine).cls("dp-foot__line"));
  page.add(std::move(end));
}

}  // namespace

// Tags the page with format, layout and header-style classes and sets its language, label and
// brand colour variables. It then dispatches to one body builder, appends the watermark stamp
// last, and wraps the result in the scaler only when scaled is set.
Node renderPaper(const PaperValues& v, bool scaled) {
  const bool receipt = v.layout == PaperLayout::receipt80;
  Node page = article();
  page.cls("dpaper");
  page.cls(receipt ? "dpaper--receipt80" : "dpaper--a4");
  page.cls("dpaper--" + std::string(layoutCode(v.layout)));
  page.cls("dpaper--th-" + std::string(headerStyleCode(v.headerStyle)));
  // English pages get "en"; every other language gets "pt-AO".
  page.attr("lang", v.language == documents::Language::en ? "en" : "pt-AO");
  page.attr("aria-label", v.typeLabel + " " + v.fullNumber);
  // Validated colours only: every value comes out of the palette as "#rrggbb".
  page.attr("style", "--dp-brand:" + v.colors.brand + ";--dp-soft:" + v.colors.soft + ";--dp-on:" + v.colors.onBrand +
                         ";--dp-brand-text:" + v.colors.brandText);
  // receipt80 uses the slip builder and sidebar uses its two-column builder. Every other layout
  // goes through a4Body.
  if (receipt)
    receiptPage(v, page);
  else if (v.layout == PaperLayout::sidebar)
    sidebarPage(v, page);
  else
    a4Body(v, page);
  page.add(stamp(v));
  if (!scaled) return page;
  // The scaler is told the page width that matches the format: receiptWidth for slips, a4Width
  // otherwise.
  return paperScaler(receipt ? receiptWidth : a4Width, std::move(page));
}

// Derives all page values, then lays them out, in one call.
Node documentPaper(const nlohmann::json& tenant, const PaperData& data, const PaperOptions& options) {
  return renderPaper(derivePaper(tenant, data, options), options.scaled);
}

// The outer div carries the page width in data-paper-width; the page itself sits in an inner div.
Node paperScaler(int pageWidth, Node content) {
  return div().cls("dp-scaler").attr("data-paper-width", pageWidth)(div().cls("dp-scaler__inner")(std::move(content)));
}

}  // namespace nimbora::output
