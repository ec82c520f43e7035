// Purchases in a browser: a purchase of 10 units registered in "Nova compra" (the inactive
// supplier not offered, the due date from the supplier's terms, live totals, the "Falta:" list
// keeping the button off, a line added and removed) shows in the list and brings the product's stock to 10 on the
// inventory screen; once 3 have left, voiding it is refused in its panel, and paying it works.
// Then the foreign-services file (a period without any refused, the demo's Portuguese
// supplier's lines downloaded) and the AGT section answering that it needs the connection.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  // The foreign-services file of a period without any is refused on purpose.
  browser = await launchBrowser({ allow: [/status of 422 .*\/compras\/servicos-estrangeiro\?de=2001-01-01/] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("purchases", () => {
  test("a purchase of 10 units enters the stock; the inactive supplier is not offered", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, "Kianda Comércio e Serviços");
    const saved = await page.request.post("/produtos/guardar", {
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
      form: { code: "CP-ACUCAR", kind: "product", name: "Açúcar 1 kg", unit: "Un", price: "800",
              taxRateId: "iva14", stock: "0", minStock: "0", active: "1" },
    });
    assert.ok(saved.headers()["hx-redirect"], "product saved: " + (await saved.text()).slice(0, 300));

    await page.goto("/compras");
    await page.getByRole("heading", { level: 1, name: "Compras" }).waitFor();
    await page.getByRole("link", { name: "Nova compra" }).click();
    const dialog = page.getByRole("dialog", { name: "Nova compra" });
    await dialog.waitFor();
    const supplier = dialog.getByLabel("Fornecedor *", { exact: true });
    const offered = await supplier.locator("option").allTextContents();
    assert.ok(offered.some((o) => o.startsWith("Distribuidora Kwanza Sul")), offered.join(" | "));
    assert.ok(!offered.some((o) => o.startsWith("Papelaria Central do Huambo")), offered.join(" | "));

    // A supplier's payment terms set the due date: none for Lobito, 30 days for Kwanza Sul.
    const date = await dialog.getByLabel("Data", { exact: true }).inputValue();
    const plus = (iso, n) => new Date(Date.parse(iso + "T00:00:00Z") + n * 86400000).toISOString().slice(0, 10);
    await supplier.selectOption({ label: "Grossista do Lobito, S.A. · 5401882304" });
    await dialog.locator(`input[name="dueDate"][value="${date}"]`).waitFor();
    await supplier.selectOption({ label: "Distribuidora Kwanza Sul, Lda. · 5417300121" });
    await dialog.locator(`input[name="dueDate"][value="${plus(date, 30)}"]`).waitFor();
    await dialog.getByLabel("Número do documento do fornecedor *").fill("FT KS/2026/88");
    await dialog.getByLabel("Produto (stock), linha 1").selectOption({ label: "CP-ACUCAR · Açúcar 1 kg" });
    // The product fills the line's description (the form comes back from the server).
    await dialog.locator('input[name="l0_description"][value="Açúcar 1 kg"]').waitFor();
    await dialog.getByLabel("Qtd., linha 1").fill("10");
    await dialog.getByLabel("Preço unit., linha 1").fill("600");
    // The totals follow the typing, without redrawing the field being typed in.
    const totals = dialog.locator("#pc-totais");
    await totals.getByText(/6\s?840,00/).waitFor();
    await dialog.getByRole("button", { name: "Adicionar linha" }).click();
    // The second line has no description yet: the footer says so and the button stays off.
    await dialog.getByLabel("Descrição, linha 2").waitFor();
    await dialog.getByText("Falta: escreva a descrição de cada linha.").waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Registar compra" }).isDisabled());
    assert.equal(await dialog.getByLabel("Qtd., linha 1").inputValue(), "10");
    // A due date before the date is named next to the field and in the footer.
    await dialog.getByLabel("Vencimento").fill(plus(date, -1));
    await dialog.getByText("Anterior à data.").waitFor();
    await dialog.getByText("Falta: o vencimento não pode ser anterior à data; escreva a descrição de cada linha.").waitFor();
    await dialog.getByLabel("Vencimento").fill(plus(date, 30));
    // A third line added and removed again leaves the first two as they were.
    await dialog.getByRole("button", { name: "Adicionar linha" }).click();
    await dialog.getByRole("button", { name: "Remover linha 3" }).click();
    await dialog.getByLabel("Descrição, linha 3").waitFor({ state: "detached" });
    const description = dialog.getByLabel("Descrição, linha 2");
    await description.pressSequentially("Transporte");
    await dialog.getByLabel("Preço unit., linha 2").fill("1000");
    await dialog.locator("#pc-l1-total").getByText(/1\s?000,00/).waitFor();
    await totals.getByText(/7\s?980,00/).waitFor();
    assert.equal(await description.inputValue(), "Transporte");
    assert.equal(await dialog.locator("#pc-falta").textContent(), "");
    assert.ok(await dialog.getByRole("button", { name: "Registar compra" }).isEnabled());
    await loadAxe(page);
    const axe = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
    assert.deepEqual(axe.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")), []);
    await dialog.getByRole("button", { name: "Registar compra" }).click();
    await page.locator(".toast", { hasText: "Compra registada." }).first().waitFor();
    const row = page.locator("tr", { hasText: "FT KS/2026/88" });
    await row.getByText("Pendente").waitFor();
    // 6000 + 1000 and 14 % on each.
    await row.getByText(/7\s?980,00/).waitFor();

    await page.goto("/inventario");
    await page.getByLabel("Código ou produto").fill("CP-ACUCAR");
    const stockRow = page.locator("tr", { hasText: "CP-ACUCAR" });
    await stockRow.getByText("Em stock").waitFor();
    assert.equal((await stockRow.locator("[data-stock]").textContent()).trim(), "10");

    // Three leave the stock: voiding the purchase is refused in its panel; paying it is not.
    const adjustHref = await stockRow.getByRole("link", { name: "Ajustar" }).getAttribute("href");
    const productId = new URL(adjustHref, server.baseUrl).searchParams.get("ajustar");
    const out = await page.request.post("/inventario/ajustar", {
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
      form: { item: productId ?? "", mode: "out", qty: "3", reason: "Venda ao balcão" },
    });
    assert.ok(out.ok(), (await out.text()).slice(0, 300));
    await page.goto("/compras");
    await page.getByRole("link", { name: "FT KS/2026/88" }).first().click();
    const panel = page.getByRole("dialog", { name: "FT KS/2026/88" });
    await panel.getByLabel("Motivo da anulação").fill("Fatura registada em duplicado");
    await panel.getByRole("button", { name: "Anular compra" }).click();
    await page.getByRole("dialog", { name: "FT KS/2026/88" }).getByRole("alert")
      .getByText('Stock insuficiente de "Açúcar 1 kg": disponível 7, pedido 10.').waitFor();
    await page.getByRole("dialog", { name: "FT KS/2026/88" }).getByRole("button", { name: "Confirmar pagamento" }).click();
    await page.locator(".toast", { hasText: "Pagamento registado." }).first().waitFor();
    await page.locator("tr", { hasText: "FT KS/2026/88" }).getByText("Paga").waitFor();
    await context.close();
  });
  test("the foreign-services file and the AGT section without a connection", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 },
                                               acceptDownloads: true });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, "Kianda Comércio e Serviços");
    await page.goto("/compras");
    const section = page.getByRole("region", { name: "Faturas recebidas na AGT" });
    await section.getByText("Ainda não há faturas recebidas lidas da AGT.").waitFor();
    await section.getByRole("button", { name: "Ler da AGT" }).click();
    await page.getByRole("region", { name: "Faturas recebidas na AGT" }).getByRole("alert")
      .getByText("Disponível com a ligação à AGT", { exact: false }).waitFor();

    await page.getByRole("link", { name: "Serviços do estrangeiro (ficheiro)" }).click();
    const dialog = page.getByRole("dialog", { name: "Serviços adquiridos no estrangeiro" });
    await dialog.waitFor();
    // A period with nothing: the reason, and the dialog stays.
    await dialog.getByLabel("De").fill("2001-01-01");
    await dialog.getByLabel("Até").fill("2001-01-31");
    await dialog.getByRole("button", { name: "Descarregar" }).click();
    await page.locator(".toast", { hasText: "Não há compras de serviços a fornecedores estrangeiros neste período." })
      .first().waitFor();
    // The demo company's purchases from its Portuguese supplier are all within the last 100 days.
    const today = new Date().toISOString().slice(0, 10);
    const from = new Date(Date.now() - 100 * 86400000).toISOString().slice(0, 10);
    await dialog.getByLabel("De").fill(from);
    await dialog.getByLabel("Até").fill(today);
    const [download] = await Promise.all([page.waitForEvent("download"),
                                          dialog.getByRole("button", { name: "Descarregar" }).click()]);
    assert.equal(download.suggestedFilename(), `servicos-estrangeiro-${from}-${today}.csv`);
    const csv = (await (await import("node:fs/promises")).readFile(await download.path(), "utf8")).replace(/^\uFEFF/, "");
    const lines = csv.split("\r\n");
    assert.equal(lines[0], "Data;Fornecedor;País;Código do país;Identificação fiscal;Documento;Descrição do serviço;" +
                           "Valor (sem IVA);Taxa de IVA na fatura");
    assert.ok(lines.length > 1 && lines.slice(1).every((l) => l.includes(";Portugal;PT;PT509123456;")), csv);
    await page.locator(".toast", { hasText: `${lines.length - 1} linha(s) descarregadas.` }).first().waitFor();
    await dialog.waitFor({ state: "hidden" });
    await context.close();
  });
});
