// The document page, receipts and the document hub in a browser: receipts from the page and from
// the receipt page with the withholding shares, voiding with the party-error box, the actions each
// state offers, the "Mês anterior" period on a fixed clock, the AGT count and the CSV export,
// axe checks and screenshots. Documents are made through the editor's and customers' routes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, startServer, loadAxe } from "./support.mjs";

let server;
let browser;
let context;
let page;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;
const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10); // Angola's date
const nif = () => "54" + String(Math.floor(Math.random() * 1e8)).padStart(8, "0");

async function runAxe(p) {
  await loadAxe(p);
  const result = await p.evaluate(async () =>
    window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

// ---- Set-up through the application's own routes ----

async function post(url, form) {
  const body = new URLSearchParams();
  for (const [k, v] of form) body.append(k, String(v));
  const res = await page.request.post(url, {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true", "Content-Type": "application/x-www-form-urlencoded" },
    data: body.toString(),
  });
  return res;
}

async function createCustomer(name) {
  const res = await post("/clientes/novo", [["name", name], ["nif", nif()], ["country", "AO"], ["city", "Luanda"], ["address", "Rua 1"]]);
  const to = res.headers()["hx-redirect"] || "";
  const m = to.match(/\/clientes\/([^?]+)/);
  assert.ok(m, "customer created: " + res.status() + " " + (await res.text()).slice(0, 200));
  return m[1];
}

// Issues a document; `lines` as [description, quantity, unitPrice, taxRate, kind]. Null when the
// service refuses it (a date before the series' last one).
function documentForm(doc) {
  const form = [["type", doc.type], ["customerId", doc.customerId], ["issueDate", doc.issueDate || today],
    ["dueDate", doc.dueDate || doc.issueDate || today], ["currency", "AOA"]];
  if (doc.withholdingRate) form.push(["withholdingRate", doc.withholdingRate], ["withholdingType", doc.withholdingType]);
  if (doc.paymentMethod) form.push(["paymentMethod", doc.paymentMethod]);
  if (doc.relatedTo) form.push(["relatedTo", doc.relatedTo]);
  if (doc.notes) form.push(["notes", doc.notes]);
  doc.lines.forEach(([description, quantity, unitPrice, taxRate, kind], i) => {
    const id = "x" + i;
    form.push(["line", id], [`l.${id}.description`, description], [`l.${id}.quantity`, quantity], [`l.${id}.unit`, "Un"],
      [`l.${id}.unitPrice`, unitPrice], [`l.${id}.taxRate`, taxRate], [`l.${id}.kind`, kind || "product"]);
    if (taxRate === 0) form.push([`l.${id}.exemptionCode`, "M10"]);
  });
  return form;
}

async function issue(doc, { mustIssue = true } = {}) {
  const res = await post("/documentos/editor/emitir?confirmar=1", documentForm(doc));
  const trigger = res.headers()["hx-trigger"] || "";
  const m = trigger.match(/\/documentos\/([0-9a-f-]+)/);
  if (!m && mustIssue) assert.fail("document issued: " + res.status() + " " + trigger + " " + (await res.text()).slice(0, 300));
  return m ? m[1] : null;
}

async function saveDraft(doc) {
  const res = await post("/documentos/editor/guardar", documentForm(doc));
  const m = (res.headers()["hx-trigger"] || "").match(/\/documentos\/([0-9a-f-]+)/);
  assert.ok(m, "draft saved: " + res.status() + " " + (await res.text()).slice(0, 300));
  return m[1];
}

// An FT of 1 140,00 Kz with II withholding to a customer of its own, 570 of it already received.
async function partPaidInvoice() {
  const customer = await createCustomer("Serviços Kwanza Lda");
  const ft = await issue({ type: "FT", customerId: customer, withholdingRate: 6.5, withholdingType: "II",
    lines: [["Consultoria", 1, 1000, 14, "service"]] });
  const paid = await post(`/documentos/${ft}/recibo`, [["valor", "570"], ["forma", "Transferência bancária"]]);
  assert.ok(paid.ok(), "receipt registered: " + paid.status());
  return { customer, ft };
}

const february = {};
const toast = (text) => page.locator(".toast", { hasText: text }).first().waitFor();
const moreActions = async () => {
  await page.getByText("Mais ações").click();
  return page.locator(".doc-actions .menu__panel");
};

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
  context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
  // Backdated documents first: later issues would close the series to earlier dates. A series
  // that already went further (demo data) refuses them, and its own February documents stand in.
  const customer = await createCustomer("Cliente de Fevereiro");
  for (const date of ["2026-01-31", "2026-02-01", "2026-02-28", "2026-03-01"]) {
    february[date] = await issue({ type: "FT", customerId: customer, issueDate: date, dueDate: date, lines: [["Item", 1, 10, 14]] },
      { mustIssue: false });
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("document page and receipts", () => {
  test("the 1140 invoice with II withholding: summary, then a receipt of part of it from its page", async () => {
    const customerA = await createCustomer("Serviços Kwanza Lda");
    const ft = await issue({ type: "FT", customerId: customerA, withholdingRate: 6.5, withholdingType: "II",
      lines: [["Consultoria", 1, 1000, 14, "service"]] });
    await page.goto(`/documentos/${ft}`);
    const summary = page.locator("#painel-resumo");
    await summary.waitFor();
    assert.match(await summary.textContent(), /Total1 140,00 Kz/);
    assert.match(await summary.textContent(), /Retido pelo cliente−65,00 Kz/);
    assert.match(await summary.textContent(), /Total a pagar1 075,00 Kz/);
    assert.match(await page.locator(".doc-notices").textContent(), /Não pode ser editado nem apagado/);
    if (shots) await page.screenshot({ path: path.join(shots, "document-page.png"), fullPage: true });
    assert.deepEqual(await runAxe(page), []);

    await page.getByRole("button", { name: "Registar recibo" }).click();
    const dialog = page.locator("#dialogo-recibo");
    await dialog.getByText(/em dívida 1 140,00 Kz/).waitFor();
    assert.equal(await dialog.getByLabel("Valor a regularizar").inputValue(), "1140.00");
    await dialog.getByText("O cliente retém 65,00 Kz (retenção na fonte e IVA cativo) e paga 1 075,00 Kz.").waitFor();
    assert.equal(await dialog.getByLabel("Forma de pagamento").inputValue(), "Transferência bancária");

    await dialog.getByLabel("Valor a regularizar").fill("2000");
    await dialog.getByText("O valor tem de ser positivo e não exceder o valor em dívida.").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Emitir recibo" }).isDisabled(), true);
    await dialog.getByLabel("Valor a regularizar").fill("570");
    await dialog.getByText("O cliente retém 32,50 Kz (retenção na fonte e IVA cativo) e paga 537,50 Kz.").waitFor();
    await dialog.getByRole("button", { name: "Emitir recibo" }).click();
    await toast("Recibo emitido.");
    await page.waitForURL((u) => u.pathname !== `/documentos/${ft}`);

    // The receipt: void offered, no receipt action, nothing received or owed in its summary.
    assert.match(await page.locator("h1").first().textContent(), /^RG /);
    assert.equal(await page.getByRole("button", { name: "Registar recibo" }).count(), 0);
    assert.doesNotMatch(await page.locator("#painel-resumo").textContent(), /Recebido|Em dívida/);
    const menu = await moreActions();
    assert.equal(await menu.getByText("Anular documento").count(), 1);
    assert.equal(await menu.getByText("Emitir Nota de Crédito").count(), 0);
    assert.match(await page.locator("#painel-associados").textContent(), /Origem/);

    await page.goto(`/documentos/${ft}`);
    assert.match(await page.locator(".doc-title").textContent(), /Pago parcial/);
    assert.match(await page.locator("#painel-resumo").textContent(), /Em dívida570,00 Kz/);
    assert.match(await page.locator("#painel-associados").textContent(), /RG /);
  });

  test("one receipt for two documents from the receipt page", async () => {
    const { customer: customerA } = await partPaidInvoice();
    const second = await issue({ type: "FT", customerId: customerA, lines: [["Cadeira", 2, 250, 14]] });
    await page.goto("/documentos/recibo");
    await page.getByText("Escolha um cliente").waitFor();
    assert.equal(await page.getByLabel("Tipo de recibo").inputValue(), "RG");
    assert.equal(await page.getByLabel("Tipo de recibo").locator("option[value=RC]").count(), 0);
    await page.getByLabel("Cliente", { exact: true }).selectOption(customerA);
    await page.getByRole("checkbox", { name: /^Incluir FT / }).first().waitFor();
    const boxes = page.getByRole("checkbox", { name: /^Incluir / });
    assert.equal(await boxes.count(), 2);
    await boxes.nth(0).check();
    await boxes.nth(1).check();
    const summary = page.locator("#recibo-resumo");
    await summary.getByText("Total regularizado").waitFor();
    await page.waitForFunction(() => /Documentos2/.test(document.querySelector("#recibo-resumo").textContent));
    // 570 left on the first (32.50 of it withheld) and 570 on the second.
    assert.match(await summary.textContent(), /Total regularizado1 140,00 Kz/);
    assert.match(await summary.textContent(), /Retido pelo cliente−32,50 Kz/);
    assert.match(await summary.textContent(), /Valor recebido1 107,50 Kz/);

    const amount = page.locator(`input[name="valor-${second}"]`);
    await amount.fill("600");
    await summary.getByText("Há valores inválidos ou acima do que falta pagar.").waitFor();
    const submit = page.getByRole("button", { name: "Emitir recibo" });
    assert.equal(await submit.isDisabled(), true);
    await amount.fill("570");
    await page.waitForFunction(() => !document.querySelector("#recibo-emitir").disabled);
    // Straight from the amount to the button: the summary redrawn on leaving the field must not
    // swallow the click.
    await submit.click();
    await page.waitForURL((u) => /^\/documentos\/[0-9a-f-]+$/.test(u.pathname));
    await toast(/^Recibo RG .* emitido\.$/);
    assert.match(await page.locator("#painel-associados").textContent(), /Origem/);

    await page.goto(`/documentos/${second}`);
    assert.match(await page.locator(".doc-title").textContent(), /Pago/);
    assert.equal(await page.getByRole("button", { name: "Registar recibo" }).count(), 0);
  });

  test("voiding an FR needs the party-error box and a reason; then nothing more is offered", async () => {
    const customerA = await createCustomer("Papelaria Cunene");
    const fr = await issue({ type: "FR", customerId: customerA, paymentMethod: "Numerário", lines: [["Caneta", 3, 100, 14]] });
    await page.goto(`/documentos/${fr}`);
    let menu = await moreActions();
    assert.equal(await menu.getByText("Emitir Nota de Crédito").count(), 1);
    assert.equal(await menu.getByText("Emitir Nota de Débito").count(), 1);
    await menu.getByText("Anular documento").click();
    const dialog = page.locator("#dialogo-anular");
    await dialog.getByText(/A lei só permite anular diretamente uma fatura/).waitFor();
    const submit = dialog.getByRole("button", { name: "Anular documento" });
    await dialog.getByLabel("Motivo da anulação").fill("NIF do cliente errado");
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("O erro está nos dados do cliente ou da empresa").check();
    assert.equal(await submit.isDisabled(), false);
    await dialog.getByLabel("Motivo da anulação").fill("NIF ");
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("Motivo da anulação").fill("NIF do cliente errado");
    await submit.click();
    await toast("Documento anulado.");
    await page.locator("#aviso-anulado").waitFor();
    assert.match(await page.locator("#aviso-anulado").textContent(), /^Documento anulado em \d\d\/\d\d\/\d{4}\. Motivo: NIF do cliente errado$/);
    assert.match(await page.locator(".doc-title").textContent(), /Anulado/);
    menu = await moreActions();
    for (const label of ["Emitir Nota de Crédito", "Emitir Nota de Débito", "Anular documento", "Tornar recorrente"]) {
      assert.equal(await menu.getByText(label).count(), 0, label);
    }
    assert.match(await page.locator("#historico").textContent(), /Anulado/);
  });

  test("the void refusals speak the rules' own words", async () => {
    const customerA = await createCustomer("Talho Moxico");
    const fr = await issue({ type: "FR", customerId: customerA, paymentMethod: "Numerário", lines: [["Carne", 1, 500, 14]] });
    const cases = [
      [[["motivo", "  NIF "], ["erro_partes", "1"]], "Indique o motivo da anulação."],
      [[["motivo", "Cliente desistiu da compra"]],
        "A anulação direta só é permitida por erro nos dados do cliente ou da empresa (Decreto Presidencial 71/25, " +
        "art. 8.º, 8). Para anular a operação ou corrigir valores, emita uma Nota de Crédito."],
    ];
    for (const [form, message] of cases) {
      const res = await post(`/documentos/${fr}/anular`, form);
      assert.equal(res.status(), 422);
      assert.equal(await res.text(), message);
    }
    await page.goto(`/documentos/${fr}`);
    assert.doesNotMatch(await page.locator(".doc-title").textContent(), /Anulado/);
  });

  test("deleting a draft says so on the hub", async () => {
    const customerA = await createCustomer("Oficina Bengo");
    const draft = await saveDraft({ type: "FT", customerId: customerA, lines: [["Reparação", 1, 800, 14, "service"]] });
    await page.goto(`/documentos/${draft}`);
    await page.getByRole("button", { name: "Eliminar rascunho" }).click();
    await page.locator("#dialogo-eliminar").getByRole("button", { name: "Eliminar rascunho" }).click();
    await toast("Rascunho eliminado.");
    assert.equal(new URL(page.url()).pathname, "/documentos");
    const gone = await page.request.get(`/documentos/${draft}`);
    assert.equal(gone.status(), 404);
  });

  test("a credit note offers neither credit nor debit note, and can be voided", async () => {
    const customerA = await createCustomer("Mobiliário Huíla");
    const source = await issue({ type: "FT", customerId: customerA, lines: [["Mesa", 1, 100, 14]] });
    const nc = await issue({ type: "NC", customerId: customerA, relatedTo: source, notes: "Retificação: devolução da mesa",
      lines: [["Mesa", 1, 100, 14]] });
    await page.goto(`/documentos/${nc}`);
    const menu = await moreActions();
    assert.equal(await menu.getByText("Emitir Nota de Crédito").count(), 0);
    assert.equal(await menu.getByText("Emitir Nota de Débito").count(), 0);
    assert.equal(await menu.getByText("Anular documento").count(), 1);
    assert.match(await page.locator("#painel-associados").textContent(), /Origem/);
  });

  test("printing counts the copy in the history", async () => {
    const { customer: customerA, ft } = await partPaidInvoice();
    await page.goto(`/documentos/${ft}`);
    if (shots) {
      await page.setViewportSize({ width: 390, height: 844 });
      await page.screenshot({ path: path.join(shots, "document-page-narrow.png"), fullPage: true });
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto("/documentos/recibo");
      await page.getByLabel("Cliente", { exact: true }).selectOption(customerA);
      await page.getByRole("checkbox", { name: /^Incluir / }).first().check();
      await page.locator("#recibo-resumo", { hasText: "Documentos1" }).waitFor();
      await page.screenshot({ path: path.join(shots, "receipt-page.png"), fullPage: true });
      await page.goto(`/documentos/${ft}`);
    }
    await page.evaluate(() => { window.print = () => {}; });
    await page.getByRole("button", { name: "Imprimir ou PDF" }).click();
    await page.locator("#historico", { hasText: "Impresso" }).waitFor();
  });
});

describe("document hub", () => {
  test("Mês anterior on 15 March lists February only", async () => {
    const made = february;
    // A context of its own: the fixed clock stays in it.
    const own = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
    const page = await own.newPage();
    await signIn(page, "demo@nimbora.example");
    await chooseCompany(page, "Kianda Comércio e Serviços");
    await page.clock.setFixedTime(new Date("2026-03-15T10:00:00"));
    await page.goto("/documentos");
    await page.getByLabel("Período").selectOption("last-month");
    await page.locator("#periodo-intervalo", { hasText: "Período: 01/02/2026 a 28/02/2026" }).waitFor();
    const dates = await page.locator("#documentos-lista table.data tbody tr td:nth-child(5)").allTextContents();
    assert.ok(dates.length > 0, "February has documents");
    for (const d of dates) assert.match(d, /^\d\d\/02\/2026$/);
    const hrefs = await page.locator("#documentos-lista table.data tbody a.doc-number").evaluateAll((as) => as.map((a) => a.getAttribute("href")));
    if (made["2026-02-01"]) {
      assert.ok(hrefs.includes(`/documentos/${made["2026-02-01"]}`));
      assert.ok(hrefs.includes(`/documentos/${made["2026-02-28"]}`));
    }
    if (made["2026-01-31"]) assert.ok(!hrefs.includes(`/documentos/${made["2026-01-31"]}`));
    if (made["2026-03-01"]) assert.ok(!hrefs.includes(`/documentos/${made["2026-03-01"]}`));
    assert.match(new URL(page.url()).search, /periodo=last-month/);
    await own.close();
  });

  test("AGT count and CSV export of the selected rows", async () => {
    const customer = await createCustomer('Loja "Boa"; Lda');
    const ids = [];
    for (let i = 0; i < 3; i++) ids.push(await issue({ type: "FT", customerId: customer, lines: [["Artigo", 1, 100 + i, 14]] }));
    // One of them communicated, as the AGT workspace would leave it.
    execFileSync("sqlite3", [path.join(server.dataDir, "nimbora.db"), `UPDATE documents SET agt_status = 'communicated' WHERE id = '${ids[0]}'`]);

    await page.goto("/documentos?q=" + encodeURIComponent('Loja "Boa"'));
    const rows = page.locator("#documentos-lista table.data tbody tr");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 3);
    assert.match(await rows.filter({ hasText: "AGT comunicado" }).textContent(), /AGT comunicado/);
    const exportButton = page.getByRole("button", { name: "Exportar CSV" });
    assert.equal(await exportButton.isDisabled(), true);
    for (let i = 0; i < 3; i++) await rows.nth(i).getByRole("checkbox", { name: "Selecionar" }).check();
    await page.getByText("3 selecionado(s)").waitFor();

    await page.getByRole("button", { name: "Comunicar à AGT" }).click();
    await toast("2 documento(s) enviados para comunicação à AGT.");

    const [download] = await Promise.all([page.waitForEvent("download"), exportButton.click()]);
    assert.equal(download.suggestedFilename(), "documentos.csv");
    const bytes = readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const records = parseCsv(bytes.subarray(3).toString("utf8"));
    assert.deepEqual(records[0], ["Número", "Tipo", "Cliente", "NIF", "Emissão", "Vencimento", "Total", "Moeda", "Estado"]);
    assert.equal(records.length, 4);
    for (const r of records.slice(1)) {
      assert.equal(r.length, 9);
      assert.equal(r[1], "FT");
      assert.equal(r[2], 'Loja "Boa"; Lda');
      assert.match(r[3], /^54\d{8}$/);
      assert.equal(r[4], today);
      assert.match(r[6], /^\d+\.\d\d$/);
      assert.equal(r[7], "AOA");
      assert.equal(r[8], "pending");
    }
    assert.deepEqual(records.slice(1).map((r) => r[6]).sort(), ["114.00", "115.14", "116.28"]);
  });

  test("wide and narrow, filters and empty states, axe", async () => {
    await page.goto("/documentos");
    await page.locator("#documentos-lista table.data").waitFor();
    assert.match(await page.locator("#faturado").textContent(), /^Faturado nos resultados: /);
    if (shots) await page.screenshot({ path: path.join(shots, "hub-wide.png"), fullPage: true });
    assert.deepEqual(await runAxe(page), []);

    // A draft opens in the editor; any other document on its page.
    const links = await page.locator("#documentos-lista table.data tbody tr").evaluateAll((rows) =>
      rows.map((r) => [r.querySelector("a.doc-number").getAttribute("href"), r.getAttribute("data-href"), r.textContent]));
    for (const [href, rowHref, text] of links) {
      assert.equal(href, rowHref);
      if (/Rascunho/.test(text)) assert.match(href, /^\/documentos\/[^/]+\/editar$/);
      else assert.match(href, /^\/documentos\/[^/]+$/);
    }

    // The store sorts by status code on its own side of the page.
    await page.getByRole("button", { name: "Estado" }).click();
    await page.locator('th[aria-sort="ascending"]', { hasText: "Estado" }).waitFor();
    const codes = await page.locator("#documentos-lista [data-status]").evaluateAll((els) => els.map((e) => e.dataset.status));
    assert.deepEqual(codes, [...codes].sort());
    assert.match(new URL(page.url()).search, /ordem=status&dir=asc/);

    await page.getByPlaceholder("Número, cliente ou NIF").fill("zzzz-nada");
    await page.getByText("Nenhum documento corresponde aos filtros").waitFor();
    await page.getByRole("link", { name: "Limpar filtros" }).click();
    await page.locator("#documentos-lista table.data").waitFor();

    // Proformas: PP and OR only (or, before any, the first-document empty state).
    await page.goto("/documentos?aba=proformas");
    await page.locator("#documentos-lista").waitFor();
    const types = await page.locator("#documentos-lista table.data tbody td:nth-child(3)").allTextContents();
    if (types.length === 0) await page.getByText("Ainda não há documentos").waitFor();
    for (const t of types) assert.match(t, /^(PP|OR)$/);

    await page.setViewportSize({ width: 390, height: 844 });
    await page.goto("/documentos");
    await page.locator(".doc-card").first().waitFor();
    assert.equal(await page.locator("#faturado").isVisible(), false);
    if (shots) await page.screenshot({ path: path.join(shots, "hub-narrow.png"), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});

// Semicolon-separated, CR LF rows, double quotes around cells that need them.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ";") { row.push(cell); cell = ""; }
    else if (c === "\r" && text[i + 1] === "\n") { row.push(cell); rows.push(row); row = []; cell = ""; i++; }
    else cell += c;
  }
  row.push(cell);
  rows.push(row);
  return rows;
}
