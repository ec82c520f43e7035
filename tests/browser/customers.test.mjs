// Customers in a browser: create one through the side panel (tax number filtered as typed), edit
// its record, meet the duplicate-NIF notice and the refusal on save, find a customer with the
// debounced search, open its current account; the list as cards on a narrow window; screenshots.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
let context;
let page;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;
const COMPANY = "Kianda Comércio e Serviços";
// The customer the later tests find, made before them through the customers' own route.
const NAME = "Bela Vista Engenharia, Lda.";
const NIF = "5499001234";

async function shot(p, name) {
  if (shots) await p.screenshot({ path: path.join(shots, name), fullPage: true });
}

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
  context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, COMPANY);
  const made = await page.request.post("/clientes/novo", {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
    form: { name: NAME, country: "AO", nif: NIF, city: "Luanda", address: "Rua Rainha Ginga 12", phone: "923 111 222" },
  });
  assert.match(made.headers()["hx-redirect"] || "", /^\/clientes\/c-/, "customer created");
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test("create a customer in the side panel, then edit its record", async () => {
  const CREATED = "Kuanza Arquitetura, Lda.";
  await page.goto("/clientes");
  await assert.doesNotReject(page.getByRole("heading", { name: "Clientes", exact: true }).waitFor());
  await shot(page, "customers-list-wide.png");
  await page.locator("[data-new-customer]").first().click();
  const panel = page.getByRole("dialog", { name: "Novo cliente" });
  await panel.waitFor();
  await panel.getByLabel("Nome ou denominação social").fill(CREATED);
  // Dots, hyphens and slashes go as they are typed (country AO).
  await panel.getByLabel("NIF", { exact: true }).pressSequentially("549.900-56/78");
  assert.equal(await panel.getByLabel("NIF", { exact: true }).inputValue(), "5499005678");
  await panel.getByLabel("Telefone").fill("923 111 222");
  await panel.getByLabel("Morada").fill("Rua Rainha Ginga 12");
  await shot(page, "customers-form-wide.png");
  await panel.getByRole("button", { name: "Guardar cliente" }).click();
  await page.waitForURL(/\/clientes\/c-/);
  await page.getByText("Cliente criado.").waitFor();
  assert.equal(await page.getByRole("heading", { level: 1 }).textContent(), CREATED);
  await page.getByText("NIF 5499005678 · Rua Rainha Ginga 12, Luanda").waitFor();

  await page.getByRole("link", { name: "Editar ficha" }).click();
  const edit = page.getByRole("dialog", { name: "Editar cliente" });
  await edit.waitFor();
  assert.equal(await edit.getByLabel("Nome ou denominação social").inputValue(), CREATED);
  await edit.getByLabel("Telefone").fill("923 333 444");
  await edit.getByLabel("Prazo de pagamento (dias)").fill("0");
  await edit.getByRole("button", { name: "Guardar cliente" }).click();
  await page.getByText("Ficha atualizada.").waitFor();
  await page.getByRole("tab", { name: "Dados" }).click();
  const facts = page.locator(".customer-facts");
  await facts.getByText("923 333 444").waitFor();
  await facts.getByText("Pronto pagamento").waitFor();
});

test("a NIF another customer has is flagged while typing and refused on save", async () => {
  await page.goto("/clientes?novo=1");
  const panel = page.getByRole("dialog", { name: "Novo cliente" });
  await panel.waitFor();
  await panel.getByLabel("Nome ou denominação social").fill("Outra Empresa, S.A.");
  await panel.getByLabel("NIF", { exact: true }).pressSequentially("5499001234");
  const warning = panel.getByText(/Já existe o cliente .* com este NIF\./);
  await warning.waitFor();
  assert.equal(await panel.getByRole("link", { name: NAME }).getAttribute("href").then((h) => h.startsWith("/clientes/c-")), true);
  // A malformed Angolan NIF is pointed out when the field is left.
  await panel.getByRole("button", { name: "Guardar cliente" }).click();
  await panel.getByText("Já existe um cliente com este NIF.").waitFor();
  assert.equal(await panel.getByLabel("Nome ou denominação social").inputValue(), "Outra Empresa, S.A.");
  assert.ok(await panel.isVisible(), "the panel stays open");
  await shot(page, "customers-form-duplicate.png");
  // Switching to Portugal relabels the field and keeps dots.
  await panel.getByLabel("País").selectOption("PT");
  await panel.getByLabel("Identificação fiscal").waitFor();
  await panel.getByRole("button", { name: "Cancelar" }).click();
  await page.goto("/clientes");
  assert.equal(await page.locator("table.data tbody tr").filter({ hasText: "Outra Empresa" }).count(), 0);
});

test("find the customer with the search and open its current account", async () => {
  await page.goto("/clientes");
  await page.getByRole("searchbox", { name: "Pesquisar por nome ou NIF" }).fill("bela vista eng");
  const row = page.locator("table.data tbody tr").filter({ hasText: NAME });
  await row.waitFor();
  await page.waitForURL(/q=bela/);
  assert.equal(await page.locator("table.data tbody tr").count(), 1);
  await page.getByRole("searchbox", { name: "Pesquisar por nome ou NIF" }).fill("zzz-nada");
  await page.getByText("Nenhum cliente encontrado").waitFor();
  await page.getByRole("searchbox", { name: "Pesquisar por nome ou NIF" }).fill("5499001234");
  await row.waitFor();
  await row.click();
  await page.waitForURL(/\/clientes\/c-/);
  await page.getByRole("tab", { name: "Conta corrente" }).click();
  await page.getByRole("tabpanel", { name: "Conta corrente" }).waitFor();
  assert.match(page.url(), /separador=conta/);
  const due = page.locator("[data-figure='outstanding'] .figure__value");
  assert.match((await due.textContent()).replace(/\s/g, " "), /0,00/);
  await shot(page, "customers-page-wide.png");
});

test("the editor's quick form: a dialog fragment whose save announces the new customer", async () => {
  await page.goto("/clientes");
  const fragment = await page.request.get("/clientes/novo-rapido", { headers: { "HX-Request": "true" } });
  const html = await fragment.text();
  assert.match(html, /Guardar cliente/);
  assert.doesNotMatch(html, /Notas internas/);
  const csrf = await csrfOf(page);
  const saved = await page.request.post("/clientes/novo-rapido", {
    headers: { "X-CSRF-Token": csrf, "HX-Request": "true" },
    form: { name: "Cuanza Rápido", country: "AO", nif: "5499009999", city: "Luanda", address: "", phone: "", email: "" },
  });
  const trigger = JSON.parse(saved.headers()["hx-trigger"]);
  assert.equal(trigger.customerCreated.name, "Cuanza Rápido");
  assert.equal(trigger.customerCreated.nif, "5499009999");
  assert.match(trigger.customerCreated.id, /^c-/);
  const again = await page.request.post("/clientes/novo-rapido", {
    headers: { "X-CSRF-Token": csrf, "HX-Request": "true" },
    form: { name: "Cuanza Outra", country: "AO", nif: "5499009999", city: "Luanda" },
  });
  assert.equal(again.headers()["hx-trigger"], undefined);
  assert.match(await again.text(), /Já existe um cliente com este NIF\./);
});

test("narrow window: cards instead of rows, the panel over the whole width", async () => {
  const narrow = await context.newPage();
  await narrow.setViewportSize({ width: 390, height: 844 });
  await narrow.goto("/clientes");
  const card = narrow.locator(".customer-card").filter({ hasText: NAME });
  await card.waitFor();
  assert.ok(await card.isVisible());
  assert.equal(await narrow.locator("table.data").isVisible(), false);
  await shot(narrow, "customers-list-narrow.png");
  await card.click();
  await narrow.waitForURL(/\/clientes\/c-/);
  await shot(narrow, "customers-page-narrow.png");
  await narrow.goto("/clientes?novo=1");
  await narrow.getByRole("dialog", { name: "Novo cliente" }).waitFor();
  await shot(narrow, "customers-form-narrow.png");
  await narrow.close();
});

test("export saves a CSV file, keeps the list on screen and confirms with a toast", async () => {
  const MARKUP = `<img src=x data-pwned onerror="window.__pwned=1">Marca, Lda.`;
  const made = await page.request.post("/clientes/novo", {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
    form: { name: MARKUP, country: "AO", nif: "5499007777", city: "Luanda" },
  });
  assert.match(made.headers()["hx-redirect"] || "", /^\/clientes\/c-/);
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto("/clientes");
  for (const name of [NAME, "Marca, Lda."]) {
    await page.locator("table.data tbody tr").filter({ hasText: name }).getByRole("checkbox", { name: "Selecionar" }).check();
  }
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Exportar" }).click(),
  ]);
  assert.equal(download.suggestedFilename(), "clientes.csv");
  const { readFile } = await import("node:fs/promises");
  const csv = await readFile(await download.path(), "utf8");
  assert.match(csv, /Bela Vista Engenharia/);
  assert.ok(csv.includes(`<img src=x data-pwned`), "the name travels as text");
  await page.getByText("2 cliente(s) exportados.").waitFor();
  await page.getByRole("heading", { name: "Clientes", exact: true }).waitFor();
  assert.equal(await page.locator("table.data").count(), 1, "the list is still there");
  assert.equal(await page.locator("[data-pwned]").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(errors, []);
});

test("the duplicate-NIF notice follows pauses in the typing; a refused NIF clears once valid", async () => {
  const errors = [];
  const onConsole = (m) => { if (m.type() === "error") errors.push(m.text()); };
  page.on("console", onConsole);
  await page.goto("/clientes?novo=1");
  await page.evaluate(() => {
    window.__htmxErrors = [];
    for (const name of ["htmx:targetError", "htmx:swapError", "htmx:responseError"])
      document.addEventListener(name, () => window.__htmxErrors.push(name));
  });
  const panel = page.getByRole("dialog", { name: "Novo cliente" });
  await panel.waitFor();
  const nif = panel.getByLabel("NIF", { exact: true });
  const warning = panel.getByText(/Já existe o cliente .* com este NIF\./);
  const settle = () => page.waitForTimeout(700);  // past the 350 ms pause and the answer

  // Nine digits: a lookup that finds nobody; the tenth finds the customer; one less, nobody again.
  await nif.pressSequentially("549900123");
  await settle();
  assert.equal(await warning.count(), 0);
  await nif.pressSequentially("4");
  await warning.waitFor();
  await nif.press("Backspace");
  await warning.waitFor({ state: "detached" });
  await nif.pressSequentially("4");
  await warning.waitFor();
  assert.deepEqual(await page.evaluate(() => window.__htmxErrors), []);

  // The server refuses a malformed NIF on save; typing it right takes the refusal away at once.
  await panel.getByLabel("Nome ou denominação social").fill("Empresa Corrigida, Lda.");
  await nif.fill("12345");
  // Leaving the field shows the same refusal in the page before the server's form replaces it:
  // type only once the server has answered, or the typing lands in the form being replaced.
  await panel.locator("[data-customer-form]").evaluate((f) => { f.dataset.before = "1"; });
  await panel.getByRole("button", { name: "Guardar cliente" }).click();
  await panel.locator("[data-customer-form]:not([data-before])").waitFor();
  const refusal = panel.getByText("NIF inválido. Use 10 dígitos ou o formato 000000000AA000.");
  await refusal.waitFor();
  const again = panel.getByLabel("NIF", { exact: true });
  await again.press("Control+a");
  await again.pressSequentially("549900888");
  assert.ok(await refusal.isVisible(), "still refused while incomplete");
  await again.pressSequentially("8");
  await refusal.waitFor({ state: "detached" });
  assert.equal(await again.getAttribute("aria-invalid"), null);
  await panel.getByRole("button", { name: "Cancelar" }).click();
  page.off("console", onConsole);
  assert.deepEqual(await page.evaluate(() => window.__htmxErrors), []);
  assert.deepEqual(errors, []);
});
