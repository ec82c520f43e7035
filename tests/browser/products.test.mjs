// Products in a browser: create one with an excise tax (IEC) through the side panel and find it
// in the list; refused inputs keep the panel open with their messages and save nothing; the list
// as cards on a narrow window; screenshots of the list and the form.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
let context;
let page;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;
const COMPANY = "Kianda Comércio e Serviços";
const NAME = "Cerveja Artesanal Quilombo 33cl";

async function shot(p, name) {
  if (shots) await p.screenshot({ path: path.join(shots, name), fullPage: true });
}

async function total(p) {
  return Number((await p.locator("[data-chip='total'] strong").textContent()).replace(/\s/g, ""));
}

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
  context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, COMPANY);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test("create a product with an excise tax and find it in the list", async () => {
  await page.goto("/produtos");
  await page.getByRole("heading", { name: "Produtos", exact: true }).waitFor();
  const before = await total(page);

  await page.locator("[data-new-item]").click();
  const panel = page.getByRole("dialog", { name: "Novo produto" });
  await panel.waitFor();
  const code = await panel.getByLabel("Código").inputValue();
  assert.match(code, /^P\d{4,}$/);
  await panel.getByText("Automático. Pode alterar.").waitFor();
  // Switching the kind proposes the service series; back to a physical product, the P code again.
  await panel.getByLabel("Tipo", { exact: true }).selectOption("service");
  await page.waitForFunction(() => /^S\d{4,}$/.test(document.querySelector("#code").value));
  await panel.getByLabel("Tipo", { exact: true }).selectOption("product");
  await page.waitForFunction((c) => document.querySelector("#code").value === c, code);

  await panel.getByLabel("Designação").fill(NAME);
  await panel.getByLabel("Preço sem IVA (Kz)").fill("100");
  assert.equal(await panel.getByLabel("Preço com IVA 14% (Kz)").inputValue(), "114");
  await panel.getByLabel("Preço com IVA 14% (Kz)").fill("228");
  assert.equal(await panel.getByLabel("Preço sem IVA (Kz)").inputValue(), "200");

  await panel.getByRole("button", { name: "Adicionar imposto" }).click();
  await panel.getByLabel("Tipo de imposto").waitFor();
  await panel.getByLabel("Tipo de imposto").selectOption("IEC");
  await panel.getByLabel("Classificação pautal (IEC)").waitFor();
  // The tariff is long: the search box narrows it and Enter takes the first match.
  await panel.getByLabel("Pesquisar na pauta").fill("malte");
  await panel.getByLabel("Pesquisar na pauta").press("Enter");
  await panel.getByText("IEC 2203.00.00 (4%)").waitFor();
  await shot(page, "products-form-wide.png");
  await panel.locator("[data-item-tax]").scrollIntoViewIfNeeded();
  await shot(page, "products-form-taxes-wide.png");

  await panel.getByRole("button", { name: "Guardar" }).click();
  await page.getByText("Produto guardado.").waitFor();
  await panel.waitFor({ state: "hidden" });
  assert.equal(await total(page), before + 1);
  await shot(page, "products-list-wide.png");

  // A new search keeps the chosen sort.
  await page.locator("#tabela-items th").filter({ hasText: "Designação" }).getByRole("button").click();
  await page.waitForURL(/ordem=name/);
  await page.getByLabel("Pesquisar produto").fill("quilombo");
  await page.waitForURL((u) => u.searchParams.get("q") === "quilombo" && u.searchParams.get("ordem") === "name");
  await page.waitForFunction(() => document.querySelectorAll("#tabela-items tbody tr").length === 1);
  const row = page.locator("#tabela-items tbody tr").filter({ hasText: NAME });
  assert.match(await row.textContent(), /200,00/);

  // The global search lists it under "Produtos".
  const found = await page.request.get("/pesquisa?q=quilombo", { headers: { "HX-Request": "true" } });
  const html = await found.text();
  assert.match(html, /Produtos/);
  assert.match(html, new RegExp(NAME));

  // A new product with a similar name is offered the values of the one that exists.
  await page.goto("/produtos?novo=1");
  const next = page.getByRole("dialog", { name: "Novo produto" });
  await next.getByLabel("Unidade").fill("Cx");
  await next.getByLabel("Designação").pressSequentially("Cerveja Artesanal Quilombo", { delay: 10 });
  const offer = next.locator(".item-suggestion__offer span");
  await offer.waitFor();
  const m = (await offer.textContent()).match(/^Parecido com (.+): (.+) · (.+) · (Físico|Digital|Serviço)\.$/);
  assert.ok(m, await offer.textContent());
  await next.getByRole("button", { name: "Usar estes valores" }).click();
  await page.waitForFunction((u) => document.querySelector("#unit").value === u, m[3]);
  assert.equal(await next.getByLabel("Designação").inputValue(), "Cerveja Artesanal Quilombo");

  // Editing shows the stored tax.
  await page.goto("/produtos?q=quilombo");
  await row.click();
  const edit = page.getByRole("dialog", { name: "Editar produto" });
  await edit.waitFor();
  assert.equal(await edit.getByLabel("Designação").inputValue(), NAME);
  await edit.getByText("IEC 2203.00.00 (4%)").waitFor();
});

test("refused inputs show their messages and save nothing", async () => {
  await page.goto("/produtos?novo=1");
  const panel = page.getByRole("dialog", { name: "Novo produto" });
  await panel.waitFor();
  const before = await total(page);

  await panel.getByLabel("Designação").fill("A");
  await panel.getByLabel("Taxa de IVA").selectOption({ label: "Isento" });
  await panel.getByLabel("Motivo de isenção").waitFor();
  await panel.getByRole("button", { name: "Adicionar imposto" }).click();
  await panel.getByLabel("Verba do Imposto de Selo").waitFor();
  // The fields first, then the further taxes, then the exemption reason.
  await panel.getByRole("button", { name: "Guardar" }).click();
  await panel.getByText("Indique a designação.").waitFor();
  await panel.getByLabel("Designação").fill("Cheque visado");
  await panel.getByRole("button", { name: "Guardar" }).click();
  await panel.getByText("Escolha a verba ou o produto da tabela de cada imposto, ou indique a isenção.").waitFor();
  assert.equal(await panel.getByText("Indique a designação.").count(), 0);

  await panel.getByLabel("Verba do Imposto de Selo").selectOption("4");
  await panel.getByText("Imposto de Selo, verba 4 (100,00 Kz/un.)").waitFor();
  await panel.getByRole("button", { name: "Guardar" }).click();
  await panel.getByText("Escolha o motivo de isenção.").waitFor();

  await page.goto("/produtos");
  assert.equal(await total(page), before);
});

test("narrow window: cards and the panel over the whole width", async () => {
  const narrow = await context.newPage();
  await narrow.setViewportSize({ width: 390, height: 844 });
  await narrow.goto("/produtos");
  await narrow.locator(".item-card").first().waitFor();
  assert.equal(await narrow.locator("#tabela-items table").isVisible(), false);
  await shot(narrow, "products-list-narrow.png");
  await narrow.locator("[data-new-item]").click();
  await narrow.getByRole("dialog", { name: "Novo produto" }).waitFor();
  await shot(narrow, "products-form-narrow.png");
  await narrow.close();
});
