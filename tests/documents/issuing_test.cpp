// Saving, issuing, numbering, deleting drafts and voiding through the local documents service,
// on a real store file.
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;
using test::input;

namespace {

// The code and message of the AppError `f` throws.
template <class F>
std::pair<std::string, std::string> refusal(F&& f) {
  // Any exception other than AppError passes through to the test.
  try {
    f();
  } catch (const core::AppError& e) {
    return {e.code(), e.message()};
  }
  // Marks "nothing thrown". Tests compare against "(nenhum)" to assert success.
  return {"(nenhum)", ""};
}

// `world` is declared before `docs` and `ctx` because members are built in declaration order, and
// both references are bound from it.
struct Issuing : ::testing::Test {
  test::World world{test::documentsAlone()};
  DocumentService& docs = world.docs();
  core::Context& ctx = world.admin();

  // `true` asks the service to issue, not to keep a draft.
  Document issue(DocumentInput in) { return docs.save(ctx, in, true); }
  // Uses the shared input helper: customer c-1 and one line of `amount` at 14 %, with a payment
  // method set for types paid on issue.
  Document issue(DocumentType type, const std::string& date, double amount = 1000) {
    return issue(input(type, date, amount));
  }
  // Reads the series counter straight from the store for tenant 't-kianda', bypassing the service,
  // so tests can see whether numbers were consumed.
  long long seriesNext(const std::string& code) {
    long long n = 0;
    world.sql([&](store::Db& db) {
      db << "SELECT next_number FROM document_series WHERE tenant_id = 't-kianda' AND code = :c", soci::use(code),
          soci::into(n);
    });
    return n;
  }
  long long count(const std::string& where = "1 = 1") {
    long long n = 0;
    // Counts rows in documents across every tenant and status unless `where` narrows it; the
    // default "1 = 1" counts them all.
    world.sql([&](store::Db& db) { db << "SELECT count(*) FROM documents WHERE " + where, soci::into(n); });
    return n;
  }
};

}  // namespace

TEST_F(Issuing, StatusAndPaidFollowTheType) {
  // FR is paid on issue, so paid equals the total: 1000 × 1.14 = 1140.
  auto fr = issue(DocumentType::FR, "2026-03-05");
  EXPECT_EQ(fr.status, DocumentStatus::paid);
  EXPECT_EQ(fr.paid, fr.total);
  EXPECT_EQ(fr.total, 1140);
  EXPECT_EQ(fr.fullNumber, "FR FR2601S1N/1");
  EXPECT_EQ(fr.agtStatus, AgtStatus::pending);
  EXPECT_TRUE(fr.simulated);
  // The hash input is the full number, the issue date and the total joined with no separator: "FR
  // FR2601S1N/1" + "2026-03-05" + "1140".
  EXPECT_EQ(fr.hash, documentHash("FR FR2601S1N/12026-03-051140"));
  EXPECT_EQ(fr.issuedAt, "2026-03-05T10:00:00.000Z");
  // Customer name and NIF are copied from fake customer c-1 when the document is issued.
  EXPECT_EQ(fr.customerName, "Bela Vista Comércio, Lda.");
  EXPECT_EQ(fr.customerNif, "5417000001");

  auto ft = issue(DocumentType::FT, "2026-03-05");
  EXPECT_EQ(ft.status, DocumentStatus::pending);
  EXPECT_EQ(ft.paid, 0);

  // PP uses an internal series formatted as year/four digits and is not sent to AGT.
  auto pp = issue(DocumentType::PP, "2026-03-05");
  EXPECT_EQ(pp.fullNumber, "PP 2026/0001");
  EXPECT_EQ(pp.agtStatus, AgtStatus::not_applicable);

  // A draft takes no number and no hash, yet its series is already chosen.
  auto draft = docs.save(ctx, input(DocumentType::FT, "2026-03-05"), false);
  EXPECT_EQ(draft.status, DocumentStatus::draft);
  EXPECT_EQ(draft.number, std::nullopt);
  EXPECT_EQ(draft.fullNumber, "Rascunho");
  EXPECT_EQ(draft.agtStatus, AgtStatus::not_applicable);
  EXPECT_EQ(draft.hash, std::nullopt);
  EXPECT_EQ(draft.series, "FT2601S1N");
  // Reading back returns exactly what issuing returned.
  EXPECT_EQ(docs.get(ctx, ft.id), ft);
  // Issuing moves the series on; a draft does not.
  EXPECT_EQ(seriesNext("FT2601S1N"), 2);
}

TEST_F(Issuing, DraftsChangeUntilIssuedAndNeverAfter) {
  auto draft = docs.save(ctx, input(DocumentType::FT, "2026-03-04"), false);
  // The clock moves one hour so the check on createdAt shows that a later save keeps the first
  // creation time.
  world.clock().advance(std::chrono::hours(1));
  auto again = input(DocumentType::FT, "2026-03-05", 2000);
  again.id = draft.id;
  // A different user edits the draft; createdBy still records whoever created it.
  auto& other = world.as("sales");
  auto saved = docs.save(other, again, false);
  EXPECT_EQ(saved.id, draft.id);
  // 2000 × 1.14.
  EXPECT_EQ(saved.total, 2280);
  EXPECT_EQ(saved.createdBy, "u-1");
  EXPECT_EQ(saved.createdAt, draft.createdAt);

  // Issuing the draft keeps its id and gives it number 1 without adding a row.
  auto issued = docs.save(ctx, again, true);
  EXPECT_EQ(issued.id, draft.id);
  EXPECT_EQ(issued.number, 1);
  EXPECT_EQ(count(), 1);

  auto [code, message] = refusal([&] { docs.save(ctx, again, true); });
  EXPECT_EQ(code, "immutable");
  EXPECT_EQ(message, "Documentos emitidos não podem ser editados.");
  EXPECT_EQ(refusal([&] { docs.deleteDraft(ctx, issued.id); }).first, "immutable");
  EXPECT_EQ(docs.get(ctx, issued.id).total, 2280);

  // A deleted draft is gone entirely, so reading it reports not_found.
  auto second = docs.save(ctx, input(DocumentType::FT, "2026-03-05"), false);
  docs.deleteDraft(ctx, second.id);
  EXPECT_EQ(refusal([&] { docs.get(ctx, second.id); }).first, "not_found");
}

TEST_F(Issuing, VoidedNumbersStayTaken) {
  issue(DocumentType::FT, "2026-03-01");
  auto second = issue(DocumentType::FT, "2026-03-02");
  // `true` marks the void as a data error, which an issued FT needs to be voided directly (see
  // VoidingHasItsLimits).
  docs.voidDocument(ctx, second.id, "Erro no NIF do cliente", true);
  auto third = issue(DocumentType::FT, "2026-03-02");
  // Voided number 2 is not reused, so the next FT takes 3.
  EXPECT_EQ(third.number, 3);
  EXPECT_EQ(third.fullNumber, "FT FT2601S1N/3");
}

TEST_F(Issuing, DatesFollowNumbersWithinASeries) {
  issue(DocumentType::FT, "2026-03-04");
  // The 2nd comes before the series' last date, the 4th.
  auto [code, message] = refusal([&] { issue(DocumentType::FT, "2026-03-02"); });
  EXPECT_EQ(code, "validation");
  EXPECT_EQ(message,
            "A data de emissão é anterior à do último documento da série FT2601S1N (04/03/2026). A numeração tem de "
            "seguir a ordem das datas.");
  // Another type has its own series; a draft is not checked.
  EXPECT_NO_THROW(issue(DocumentType::FR, "2026-03-02"));
  EXPECT_NO_THROW(docs.save(ctx, input(DocumentType::FT, "2026-03-02"), false));
  // Today in Angola is 5 March until 23:00 UTC; the 6th is future until then.
  EXPECT_EQ(refusal([&] { issue(DocumentType::FT, "2026-03-06"); }).second, "A data de emissão não pode ser futura.");
  world.clock().set(test::kNow + std::chrono::hours(13));  // 23:00 UTC, midnight in Luanda
  // Refused issues consumed no number, so this one is 2.
  EXPECT_EQ(issue(DocumentType::FT, "2026-03-06").number, 2);
}

TEST_F(Issuing, CreditNotesNeverCreditMoreThanIsLeft) {
  // The exempt helper keeps totals exact (1000, not 1140), so the credit arithmetic below reads
  // plainly.
  auto ft = issue(test::exempt(DocumentType::FT, "2026-03-01", 1000));
  ASSERT_EQ(ft.total, 1000);
  auto note = [&](double total) {
    auto in = test::exempt(DocumentType::NC, "2026-03-05", total);
    in.relatedTo = ft.id;
    in.notes = "Retificação: devolução parcial";
    return in;
  };
  auto first = issue(note(500));
  EXPECT_EQ(first.total, 500);
  // 1000 − 500 already credited leaves 500, and 600 exceeds it.
  auto [code, message] = refusal([&] { issue(note(600)); });
  EXPECT_EQ(code, "validation");
  EXPECT_EQ(message, "E42: O valor a creditar (600) excede o montante ainda não creditado (500) de FT FT2601S1N/1.");
  // A draft credit note credits nothing yet.
  docs.save(ctx, note(400), false);
  // Voiding the 500 note frees its amount, so 1000 is left and 600 now fits.
  docs.voidDocument(ctx, first.id, "Nota emitida por engano", true);
  EXPECT_EQ(issue(note(600)).total, 600);

  auto words = note(10);
  words.notes = "Devolução";
  EXPECT_EQ(refusal([&] { issue(words); }).second,
            "A nota de crédito deve conter a expressão «anulação» ou «retificação» e o motivo, nas observações.");
  auto orphan = note(10);
  orphan.relatedTo.reset();
  EXPECT_EQ(refusal([&] { issue(orphan); }).second, "A nota de crédito tem de referir o documento que retifica.");
  // A draft FT is neither issued nor voided, and it still fails the "issued and not voided" rule.
  auto draftFt = docs.save(ctx, input(DocumentType::FT, "2026-03-05"), false);
  auto onDraft = note(10);
  onDraft.relatedTo = draftFt.id;
  EXPECT_EQ(refusal([&] { issue(onDraft); }).second,
            "A nota de crédito só retifica documentos emitidos e não anulados.");
  auto otherCustomer = note(10);
  otherCustomer.customerId = "c-2";
  EXPECT_EQ(refusal([&] { issue(otherCustomer); }).second,
            "A nota de crédito tem de ser do mesmo cliente do documento que retifica.");
}

TEST_F(Issuing, ExemptCompaniesExemptEveryLineButOnCorrections) {
  // Gives the tenant an exemption code, so every line it issues is made exempt.
  world.sql([](store::Db& db) { db << "UPDATE tenants SET tax_code = 'M04' WHERE id = 't-kianda'"; });
  auto in = input(DocumentType::FT, "2026-03-05");
  // A second line of 2 × 50 at 7 % is forced to 0 % as well.
  in.lines.push_back(test::line(2, 50, 7));
  auto ft = issue(in);
  for (const auto& l : ft.lines) {
    EXPECT_EQ(l.taxRate, 0);
    EXPECT_EQ(l.exemptionCode, "M04");
  }
  // 1000 + 100 with no tax.
  EXPECT_EQ(ft.total, 1100);
  EXPECT_EQ(ft.tax, 0);

  // A credit note relating to a document keeps the lines it was given.
  auto nc = input(DocumentType::NC, "2026-03-05", 100);
  // Related to the FT, so the company's M04 is not imposed; the line's own M10 stays.
  nc.relatedTo = ft.id;
  nc.notes = "Anulação parcial";
  nc.lines[0].taxRate = 0;
  nc.lines[0].exemptionCode = "M10";
  auto note = issue(nc);
  EXPECT_EQ(note.lines[0].exemptionCode, "M10");
}

TEST_F(Issuing, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(DocumentInput&)> change;
    const char* code;
    const char* message;
  } cases[] = {
      {"cliente", [](DocumentInput& in) { in.customerId = "c-404"; }, "validation", "Selecione um cliente."},
      {"linhas", [](DocumentInput& in) { in.lines.clear(); }, "validation", "Adicione pelo menos uma linha."},
      {"retenção", [](DocumentInput& in) { in.withholdingType = "IVA"; }, "validation", "Tipo de retenção inválido."},
      {"cativação", [](DocumentInput& in) { in.vatWithholdingPct = 30; }, "validation",
       "A cativação de IVA é de 50% ou 100%."},
      {"isenção", [](DocumentInput& in) { in.lines[0].taxRate = 0; }, "validation", "Indique o motivo de isenção."},
      {"vencimento", [](DocumentInput& in) { in.dueDate = "2026-03-01"; }, "validation",
       "O vencimento não pode ser anterior à emissão."},
      {"data", [](DocumentInput& in) { in.issueDate = "2026-02-30"; }, "validation", "Data de emissão inválida."},
      {"câmbio", [](DocumentInput& in) { in.exchangeRate = 0; }, "validation", "Câmbio inválido"},
      {"quantidade", [](DocumentInput& in) { in.lines[0].quantity = -1; }, "validation",
       "Linha 1: quantidade, preço, desconto ou taxa inválidos."},
      {"recibo", [](DocumentInput& in) { in.type = DocumentType::RG; }, "validation",
       "Os recibos emitem-se ao registar um pagamento, não como documento."},
      {"correção", [](DocumentInput& in) { in.corrects = "nada"; }, "validation", "Documento a corrigir não encontrado."},
      {"série", [](DocumentInput& in) { in.series = "FT2699S1N"; }, "no_series",
       "Não há uma série autorizada pela AGT para FT em 2026. Peça uma série em Configurações, Séries e documentos."},
  };
  // Each case changes one field of a fresh FT input; the refusal's code and message must both
  // match.
  for (const auto& c : cases) {
    auto in = input(DocumentType::FT, "2026-03-05");
    c.change(in);
    EXPECT_EQ(refusal([&] { issue(in); }), (std::pair<std::string, std::string>{c.code, c.message})) << c.what;
  }
  // An FR with a payment method is issued, and it is the only document this test writes.
  EXPECT_EQ(refusal([&] { issue(input(DocumentType::FR, "2026-03-05")); }).first, "(nenhum)");
  auto noMethod = input(DocumentType::FR, "2026-03-05");
  noMethod.paymentMethod = " ";
  // A blank payment method counts as none.
  EXPECT_EQ(refusal([&] { issue(noMethod); }).second, "Indique a forma de pagamento.");
  // Only the FR was written; none of the refused FTs left a row.
  EXPECT_EQ(count(), 1);
  // FR has its own series, so the FT counter never moved.
  EXPECT_EQ(seriesNext("FT2601S1N"), 1);
}

TEST_F(Issuing, WhoMayIssueAndForWhichCompany) {
  auto in = input(DocumentType::FT, "2026-03-05");
  // Read-only users may not issue.
  EXPECT_EQ(refusal([&] { docs.save(world.as("readonly"), in, true); }).first, "forbidden");
  // An admin of another tenant may not issue for this one.
  EXPECT_EQ(refusal([&] { docs.save(world.as("admin", "t-outra"), in, true); }).first, "forbidden");
  // With the third argument false, this sales user is refused with email_unverified when issuing,
  // but may still save a draft.
  auto [code, message] = refusal([&] { docs.save(world.as("sales", "t-kianda", false), in, true); });
  EXPECT_EQ(code, "email_unverified");
  EXPECT_EQ(message, "Verifique o seu email antes de emitir documentos.");
  // An unverified user may still keep a draft.
  EXPECT_NO_THROW(docs.save(world.as("sales", "t-kianda", false), in, false));

  // A blank city leaves the company data incomplete, which blocks issuing an FT.
  world.sql([](store::Db& db) { db << "UPDATE tenants SET city = ' ' WHERE id = 't-kianda'"; });
  EXPECT_EQ(refusal([&] { issue(in); }).second,
            "Para emitir, complete os dados da empresa (nome, NIF, morada e cidade) em Configurações → Empresa.");
  // Internal documents are not reported, so they are not held back.
  EXPECT_NO_THROW(issue(input(DocumentType::PP, "2026-03-05")));

  // Sales may issue this OR but may not void it.
  auto ft = docs.save(world.as("sales"), input(DocumentType::OR, "2026-03-05"), true);
  EXPECT_EQ(refusal([&] { docs.voidDocument(world.as("sales"), ft.id, "Cliente desistiu"); }).first, "forbidden");
  // Another company cannot even see it.
  EXPECT_EQ(refusal([&] { docs.get(world.as("admin", "t-mulemba"), ft.id); }).first, "not_found");
}

TEST_F(Issuing, OneIssueKeyIssuesOneDocument) {
  auto in = input(DocumentType::FT, "2026-03-05");
  in.issueKey = "7f1c2b9e-5d3a-4e8f-9a10-2b3c4d5e6f70";
  const Document first = issue(in);
  // Sent again, even with other figures (a retry after an edit the server never saw): the same document.
  auto again = in;
  again.lines = {test::line(2, 500)};
  // Different lines, same key: the first document comes back unchanged rather than a new one being
  // made.
  const Document second = issue(again);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.fullNumber, "FT FT2601S1N/1");
  EXPECT_EQ(second.total, first.total);
  EXPECT_EQ(count("type = 'FT'"), 1);
  // Only one number was consumed.
  EXPECT_EQ(seriesNext("FT2601S1N"), 2);

  // Another key, or none, is another document; the key means nothing to a draft or another company.
  in.issueKey = "0a1b2c3d-0000-4000-8000-000000000001";
  EXPECT_EQ(issue(in).fullNumber, "FT FT2601S1N/2");
  in.issueKey.reset();
  EXPECT_EQ(issue(in).fullNumber, "FT FT2601S1N/3");
  in.issueKey = "7f1c2b9e-5d3a-4e8f-9a10-2b3c4d5e6f70";
  // With `false` the key is ignored and an ordinary draft is saved.
  EXPECT_EQ(docs.save(ctx, in, false).status, DocumentStatus::draft);
  // The key is scoped to the tenant, so t-mulemba gets its own document.
  EXPECT_NE(docs.save(world.as("admin", "t-mulemba"), in, true).id, first.id);
  // Issued FTs of t-kianda: keyed, new key, and no key, so 3.
  EXPECT_EQ(count("type = 'FT' AND tenant_id = 't-kianda' AND status <> 'draft'"), 3);

  // A key the page could not have made is refused, and nothing is written.
  in.issueKey = "x'; DROP";
  // A malformed key is refused with validation and writes nothing, so the count stays 3.
  EXPECT_EQ(refusal([&] { issue(in); }),
            std::make_pair(std::string("validation"),
                           std::string("Pedido de emissão sem identificação válida. Recarregue a página.")));
  EXPECT_EQ(count("type = 'FT' AND tenant_id = 't-kianda' AND status <> 'draft'"), 3);
}

TEST_F(Issuing, SeriesComeFromTheCompany) {
  // No active internal series for PP this year.
  world.sql([](store::Db& db) { db << "UPDATE document_series SET active = 0 WHERE id = 'int-PP-2026'"; });
  // Even a draft needs an active series, so the save fails with no_series.
  auto [code, message] = refusal([&] { docs.save(ctx, input(DocumentType::PP, "2026-03-05"), false); });
  EXPECT_EQ(code, "no_series");
  EXPECT_EQ(message, "Não há uma série ativa para PP em 2026. Crie uma em Configurações, Séries e documentos.");

  // A reported type without a series gets a simulated one, as AGT would give it.
  world.sql([](store::Db& db) { db << "DELETE FROM document_series WHERE type = 'FT' AND tenant_id = 't-kianda'"; });
  // With the FT series deleted, the preview and the issue both fall back to a simulated series
  // starting at 1.
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::FT, "", "2026-03-05"), "FT FT2601S1N/1");
  EXPECT_EQ(issue(DocumentType::FT, "2026-03-05").fullNumber, "FT FT2601S1N/1");

  // A portal series takes over, from the first number of its range to the last.
  PortalSeriesInput portal;
  portal.type = "FT";
  portal.code = "ft26a1s1n";
  portal.year = 2026;
  portal.establishment = "SEDE";
  portal.first = 99;
  portal.last = 100;
  // The code is stored upper-cased, and numbering starts at the range's first number, 99.
  auto registered = world.series().registerPortalSeries(ctx, portal);
  EXPECT_EQ(registered.code, "FT26A1S1N");
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::FT, "", "2026-03-05"), "FT FT26A1S1N/99");
  EXPECT_EQ(issue(DocumentType::FT, "2026-03-05").number, 99);
  EXPECT_EQ(issue(DocumentType::FT, "2026-03-05").number, 100);
  // After 99 and 100 the range is used up.
  auto exhausted = refusal([&] { issue(DocumentType::FT, "2026-03-05"); });
  EXPECT_EQ(exhausted.first, "series_exhausted");
  EXPECT_EQ(exhausted.second, "A série FT26A1S1N esgotou a numeração autorizada. Peça a extensão da série à AGT.");
  // The counter sits one past the last number; the refused issue did not move it further.
  EXPECT_EQ(seriesNext("FT26A1S1N"), 101);

  // The twelfth PP of the year.
  world.sql([](store::Db& db) { db << "UPDATE document_series SET active = 1 WHERE id = 'int-PP-2026'"; });
  Document pp;
  // No PP was issued earlier in this test (the draft save above was refused), so the 12th is
  // number 12, padded to "0012".
  for (int i = 0; i < 12; ++i) pp = issue(DocumentType::PP, "2026-03-05");
  EXPECT_EQ(pp.fullNumber, "PP 2026/0012");
}

TEST_F(Issuing, PortalRangeEndsAtItsLastNumber) {
  PortalSeriesInput portal;
  portal.type = "FT";
  portal.code = "FT26A1S1N";
  portal.year = 2026;
  portal.establishment = "SEDE";
  portal.first = 1;
  portal.last = 100;
  world.series().registerPortalSeries(ctx, portal);
  // Numbers 1 to 100 all succeed, and the 101st is refused.
  for (int i = 0; i < 100; ++i) issue(DocumentType::FT, "2026-03-05", 10);
  auto [code, message] = refusal([&] { issue(DocumentType::FT, "2026-03-05", 10); });
  EXPECT_EQ(code, "series_exhausted");
  EXPECT_EQ(count("type = 'FT'"), 100);
}

TEST_F(Issuing, VoidingHasItsLimits) {
  auto ft = issue(DocumentType::FT, "2026-03-01");
  // Without the data-error flag, an issued FT may not be voided directly.
  auto [code, message] = refusal([&] { docs.voidDocument(ctx, ft.id, "Cliente desistiu"); });
  EXPECT_EQ(code, "use_credit_note");
  EXPECT_EQ(message,
            "A anulação direta só é permitida por erro nos dados do cliente ou da empresa (Decreto Presidencial 71/25, "
            "art. 8.º, 8). Para anular a operação ou corrigir valores, emita uma Nota de Crédito.");
  // With the flag set, the reason " erro " is refused as if no reason were given.
  EXPECT_EQ(refusal([&] { docs.voidDocument(ctx, ft.id, " erro ", true); }).second, "Indique o motivo da anulação.");

  auto nc = input(DocumentType::NC, "2026-03-05", 100);
  nc.relatedTo = ft.id;
  nc.notes = "Anulação parcial";
  auto note = issue(nc);
  // The issued credit note blocks the void until it is voided itself.
  EXPECT_EQ(refusal([&] { docs.voidDocument(ctx, ft.id, "NIF do cliente errado", true); }).second,
            "Este documento tem notas de crédito ou débito emitidas. Anule-as primeiro.");
  docs.voidDocument(ctx, note.id, "Nota emitida por engano", true);

  auto receipt = docs.registerPayment(ctx, ft.id, 100, "Numerário").receipt;
  // The receipt from a payment also blocks the void, and the message names its full number.
  EXPECT_EQ(refusal([&] { docs.voidDocument(ctx, ft.id, "NIF do cliente errado", true); }).second,
            "Anule primeiro o recibo " + receipt.fullNumber + " associado a este documento.");
  // The receipt is voided without the flag.
  docs.voidDocument(ctx, receipt.id, "Pagamento devolvido");
  auto voided = docs.voidDocument(ctx, ft.id, "  NIF do cliente errado ", true);
  EXPECT_EQ(voided.status, DocumentStatus::void_);
  // The stored reason has its surrounding spaces trimmed.
  EXPECT_EQ(voided.voidReason, "NIF do cliente errado");
  EXPECT_EQ(voided.voidedAt, "2026-03-05T10:00:00.000Z");
  EXPECT_EQ(refusal([&] { docs.voidDocument(ctx, ft.id, "outra vez", true); }).second, "O documento já está anulado.");

  // Pro-formas and delivery notes are voided directly.
  auto pp = issue(DocumentType::PP, "2026-03-05");
  // PP needs no data-error flag.
  EXPECT_EQ(docs.voidDocument(ctx, pp.id, "Proposta recusada").status, DocumentStatus::void_);
  auto draft = docs.save(ctx, input(DocumentType::FT, "2026-03-05"), false);
  EXPECT_EQ(refusal([&] { docs.voidDocument(ctx, draft.id, "Não serve"); }).second,
            "Elimine o rascunho em vez de o anular.");
}

TEST_F(Issuing, CorrectionReplacesARejectedDocument) {
  auto rejected = input(DocumentType::FT, "2026-03-01");
  rejected.dueDate = "2026-03-31";
  auto ft = issue(rejected);
  auto notYet = docs.prepareCorrection(ctx, ft.id);
  // The FT is still pending at AGT, so it is not yet rejected and cannot be corrected.
  EXPECT_EQ(refusal([&] { issue(notYet); }).second, "Só se corrige um documento rejeitado pela AGT e ainda não anulado.");
  // Marks the FT as rejected directly in the store, with AGT's message.
  world.sql([&](store::Db& db) {
    db << "UPDATE documents SET agt_status = 'error', agt_message = 'NIF do adquirente não corresponde.' WHERE id = :id",
        soci::use(ft.id);
  });
  auto receipt = docs.registerPayment(ctx, ft.id, 100, "Numerário").receipt;
  auto correction = docs.prepareCorrection(ctx, ft.id);
  // The correction is dated today (5 March), not with the original's 1 March.
  EXPECT_EQ(correction.issueDate, "2026-03-05");
  // The receipt on the rejected FT blocks the correction with invalid_state.
  EXPECT_EQ(refusal([&] { issue(correction); }).first, "invalid_state");
  docs.voidDocument(ctx, receipt.id, "Recibo a reemitir");
  auto wrongType = correction;
  wrongType.type = DocumentType::FR;
  wrongType.paymentMethod = "Numerário";
  EXPECT_EQ(refusal([&] { issue(wrongType); }).second, "A correção tem de ser do mesmo tipo do documento rejeitado.");

  // The correction takes the next number, 2, and links back to the rejected document.
  auto fixed = issue(correction);
  EXPECT_EQ(fixed.number, 2);
  EXPECT_EQ(fixed.correctsId, ft.id);
  EXPECT_EQ(fixed.rejectedDocumentNo, "FT FT2601S1N/1");
  auto old = docs.get(ctx, ft.id);
  EXPECT_EQ(old.status, DocumentStatus::void_);
  // The old reason joins "Rejeitado pela AGT; corrigido por" with the new full number, then the
  // AGT message.
  EXPECT_EQ(old.voidReason, "Rejeitado pela AGT; corrigido por FT FT2601S1N/2. NIF do adquirente não corresponde.");
}

TEST_F(Issuing, PrintsAreCountedAndLogged) {
  auto draft = docs.save(ctx, input(DocumentType::FT, "2026-03-05"), false);
  // Printing a draft returns 0.
  EXPECT_EQ(docs.markPrinted(ctx, draft.id), 0);
  auto ft = issue(DocumentType::FT, "2026-03-05");
  // A read-only user may print, and the count reaches 1.
  EXPECT_EQ(docs.markPrinted(world.as("readonly"), ft.id), 1);
  // Five seconds apart, so the two print events have different times.
  world.clock().advance(std::chrono::seconds(5));
  EXPECT_EQ(docs.markPrinted(ctx, ft.id), 2);
  auto events = world.store().read([&](store::Db& db) { return documentEvents(db, "t-kianda", ft.id); });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DocumentEventKind::print);
  // events[1] holds copy 1 by readonly, the first print, so the list runs newest first.
  EXPECT_EQ(events[1].detail, (nlohmann::json{{"copy", 1}}));
  EXPECT_EQ(events[1].byName, "Utilizador readonly");
  EXPECT_EQ(docs.get(ctx, ft.id).printCount, 2);

  world.sql([&](store::Db& db) {
    db << "UPDATE documents SET agt_status = 'error', agt_message = 'x' WHERE id = :id", soci::use(ft.id);
  });
  // A retry sets AGT status back to pending and clears the stored message.
  auto retried = docs.retryAgt(ctx, ft.id);
  EXPECT_EQ(retried.agtStatus, AgtStatus::pending);
  EXPECT_EQ(retried.agtMessage, std::nullopt);
  // A draft was never sent to AGT, so retrying it fails with invalid_state.
  EXPECT_EQ(refusal([&] { docs.retryAgt(ctx, draft.id); }).first, "invalid_state");
}
