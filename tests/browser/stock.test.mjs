// Inventory and suppliers in a browser: an entry and a physical count in "Ajustar stock", the
// stock a till sale leaves on the product and in the movements, the annual inventory file; the
// document editor's "Dar entrada" for a product short of stock; the suppliers screen with its
// inactive supplier, the required NIF and the duplicate notice.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function signedIn(company = "Kianda Comércio e Serviços") {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, company);
  return page;
}

const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor();

async function axeViolations(page) {
  await loadAxe(page);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

describe("inventory", () => {
  test("an entry and a count in Ajustar stock, then a till sale moves the product's stock", async () => {
    const page = await signedIn();
    const saved = await page.request.post("/produtos/guardar", {
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
      form: { code: "ST-FEIJAO", kind: "product", name: "Feijão manteiga 1 kg", unit: "Un", price: "1000",
              taxRateId: "iva14", stock: "2", minStock: "5", active: "1" },
    });
    assert.ok(saved.headers()["hx-redirect"], "product saved: " + (await saved.text()).slice(0, 300));

    await page.goto("/inventario");
    await page.getByRole("heading", { level: 1, name: "Stock" }).waitFor();
    await page.getByLabel("Código ou produto").fill("st-feijao");
    const row = page.locator("tr", { hasText: "ST-FEIJAO" });
    await row.getByText("Abaixo do mínimo").waitFor();
    assert.equal((await row.locator("[data-stock]").textContent()).trim(), "2");

    // An entry of 8: the button waits for a quantity and a reason; the preview follows.
    await row.getByRole("link", { name: "Ajustar" }).click();
    const dialog = page.getByRole("dialog", { name: "Ajustar stock" });
    await dialog.getByText("ST-FEIJAO · Feijão manteiga 1 kg").waitFor();
    await dialog.getByText("Stock atual: 2 Un").waitFor();
    const submit = dialog.getByRole("button", { name: "Registar ajuste" });
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("Quantidade", { exact: true }).fill("8");
    await dialog.getByText("Stock depois do ajuste: 10 Un").waitFor();
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("Motivo").fill("Receção de mercadoria");
    assert.deepEqual(await axeViolations(page), []);
    await submit.click();
    await toast(page, "Stock atualizado.");
    await page.getByLabel("Código ou produto").fill("ST-FEIJAO");
    await row.getByText("Em stock").waitFor();
    assert.equal((await row.locator("[data-stock]").textContent()).trim(), "10");

    // An exit above the stock is held back in the dialog; a count sets the figure.
    await row.getByRole("link", { name: "Ajustar" }).click();
    await dialog.getByLabel("Tipo de ajuste").selectOption("out");
    await dialog.getByLabel("Quantidade", { exact: true }).fill("11");
    await dialog.getByLabel("Motivo").fill("Quebra");
    await dialog.getByText("Só há 10 em stock.").waitFor();
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("Tipo de ajuste").selectOption("count");
    await dialog.getByLabel("Quantidade contada").fill("9");
    await dialog.getByLabel("Motivo").fill("Inventário físico");
    await dialog.getByText("Stock depois do ajuste: 9 Un").waitFor();
    await submit.click();
    await toast(page, "Stock atualizado.");

    // Three at the till.
    await page.goto("/vendas");
    await page.getByLabel("Fundo de maneio (Kz)").fill("0");
    await page.getByRole("button", { name: "Abrir caixa" }).click();
    await toast(page, "Caixa aberta.");
    const tile = page.locator('.pos-tile[data-code="ST-FEIJAO"]');
    await tile.getByText("9 Un").waitFor();
    for (let i = 1; i <= 3; i++) {
      await tile.click();
      await tile.getByText(`No carrinho: ${i}`).waitFor();
    }
    await page.getByRole("button", { name: /^Cobrar / }).click();
    await page.locator("#pos-pay").getByRole("button", { name: "Concluir venda" }).click();
    const done = page.locator("#pos-done");
    await done.getByRole("heading", { name: "Venda concluída" }).waitFor();
    const number = (await done.locator(".pos__done-number").textContent()).trim();
    await tile.getByText("6 Un").waitFor();

    // The product and the history agree.
    await page.goto("/produtos?q=ST-FEIJAO");
    await page.locator("tr", { hasText: "ST-FEIJAO" }).getByRole("cell", { name: "6", exact: true }).waitFor();
    await page.goto("/inventario?separador=movimentos");
    const moves = page.locator("#inventario-movimentos tbody tr", { hasText: "Feijão manteiga 1 kg" });
    assert.equal(await moves.count(), 3);
    await moves.nth(0).getByText("Venda").waitFor();
    await moves.nth(0).getByText("-3").waitFor();
    await moves.nth(0).getByText(number).waitFor();
    await moves.nth(1).getByText("Contagem").waitFor();
    await moves.nth(1).getByText("Inventário físico").waitFor();
    await moves.nth(2).getByText("+8").waitFor();

    // The annual file at today's date holds the product with the stock it has now.
    await page.getByRole("link", { name: "Inventário anual (ficheiro)" }).click();
    const file = page.getByRole("dialog", { name: "Inventário anual de existências" });
    const today = new Date(Date.now() + 3600 * 1000).toISOString().slice(0, 10);
    await file.getByLabel("Data do inventário").fill(today);
    const [download] = await Promise.all([page.waitForEvent("download"),
      file.getByRole("button", { name: "Descarregar" }).click()]);
    assert.equal(download.suggestedFilename(), `inventario-${today}.csv`);
    const csv = readFileSync(await download.path(), "utf8");
    assert.match(csv, new RegExp(`${today};ST-FEIJAO;Feijão manteiga 1 kg;Un;6;;\r?(\n|$)`));
    await page.getByText(/^Inventário com \d+ produto\(s\) descarregado\.$/).waitFor();
    await page.context().close();
  });
});

describe("document editor", () => {
  test("Dar entrada books the missing stock and the warning goes", async () => {
    const page = await signedIn();
    const headers = { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" };
    const saved = await page.request.post("/produtos/guardar", {
      headers, form: { code: "ED-OLEO", kind: "product", name: "Óleo vegetal 1 L", unit: "Un", price: "1500",
                       taxRateId: "iva14", stock: "1", minStock: "0", active: "1" },
    });
    assert.ok(saved.headers()["hx-redirect"], "product saved: " + (await saved.text()).slice(0, 300));
    await page.goto("/inventario?q=ED-OLEO");
    const adjust = await page.locator("tr", { hasText: "ED-OLEO" }).getByRole("link", { name: "Ajustar" }).getAttribute("href");
    const itemId = new URL(adjust, server.baseUrl).searchParams.get("ajustar");
    const made = await page.request.post("/clientes/novo-rapido", {
      headers, form: { name: "Mercearia do Cazenga", country: "AO", nif: "5400012345", city: "Luanda", address: "",
                       phone: "", email: "" },
    });
    const customer = JSON.parse(made.headers()["hx-trigger"]).customerCreated;
    const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10);
    const form = new URLSearchParams([["type", "FT"], ["customerId", customer.id], ["issueDate", today],
      ["dueDate", today], ["currency", "AOA"], ["line", "x0"], ["l.x0.itemId", itemId],
      ["l.x0.description", "Óleo vegetal 1 L"], ["l.x0.quantity", "4"], ["l.x0.unit", "Un"],
      ["l.x0.unitPrice", "1500"], ["l.x0.taxRate", "14"], ["l.x0.kind", "product"]]);
    const draft = await page.request.post("/documentos/editor/guardar", {
      headers: { ...headers, "Content-Type": "application/x-www-form-urlencoded" }, data: form.toString(),
    });
    const location = JSON.parse(draft.headers()["hx-trigger"] || "{}").editorSaved?.location;
    assert.ok(location, "draft saved: " + (await draft.text()).slice(0, 300));

    await page.goto(location + "/editar");
    const warning = page.locator("#editor-stock");
    await warning.getByText("Óleo vegetal 1 L: há 1, a fatura pede 4.").waitFor();
    await warning.getByRole("button", { name: "Dar entrada" }).click();
    const dialog = page.getByRole("dialog", { name: "Dar entrada: Óleo vegetal 1 L" });
    assert.equal(await dialog.getByLabel("Quantidade que entra").inputValue(), "3");
    await dialog.getByRole("button", { name: "Dar entrada" }).click();
    await toast(page, "Entrada de 3 em Óleo vegetal 1 L.");
    await warning.getByText("Falta stock para emitir:").waitFor({ state: "detached" });
    await page.context().close();
  });
});

describe("suppliers", () => {
  test("an inactive supplier stays hidden until asked for; a new one needs its NIF", async () => {
    const page = await signedIn();
    await page.goto("/fornecedores");
    await page.getByRole("heading", { level: 1, name: "Fornecedores" }).waitFor();
    await page.getByText("3 ativos").waitFor();
    await page.getByRole("link", { name: "Distribuidora Kwanza Sul, Lda." }).waitFor();
    assert.equal(await page.getByText("Papelaria Central do Huambo").count(), 0);
    await page.getByRole("link", { name: "Mostrar inativos" }).click();
    const inactive = page.locator("tr", { hasText: "Papelaria Central do Huambo" });
    await inactive.getByText("Inativo").waitFor();
    await page.getByRole("link", { name: "Ocultar inativos" }).waitFor();

    // Search by NIF over what is shown.
    await page.getByLabel("Pesquisar por nome, NIF ou email").fill("540311");
    await page.locator("#fornecedores-lista tbody tr").first().waitFor();
    await page.waitForFunction(() => document.querySelectorAll("#fornecedores-lista tbody tr").length === 1);

    await page.getByRole("link", { name: "Novo fornecedor" }).click();
    const panel = page.getByRole("dialog", { name: "Novo fornecedor" });
    await panel.getByLabel("Nome ou denominação social").fill("Frigorífico do Namibe, Lda.");
    await panel.getByRole("button", { name: "Guardar fornecedor" }).click();
    await panel.getByText("O NIF do fornecedor é obrigatório.").waitFor();
    // Dots and spaces drop out of an Angolan NIF as it is typed; a taken one is pointed out.
    await panel.getByLabel("NIF ou identificação fiscal").pressSequentially("5417.300 121");
    assert.equal(await panel.getByLabel("NIF ou identificação fiscal").inputValue(), "5417300121");
    await panel.getByText("Já existe o fornecedor Distribuidora Kwanza Sul, Lda. com este NIF.").waitFor();
    await panel.getByLabel("NIF ou identificação fiscal").fill("5417300199");
    await panel.getByLabel("Prazo de pagamento (dias)").fill("0");
    assert.deepEqual(await axeViolations(page), []);
    await panel.getByRole("button", { name: "Guardar fornecedor" }).click();
    await toast(page, "Fornecedor guardado.");
    await page.getByText("4 ativos").waitFor();
    await page.getByLabel("Pesquisar por nome, NIF ou email").fill("namibe");
    await page.locator("tr", { hasText: "Frigorífico do Namibe, Lda." }).getByText("Pronto pagamento").waitFor();
    await page.context().close();
  });
});
