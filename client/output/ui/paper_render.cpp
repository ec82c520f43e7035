// The printed page in HTML: a layout of the values derivePaper computed. Classes are styled by
// client/assets/css/paper.css.
#include "client/output/ui/paper_html.hpp"

namespace nimbora::output::ui {

using namespace web::html;

namespace {

// QR sizes in pixels: kQrA4 is used in the A4 footer and the sidebar aside, and the larger kQrSlip
// on the 80 mm receipt.
constexpr int kQrA4 = 112;
constexpr int kQrSlip = 132;

// Built as values, so nested calls move their children instead of copying whole subtrees.
Node elc(std::string_view tag, std::string_view classes) {
  Node n = el(tag);
  n.cls(classes);
  return n;
}
// The text is moved in as the node's first child, after the classes are set.
Node elt(std::string_view tag, std::string textValue, std::string_view classes) {
  Node n = el(tag);
  n.cls(classes);
  n.add(std::move(textValue));
  return n;
}

// Caption shared by the customer, bank and notes blocks, always with the dp-caption class.
Node heading(std::string_view t) { return elt("div", std::string(t), "dp-caption"); }

// Returns an empty Node when the logo field is switched off. Otherwise it returns the image if a
// URL exists, or else an initials badge that is hidden from screen readers, because the company
// block beside it carries the name.
Node logo(const PaperValues& v) {
  if (!v.print.fields.logo) return {};
  if (!v.logoUrl.empty()) return elc("div", "dp-logo")(img(v.logoUrl, v.tradeName).cls("dp-logo__img"));
  return elt("div", v.initials, "dp-logo dp-badge").attr("aria-hidden", "true");
}

// Only the legal name is always printed. Address, NIF and contact are left out when empty, not
// printed as blank lines.
Node company(const PaperValues& v) {
  Node n = elc("div", "dp-company");
  n.add(elt("div", v.legalName, "dp-company__name"));
  if (!v.companyAddress.empty()) n.add(div(v.companyAddress));
  if (!v.companyNif.empty()) n.add(elt("div", v.companyNif, "dp-num"));
  if (!v.companyContact.empty()) n.add(div(v.companyContact));
  return n;
}

// Type, number and copy mention always appear. Each flag or mention is added only when derivePaper
// filled it, with the flags (contingency, simulated) placed before the mentions.
Node titleBlock(const PaperValues& v) {
  Node n = elc("div", "dp-title");
  n.add(elt("h1", v.typeLabel, "dp-title__type"));
  n.add(elt("div", v.fullNumber, "dp-title__number dp-num"));
  n.add(elt("div", v.copyMention, "dp-title__copy"));
  if (!v.contingencyMention.empty()) n.add(elt("div", v.contingencyMention, "dp-title__flag"));
  if (!v.simulatedMention.empty()) n.add(elt("div", v.simulatedMention, "dp-title__flag"));
  if (!v.correctionMention.empty()) n.add(elt("div", v.correctionMention, "dp-title__mention"));
  if (!v.notInvoiceMention.empty()) n.add(elt("div", v.notInvoiceMention, "dp-title__mention"));
  return n;
}

Node customerBlock(const PaperValues& v) {
  Node n = elc("div", "dp-customer");
  n.add(heading(v.labels->customer));
  // An empty customer name falls back to the consumer label, so an anonymous sale still names its
  // party.
  n.add(elt("div", v.customerName.empty() ? std::string(v.labels->consumer) : v.customerName, "dp-customer__name"));
  if (!v.customerNifLine.empty()) n.add(elt("div", v.customerNifLine, "dp-num"));
  if (!v.customerAddress.empty()) n.add(elt("div", v.customerAddress, "dp-muted"));
  return n;
}

Node datesBlock(const PaperValues& v) {
  Node n = elc("dl", "dp-dates");
  // Each entry becomes a div holding a dt/dd pair inside the dl, in the order derivePaper gave the
  // dates.
  for (const auto& d : v.dates) n.add(elc("div", "dp-pair")(dt(d.label), elt("dd", d.value, "dp-num")));
  return n;
}

Node parties(const PaperValues& v) { return elc("section", "dp-parties")(customerBlock(v), datesBlock(v)); }

// The header and the rows test the same codeColumn, discountColumn and vatColumn flags in the same
// order. A column added to one loop and not the other shifts every cell under the wrong heading.
Node lineTable(const PaperValues& v) {
  const auto& L = *v.labels;
  Node head = tr();
  if (v.codeColumn) head.add(elt("th", std::string(L.code), "dp-col-code"));
  head.add(elt("th", std::string(L.description), "dp-col-desc"));
  head.add(elt("th", std::string(L.qty), "dp-r"));
  head.add(elt("th", std::string(L.unit), "dp-col-unit"));
  head.add(elt("th", std::string(L.price), "dp-r"));
  if (v.discountColumn) head.add(elt("th", std::string(L.discount), "dp-r"));
  if (v.vatColumn) head.add(elt("th", std::string(L.vat), "dp-r"));
  head.add(elt("th", std::string(L.total), "dp-r"));
  Node body = tbody();
  for (const auto& r : v.rows) {
    Node row = tr();
    if (v.codeColumn) row.add(elt("td", r.code, "dp-num dp-muted"));
    Node desc = elc("td", "dp-col-desc");
    desc.add(div(r.description));
    // The per-line note sits inside the description cell, so it adds no column.
    if (!r.note.empty()) desc.add(elt("div", r.note, "dp-line-note"));
    row.add(std::move(desc));
    row.add(elt("td", r.quantity, "dp-num dp-r"));
    row.add(elt("td", r.unit, "dp-col-unit"));
    row.add(elt("td", r.price, "dp-num dp-r"));
    if (v.discountColumn) row.add(elt("td", r.discount, "dp-num dp-r"));
    if (v.vatColumn) row.add(elt("td", r.vat, "dp-num dp-r"));
    row.add(elt("td", r.total, "dp-num dp-r"));
    body.add(std::move(row));
  }
  return elc("table", "dp-lines")(thead()(std::move(head)), std::move(body));
}

// When every line is exempt, the exemption line replaces the rate table. Otherwise the table is
// shown, and the exemption line goes below it only if some codes exist. Other-tax exemptions print
// in both cases.
Node vatSummary(const PaperValues& v) {
  Node n = elc("div", "dp-vat");
  if (v.allExempt) {
    n.add(elt("p", v.exemptionLine, "dp-exemption"));
  } else {
    const auto& L = *v.labels;
    Node body = tbody();
    for (const auto& r : v.vatRows) body.add(tr()(td(r.rate), elt("td", r.base, "dp-num dp-r"), elt("td", r.tax, "dp-num dp-r")));
    n.add(elc("table", "dp-vat__table")(
        elt("caption", std::string(L.summaryVat), "dp-caption"),
        thead()(tr()(th(std::string(L.rate)), elt("th", std::string(L.base), "dp-r"), elt("th", std::string(L.taxAmount), "dp-r"))),
        std::move(body)));
    if (!v.exemptCodes.empty()) n.add(elt("p", v.exemptionLine, "dp-exemption"));
  }
  if (!v.otherTaxExemptions.empty()) n.add(elt("p", v.otherTaxExemptions, "dp-exemption"));
  return n;
}

// Any kind not listed here, such as a plain row, gets only the base dp-total class.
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
  Node n = elc("div", "dp-totals");
  for (const auto& r : rows) {
    // A words row carries the amount in words in its label and has no value column, so it becomes
    // one div instead of a label/value pair.
    if (r.kind == TotalKind::words) {
      n.add(elt("div", r.label, totalClass(r.kind)));
      continue;
    }
    n.add(elc("div", totalClass(r.kind))(span(r.label), elt("span", r.value, "dp-num")));
  }
  return n;
}

Node bankBlock(const PaperValues& v) {
  // No bank lines means no block at all, heading included.
  if (v.bankLines.empty()) return {};
  Node n = elc("div", "dp-bank");
  n.add(heading(v.labels->bank));
  for (const auto& l : v.bankLines) n.add(elt("div", l, "dp-num"));
  return n;
}

Node notesBlock(const PaperValues& v) {
  // The notesBlock flag decides, not the texts: with the flag set and both texts empty, only the
  // heading prints.
  if (!v.notesBlock) return {};
  Node n = elc("div", "dp-notes");
  n.add(heading(v.labels->notes));
  if (!v.notes.empty()) n.add(elt("p", v.notes, "dp-notes__text"));
  if (!v.legalNotes.empty()) n.add(elt("p", v.legalNotes, "dp-muted"));
  return n;
}

Node qr(const PaperValues& v, int size) {
  // Empty when derivePaper decided the document gets no QR code.
  if (!v.showQr) return {};
  return elc("div", "dp-qrbox")(agtQrImage(v.qrContent, v.fullNumber, size));
}

// The sidebar passes withQr false because its aside already holds the QR; every A4 body passes
// true.
Node foot(const PaperValues& v, bool withQr) {
  Node n = elc("footer", "dp-foot");
  if (!v.footer.empty()) n.add(elt("p", v.footer, "dp-foot__thanks"));
  // When withQr is false, an empty Node is passed, so the row holds the foot line alone.
  n.add(elc("div", "dp-foot__row")(elt("div", v.footLine, "dp-foot__line"), withQr ? qr(v, kQrA4) : Node()));
  return n;
}

Node stamp(const PaperValues& v) {
  // Watermark::none yields no stamp; any other value prints watermarkText.
  if (v.watermark == Watermark::none) return {};
  return elc("div", "dp-stamp")(span(v.watermarkText));
}

Node summaryRow(const PaperValues& v) {
  return elc("div", "dp-summary")(vatSummary(v), totalsBlock(v.totalRows));
}

Node extraRow(const PaperValues& v) {
  // Returns nothing rather than an empty dp-extra wrapper when there is neither bank data nor a
  // notes block.
  if (v.bankLines.empty() && !v.notesBlock) return {};
  return elc("div", "dp-extra")(bankBlock(v), notesBlock(v));
}

// The modern, executive, corporate and default layouts differ only in how the header is arranged,
// and all of them then share the body sequence below. The blank layout builds its own order and
// returns early.
void a4Body(const PaperValues& v, Node& page) {
  switch (v.layout) {
    case PaperLayout::modern:
      page.add(elc("div", "dp-topband"));
      page.add(elc("header", "dp-head")(titleBlock(v), elc("div", "dp-head__side")(company(v), logo(v))));
      break;
    case PaperLayout::executive:
      page.add(elc("header", "dp-head dp-head--bottom")(titleBlock(v), elc("div", "dp-head__side")(company(v), logo(v))));
      break;
    case PaperLayout::corporate:
      page.add(elc("header", "dp-head dp-head--band")(elc("div", "dp-head__brand")(logo(v), company(v)), titleBlock(v)));
      break;
    case PaperLayout::blank: {
      // The order follows v.blocks. Unknown keys are skipped, a key listed twice renders twice,
      // and totals get a right-aligned wrapper instead of sharing summaryRow with the VAT table.
      for (const auto& b : v.blocks) {
        if (b.key == "header")
          page.add(elc("header", "dp-head")(elc("div", "dp-head__brand")(logo(v), company(v)), titleBlock(v)));
        else if (b.key == "customer")
          page.add(parties(v));
        else if (b.key == "items")
          page.add(lineTable(v));
        else if (b.key == "vat")
          page.add(vatSummary(v));
        else if (b.key == "totals")
          page.add(elc("div", "dp-totals-right")(totalsBlock(v.totalRows)));
        else if (b.key == "bank")
          page.add(bankBlock(v));
        else if (b.key == "notes")
          page.add(notesBlock(v));
      }
      // The foot is added after every block even when blocks does not list it.
      page.add(foot(v, true));
      return;
    }
    // Every layout not named above, including any the receipt and sidebar paths did not take, gets
    // the brand-first header.
    default:
      page.add(elc("header", "dp-head")(elc("div", "dp-head__brand")(logo(v), company(v)), titleBlock(v)));
  }
  // Corporate nests the body in dp-body below its band header, while other layouts add straight to
  // page. target refers to one of the two.
  Node body = v.layout == PaperLayout::corporate ? elc("div", "dp-body") : Node();
  Node& target = v.layout == PaperLayout::corporate ? body : page;
  target.add(parties(v));
  target.add(lineTable(v));
  target.add(summaryRow(v));
  target.add(extraRow(v));
  target.add(foot(v, true));
  // body is moved into page only after every part is added to it. Moving it earlier would leave
  // target filling a moved-from node.
  if (v.layout == PaperLayout::corporate) page.add(std::move(body));
}

// The aside holds brand, customer, bank and QR. The main column holds the title with the dates,
// the lines, the summary, the notes, and a foot without the QR.
void sidebarPage(const PaperValues& v, Node& page) {
  Node side = elc("aside", "dp-side");
  side.add(logo(v));
  side.add(company(v));
  side.add(customerBlock(v));
  Node bottom = elc("div", "dp-side__bottom");
  if (!v.bankLines.empty()) {
    Node bank = elc("div", "dp-side__bank");
    bank.add(heading(v.labels->bank));
    for (const auto& l : v.bankLines)
      if (!l.starts_with("SWIFT ")) bank.add(elt("div", l, "dp-num"));
    bottom.add(std::move(bank));
  }
  bottom.add(qr(v, kQrA4));
  side.add(std::move(bottom));
  Node mainCol = elc("div", "dp-main");
  mainCol.add(elc("header", "dp-head")(titleBlock(v), datesBlock(v)));
  mainCol.add(lineTable(v));
  mainCol.add(summaryRow(v));
  mainCol.add(notesBlock(v));
  mainCol.add(foot(v, false));
  page.add(std::move(side));
  page.add(std::move(mainCol));
}

Node slipSection(Node content) { return elc("div", "dp-slip__sec")(std::move(content)); }

// The receipt uses slipTotalRows instead of totalRows and issueDateTime instead of the dates
// block. Each part is wrapped by slipSection, and the end section closes the slip.
void receiptPage(const PaperValues& v, Node& page) {
  Node head = elc("div", "dp-slip__head");
  // The slip shows the logo only when an image URL exists; it never shows the initials badge.
  if (v.print.fields.logo && !v.logoUrl.empty()) head.add(img(v.logoUrl, v.tradeName).cls("dp-slip__logo"));
  head.add(elt("div", v.tradeUpper, "dp-slip__trade"));
  head.add(div(v.legalName));
  if (!v.companyAddress.empty()) head.add(div(v.companyAddress));
  // The literal "NIF " prefix is added here to nifNumber, while the A4 company block prints
  // companyNif as given.
  if (!v.nifNumber.empty()) head.add(elt("div", "NIF " + v.nifNumber, "dp-num"));
  if (!v.phone.empty()) head.add(elt("div", v.phone, "dp-num"));
  page.add(std::move(head));

  // fragment groups the children without its own element, so slipSection's div is their only
  // wrapper.
  Node title = fragment(elt("div", v.typeLabel, "dp-slip__type"), elt("div", v.fullNumber, "dp-num dp-slip__number"),
                        elt("div", v.issueDateTime, "dp-num"));
  if (!v.correctionMention.empty()) title.add(div(v.correctionMention));
  if (!v.notInvoiceMention.empty()) title.add(div(v.notInvoiceMention));
  page.add(slipSection(std::move(title)));
  Node customer = fragment(div("Cliente: " + (v.customerName.empty() ? std::string(v.labels->consumer) : v.customerName)));
  if (!v.customerNifLine.empty()) customer.add(elt("div", v.customerNifLine, "dp-num"));
  page.add(slipSection(std::move(customer)));

  Node items = elc("div", "dp-slip__items");
  for (std::size_t i = 0; i < v.rows.size(); ++i) {
    const auto& r = v.rows[i];
    // The fields are strings already formatted by derivePaper, for example quantity "2", price
    // "55" and discount "5" give "2 x 55 -5".
    std::string qty = r.quantity + " x " + r.price;
    if (!r.discount.empty()) qty += " -" + r.discount;
    Node item = elc("div", "dp-slip__item");
    item.add(elt("div", r.description, "dp-slip__desc"));
    if (!r.note.empty()) item.add(elt("div", r.note, "dp-line-note"));
    item.add(elc("div", "dp-slip__row")(elt("span", std::move(qty), "dp-num"), elt("span", r.total, "dp-num")));
    items.add(std::move(item));
  }
  page.add(slipSection(std::move(items)));

  Node totals = totalsBlock(v.slipTotalRows);
  Node money = fragment(std::move(totals));
  // The slip has no VAT table, so the exemption line depends only on exemptCodes, unlike
  // vatSummary's allExempt branch.
  if (!v.exemptCodes.empty()) money.add(elt("p", v.exemptionLine, "dp-exemption"));
  if (!v.otherTaxExemptions.empty()) money.add(elt("p", v.otherTaxExemptions, "dp-exemption"));
  page.add(slipSection(std::move(money)));

  if (!v.bankLines.empty()) {
    Node bank = fragment();
    for (const auto& l : v.bankLines)
      if (!l.starts_with("SWIFT ")) bank.add(elt("div", l, "dp-num"));
    page.add(slipSection(std::move(bank)));
  }
  Node end = elc("div", "dp-slip__sec dp-slip__end");
  if (v.showQr) end.add(qr(v, kQrSlip));
  if (!v.footer.empty()) end.add(elt("p", v.footer, "dp-slip__thanks"));
  end.add(elt("div", v.footLine, "dp-foot__line"));
  page.add(std::move(end));
}

}  // namespace

// The classes name the size, layout code and header style, for example dpaper dpaper--a4
// dpaper--modern dpaper--th-{code}. The layout body is chosen as receipt, then sidebar, then the
// A4 family.
Node renderPaper(const PaperValues& v, bool scaled) {
  const bool receipt = v.layout == PaperLayout::receipt80;
  Node page = article();
  page.cls("dpaper");
  page.cls(receipt ? "dpaper--receipt80" : "dpaper--a4");
  page.cls("dpaper--" + std::string(layoutCode(v.layout)));
  page.cls("dpaper--th-" + std::string(headerStyleCode(v.headerStyle)));
  // Only English maps to "en"; every other language is marked pt-AO.
  page.attr("lang", v.language == documents::Language::en ? "en" : "pt-AO");
  page.attr("aria-label", v.typeLabel + " " + v.fullNumber);
  // Validated colours only: every value comes out of the palette as "#rrggbb".
  page.attr("style", "--dp-brand:" + v.colors.brand + ";--dp-soft:" + v.colors.soft + ";--dp-on:" + v.colors.onBrand +
                         ";--dp-brand-text:" + v.colors.brandText);
  if (receipt)
    receiptPage(v, page);
  else if (v.layout == PaperLayout::sidebar)
    sidebarPage(v, page);
  else
    a4Body(v, page);
  // The stamp is appended after all the page content.
  page.add(stamp(v));
  // Unscaled, the bare article is returned without the scaler wrapper.
  if (!scaled) return page;
  return paperScaler(receipt ? receiptWidth : a4Width, std::move(page));
}

Node documentPaper(const companies::Company& company, const PaperData& data, const PaperOptions& options) {
  // Derives the values and draws them in one call; options.scaled decides whether the scaler wraps
  // the page.
  return renderPaper(derivePaper(company, data, options), options.scaled);
}

Node paperScaler(int pageWidth, Node content) {
  // data-paper-width carries the page's fixed width for paper.js; the inner div is the element
  // holding the page itself.
  return elc("div", "dp-scaler").attr("data-paper-width", pageWidth)(elc("div", "dp-scaler__inner")(std::move(content)));
}

}  // namespace nimbora::output::ui
