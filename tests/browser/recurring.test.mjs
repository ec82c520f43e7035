// Recurring invoices, deliverers and orders in a browser: an issued invoice made recurring from
// its page, the hub's "Recorrentes" tab with its states, "Emitir agora" landing on the new
// document, pause, edit and delete; the "Entregadores" tab and its panel; a sample order opened
// in the editor and issued once; the settings section "Entregas". Axe checks of the new screens.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;
let page;
const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10); // Angola's date
const nif = () => "54" + String(Math.floor(Math.random() * 1e8)).padStart(8, "0");

async function runAxe(p) {
  await loadAxe(p);
  const result = await p.evaluate(async () => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

async function post(url, form) {
  const body = new URLSearchParams();
  for (const [k, v] of form) body.append(k, String(v));
  return page.request.post(url, {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true", "Content-Type": "application/x-www-form-urlencoded" },
    data: body.toString(),
  });
}

async function createCustomer(name, email) {
  const res = await post("/clientes/novo", [["name", name], ["nif", nif()], ["country", "AO"], ["city", "Luanda"],
    ["address", "Rua 1"], ["email", email]]);
  const m = (res.headers()["hx-redirect"] || "").match(/\/clientes\/([^?]+)/);
  assert.ok(m, "customer created: " + res.status() + " " + (await res.text()).slice(0, 200));
  return m[1];
}

async function issueInvoice(customerId) {
  const form = [["type", "FT"], ["customerId", customerId], ["issueDate", today], ["dueDate", today], ["currency", "AOA"],
    ["line", "x0"], ["l.x0.description", "Avença de contabilidade"], ["l.x0.quantity", 1], ["l.x0.unit", "Un"],
    ["l.x0.unitPrice", 50000], ["l.x0.taxRate", 14], ["l.x0.kind", "service"]];
  const res = await post("/documentos/editor/emitir?confirmar=1", form);
  const m = (res.headers()["hx-trigger"] || "").match(/\/documentos\/([0-9a-f-]+)/);
  assert.ok(m, "invoice issued: " + res.status() + " " + (await res.text()).slice(0, 300));
  return m[1];
}

const toast = (text) => page.locator(".toast", { hasText: text }).first().waitFor();

before(async () => {
  server = await startServer();
  // The editor answers an unknown order 404 and an invoiced one 409, on purpose.
  browser = await launchBrowser({ allow: [/pedido=ped-\d+: Failed to load resource: the server responded with a status of (404|409)/] });
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("recurring invoices", () => {
  test("make an invoice recurring, run it and find the new invoice in the hub", async () => {
    const customer = await createCustomer("Contabilidade Mutamba", "Contas@Mutamba.AO");
    const ft = await issueInvoice(customer);

    await page.goto(`/documentos/${ft}`);
    await page.getByText("Mais ações").click();
    await page.getByRole("menuitem", { name: "Tornar recorrente" }).click();
    const dialog = page.locator("#dialogo-recorrente");
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Copia de FT [^:]+: cliente Contabilidade Mutamba, 1 linha, 57 000,00 Kz\./);
    assert.equal(await dialog.getByLabel(/^Nome/).inputValue(), "Contabilidade Mutamba — mensal");
    assert.equal(await dialog.getByLabel("Email do cliente").inputValue(), "Contas@Mutamba.AO");
    assert.deepEqual(await runAxe(page), []);

    // The button waits for a valid form: no name, an end before the first issue, a bad address.
    const create = dialog.getByRole("button", { name: "Criar recorrência" });
    await dialog.getByLabel(/^Nome/).fill("  ");
    assert.equal(await create.isDisabled(), true);
    await dialog.getByLabel(/^Nome/).fill("Avença mensal");
    const first = await dialog.getByLabel("Primeira emissão").inputValue();
    assert.ok(first > today, "first issue after today: " + first);
    await dialog.getByLabel("Termina em").fill(today);
    assert.equal(await create.isDisabled(), true);
    await dialog.getByLabel("Termina em").fill("");
    await dialog.getByLabel("Email do cliente").fill("contas@mutamba");
    assert.equal(await create.isDisabled(), true);
    await dialog.getByLabel("Email do cliente").fill("contas@mutamba.ao");
    await dialog.getByLabel("Frequência").selectOption({ label: "Todos os trimestres" });
    await create.click();

    await page.waitForURL(/\/documentos\?aba=recorrentes/);
    await toast("Recorrência criada. A fatura vai ser emitida sozinha.");
    const row = page.locator("tr", { hasText: "Avença mensal" });
    await row.waitFor();
    const text = await row.textContent();
    assert.match(text, /FT · emite · email para contas@mutamba\.ao · 0 emitidas/);
    assert.match(text, /Todos os trimestres/);
    assert.match(text, /57 000,00 Kz/);
    assert.match(text, /Ativa/);
    assert.deepEqual(await runAxe(page), []);

    // Issue now: the new invoice's page, then the hub lists it and the row counts it.
    await row.getByRole("button", { name: "Emitir agora" }).click();
    await page.waitForURL((u) => /^\/documentos\/[0-9a-f-]+$/.test(u.pathname) && u.pathname !== `/documentos/${ft}`);
    await toast("Fatura emitida.");
    const number = (await page.locator("h1").first().textContent()).trim();
    assert.match(number, /^FT /);
    await page.goto("/documentos");
    await page.locator("#documentos-lista tr", { hasText: number }).first().waitFor();

    await page.goto("/documentos?aba=recorrentes");
    await row.waitFor();
    assert.match(await row.textContent(), /1 emitida · última/);
  });

  test("pause, resume, edit and delete keep the list's states and texts", async () => {
    await page.goto("/documentos?aba=recorrentes");
    const row = page.locator("tr", { hasText: "Avença mensal" });
    await row.getByRole("button", { name: "Parar" }).click();
    await row.getByText("Parada").waitFor();
    assert.match(await row.locator("td").nth(3).textContent(), /^—$/);
    await row.getByRole("button", { name: "Retomar" }).click();
    await row.getByText("Ativa").waitFor();

    await row.getByRole("button", { name: "Editar" }).click();
    const dialog = page.locator("#dialogo-recorrente");
    await dialog.getByRole("heading", { name: "Editar recorrência" }).waitFor();
    await dialog.getByLabel(/^Nome/).fill("Avença trimestral");
    await dialog.getByRole("button", { name: "Guardar" }).click();
    await toast("Recorrência atualizada.");
    const renamed = page.locator("tr", { hasText: "Avença trimestral" });
    await renamed.waitFor();

    await renamed.getByRole("button", { name: "Apagar" }).click();
    const confirm = page.getByRole("dialog", { name: "Apagar recorrência?" });
    await confirm.getByText("«Avença trimestral» deixa de ser emitida. As faturas já emitidas não mudam.").waitFor();
    await confirm.getByRole("button", { name: "Apagar" }).click();
    await toast("Recorrência apagada. As faturas já emitidas ficam.");
    await page.getByText("Ainda não há faturas recorrentes").waitFor();
  });
});

describe("deliverers, orders and delivery services", () => {
  test("deliverers: the samples, a one-letter name waits, two letters save, a row opens its panel", async () => {
    await page.goto("/documentos?aba=entregadores");
    const region = page.locator("#documentos-entregadores");
    await region.getByText("Responsáveis pelo transporte nas Guias de Remessa e de Transporte.").waitFor();
    assert.equal(await region.locator("tbody tr").count(), 2, "the company's two sample deliverers");
    assert.deepEqual(await runAxe(page), []);

    await region.getByRole("button", { name: "Novo entregador" }).click();
    const panel = page.locator("#painel-entregador");
    await panel.getByRole("heading", { name: "Novo entregador" }).waitFor();
    const save = panel.getByRole("button", { name: "Guardar" });
    await panel.getByLabel(/^Nome/).fill(" J ");
    assert.equal(await save.isDisabled(), true);
    await panel.getByLabel(/^Nome/).fill("Jo");
    await panel.getByLabel("Viatura").fill("Carrinha");
    await panel.getByLabel("Matrícula").fill("LD-11-22-AB");
    await save.click();
    const row = page.locator("#documentos-entregadores tr", { hasText: "LD-11-22-AB" });
    await row.getByText("Ativo").waitFor();
    assert.equal(await page.locator("#documentos-entregadores tbody tr").count(), 3);

    await row.click();
    const edit = page.locator("#painel-entregador");
    await edit.getByRole("heading", { name: "Editar entregador" }).waitFor();
    await edit.getByLabel("Ativo").uncheck();
    await edit.getByRole("button", { name: "Guardar" }).click();
    await page.locator("#documentos-entregadores tr", { hasText: "LD-11-22-AB" }).getByText("Inativo").waitFor();
  });

  test("an order opens as an invoice, issuing marks it invoiced and a second invoice is refused", async () => {
    await page.goto("/documentos/novo?pedido=ped-1040");
    await page.locator("#editor-form").waitFor();
    assert.ok((await page.locator("#ed-customer-name").textContent()).trim().length > 0, "the order's customer");
    assert.ok(await page.locator("#editor-form input[name=line]").count() >= 1, "the order's lines");
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    const confirm = page.locator("#ed-confirm");
    await confirm.waitFor({ state: "visible" });
    await confirm.getByRole("button", { name: "Emitir documento" }).click();
    await page.waitForURL((u) => /^\/documentos\/[0-9a-f-]+$/.test(u.pathname));
    assert.match(await page.locator("h1").first().textContent(), /^FT /);

    // The order is invoiced now: the editor refuses it, and so does an issue sent anyway.
    await page.goto("/documentos/novo?pedido=ped-1040");
    await page.getByRole("heading", { name: "Este pedido já foi faturado." }).waitFor();
    const form = [["type", "FT"], ["customerId", "x"], ["issueDate", today], ["dueDate", today], ["currency", "AOA"],
      ["pedido", "ped-1040"], ["line", "x0"], ["l.x0.description", "Item"], ["l.x0.quantity", 1], ["l.x0.unit", "Un"],
      ["l.x0.unitPrice", 10], ["l.x0.taxRate", 14], ["l.x0.kind", "product"]];
    const res = await post("/documentos/editor/emitir?confirmar=1", form);
    assert.match(decodeURIComponent(JSON.parse(res.headers()["hx-trigger"]).editorErrors.message), /Este pedido já foi faturado\./);

    await page.goto("/documentos/novo?pedido=ped-9999");
    await page.getByRole("heading", { name: "Pedido não encontrado." }).waitFor();
  });

  test("delivery services: a blank name waits, save, delete after confirming", async () => {
    await page.goto("/definicoes/entregas");
    await page.getByText("Nenhum serviço configurado").waitFor();
    await page.getByRole("button", { name: "Adicionar serviço" }).click();
    const panel = page.locator("#painel-servico");
    await panel.getByRole("heading", { name: "Novo serviço de entrega" }).waitFor();
    const save = panel.getByRole("button", { name: "Guardar" });
    assert.equal(await save.isDisabled(), true);
    await panel.getByLabel(/^Nome do serviço/).fill("Expresso Luanda");
    await panel.getByLabel("Tipo").selectOption("partner");
    await panel.getByLabel("Zona de cobertura").fill("Talatona");
    await panel.getByLabel("Taxa de entrega (Kz)").fill("1500");
    await save.click();
    await toast("Serviço guardado.");
    const row = page.locator("tr", { hasText: "Expresso Luanda" });
    assert.match(await row.textContent(), /Parceiro.*Talatona.*1 500,00 Kz/);
    assert.deepEqual(await runAxe(page), []);

    await row.getByRole("button", { name: "Eliminar" }).click();
    const confirm = page.getByRole("dialog", { name: "Eliminar serviço de entrega" });
    await confirm.getByText('O serviço "Expresso Luanda" deixa de estar disponível.').waitFor();
    await confirm.getByRole("button", { name: "Eliminar" }).click();
    await toast("Serviço eliminado.");
    await page.getByText("Nenhum serviço configurado").waitFor();
  });
});
