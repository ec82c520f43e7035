// Recurring invoices in a browser: an issued invoice made recurring from its page, the hub's
// "Recorrentes" tab with its states, "Emitir agora" landing on the new document, pause, edit and
// delete, with axe checks of the tab and the dialog.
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
  browser = await launchBrowser();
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
