// The till in a browser: opening it, a scanned code and taps, the stock limit, a cash payment with
// change, "Venda concluída", a double click that issues one document, and closing the till.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function cashier(viewport = { width: 1280, height: 900 }, email = "demo@nimbora.example",
  company = "Kianda Comércio e Serviços") {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport });
  const page = await context.newPage();
  await signIn(page, email);
  // Users of one company go straight into it.
  if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, company);
  return page;
}

const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor();

// A product through the products screen: stock is given when the product is created.
async function createProduct(page, { code, name, price, stock, kind }) {
  await page.goto("/produtos?novo=1");
  const form = page.getByRole("dialog", { name: "Novo produto" });
  await form.waitFor();
  // The kind first: changing it proposes a new automatic code, typed over once it has arrived.
  if (kind) {
    await form.getByLabel("Tipo", { exact: true }).selectOption(kind);
    await page.waitForFunction((p) => document.querySelector("#code").value.startsWith(p), kind[0].toUpperCase());
  }
  await form.getByLabel("Código").fill(code);
  await form.getByLabel("Designação").fill(name);
  await form.getByLabel("Preço sem IVA (Kz)").fill(String(price));
  if (stock !== undefined) await form.getByLabel("Quantidade em stock").fill(String(stock));
  await form.getByRole("button", { name: "Guardar" }).click();
  await toast(page, "Produto guardado.");
}

const tile = (page, code) => page.locator(`.pos-tile[data-code="${code}"]`);
const cartLine = (page, name) => page.locator(".pos__line", { hasText: name });

describe("point of sale", () => {
  test("open, scan, tap, stock limit, cash with change, sale done, close without differences", async () => {
    const page = await cashier();
    await createProduct(page, { code: "5601000000019", name: "Água Kianda 1,5 L", price: 500, stock: 2 });
    await createProduct(page, { code: "S-EMB", name: "Embrulho de oferta", price: 250, kind: "service" });

    await page.goto("/vendas");
    await page.getByRole("heading", { name: "Abrir a caixa" }).waitFor();
    await page.getByLabel("Fundo de maneio (Kz)").fill("5000");
    await page.getByRole("button", { name: "Abrir caixa" }).click();
    await toast(page, "Caixa aberta.");
    await page.getByText(/^Caixa aberta desde \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/).waitFor();
    await page.getByText("0 vendas · 0,00 Kz").waitFor();

    // The search has the focus: a barcode reader types the code and Enter.
    const search = page.getByLabel("Pesquisar ou ler o código do produto");
    await assert.doesNotReject(() => page.waitForFunction(() => document.activeElement?.id === "pos-search"));
    await search.pressSequentially("5601000000019");
    await search.press("Enter");
    await cartLine(page, "Água Kianda 1,5 L").waitFor();
    assert.equal(await search.inputValue(), "");
    await tile(page, "5601000000019").getByText("No carrinho: 1").waitFor();

    // A tap adds one more; the third goes over the stock of 2.
    await tile(page, "5601000000019").click();
    await tile(page, "5601000000019").getByText("No carrinho: 2").waitFor();
    await tile(page, "5601000000019").click();
    await toast(page, 'Stock insuficiente de "Água Kianda 1,5 L".');
    await tile(page, "5601000000019").getByText("No carrinho: 2").waitFor();

    // A service has no stock limit; the kind filter shows it alone.
    await page.getByLabel("Tipo").selectOption("service");
    assert.equal(await tile(page, "5601000000019").isHidden(), true);
    await tile(page, "S-EMB").click();
    await tile(page, "S-EMB").click();
    await cartLine(page, "Embrulho de oferta").getByRole("button", { name: "Diminuir" }).click();
    await page.getByLabel("Tipo").selectOption("");

    // 2 × 500 × 1.14 + 250 × 1.14 = 1425.
    await page.locator("#pos-totals [data-total=total]").getByText("1 425,00 Kz").waitFor();
    await page.getByRole("button", { name: "Cobrar 1 425,00 Kz" }).click();
    const pay = page.locator("#pos-pay");
    await pay.getByText("1 425,00 Kz").first().waitFor();
    await pay.getByLabel("Valor recebido").fill("1000");
    await pay.getByText("O valor recebido é inferior ao total.").waitFor();
    assert.equal(await pay.getByRole("button", { name: "Concluir venda" }).isDisabled(), true);
    await pay.getByLabel("Valor recebido").fill("2000");
    await pay.locator("#pos-change").getByText("575,00 Kz").waitFor();
    if (shots) await page.screenshot({ path: path.join(shots, "pos-pay.png") });
    await pay.getByRole("button", { name: "Concluir venda" }).click();

    const done = page.locator("#pos-done");
    await done.getByRole("heading", { name: "Venda concluída" }).waitFor();
    await done.getByText("1 425,00 Kz").waitFor();
    await done.getByText("Numerário").waitFor();
    await page.getByText("1 vendas · 1 425,00 Kz").waitFor();
    await page.waitForFunction(() => document.activeElement?.id === "pos-search");
    assert.match(await done.textContent(), /FR /);
    if (shots) await page.screenshot({ path: path.join(shots, "pos-done-wide.png"), fullPage: true });

    // "Ver fatura": the document's page, and from there the till slip.
    const number = (await done.locator(".pos__done-number").textContent()).trim();
    await done.getByRole("link", { name: "Ver fatura" }).click();
    await page.waitForURL((u) => /^\/documentos\/[^/]+$/.test(u.pathname));
    await page.getByRole("heading", { level: 1, name: number }).waitFor();
    await page.getByRole("link", { name: "Ver talão" }).click();
    await page.waitForURL(/\/vendas\/talao\//);
    await page.locator(".dpaper--receipt80").waitFor();
    if (shots) await page.screenshot({ path: path.join(shots, "pos-slip.png"), fullPage: true });
    await page.goto("/vendas");

    // Closing: expected cash = 5000 + 1425, counted the same.
    await page.getByRole("button", { name: "Fechar caixa" }).click();
    const close = page.locator("#pos-close");
    await close.getByText("6 425,00 Kz").first().waitFor();
    await close.getByText("Sem diferenças.").waitFor();
    await close.getByLabel("Numerário contado na gaveta").fill("6400");
    await close.getByText("Diferença de -25,00 Kz.").waitFor();
    await close.getByLabel("Numerário contado na gaveta").fill("6425");
    await close.getByText("Sem diferenças.").waitFor();
    if (shots) await page.screenshot({ path: path.join(shots, "pos-close.png") });
    await close.getByRole("button", { name: "Fechar caixa" }).click();
    await toast(page, "Caixa fechada sem diferenças.");
    await page.getByRole("heading", { name: "Abrir a caixa" }).waitFor();
    await page.context().close();
  });

  test("a double click on Concluir venda issues one document", async () => {
    // Another company: a till of its own.
    const page = await cashier({ width: 390, height: 844 }, undefined, "Palanca Distribuição");
    // A service of its own, saved through the products screen's route.
    const saved = await page.request.post("/produtos/guardar", {
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
      form: { code: "S-LACO", kind: "service", name: "Laço de oferta", unit: "Un", price: "150", taxRateId: "iva14", active: "1" },
    });
    assert.ok(saved.headers()["hx-redirect"], "service saved: " + (await saved.text()).slice(0, 300));
    await page.goto("/vendas");
    await page.getByLabel("Fundo de maneio (Kz)").fill("0");
    await page.getByRole("button", { name: "Abrir caixa" }).click();
    await toast(page, "Caixa aberta.");
    const search = page.getByLabel("Pesquisar ou ler o código do produto");
    await search.fill("S-LACO");
    await search.press("Enter");
    await cartLine(page, "Laço de oferta").waitFor();
    if (shots) await page.screenshot({ path: path.join(shots, "pos-narrow.png") });

    // Every request "Concluir venda" sends, as the server answers it.
    const answers = [];
    page.on("response", (r) => {
      if (r.url().endsWith("/vendas/concluir")) answers.push(r.headers()["x-nimbora-document"]);
    });
    await page.getByRole("button", { name: /^Cobrar / }).click();
    await page.locator("#pos-pay").getByRole("button", { name: "Concluir venda" }).dblclick();
    await page.locator("#pos-done").getByRole("heading", { name: "Venda concluída" }).waitFor();
    await page.getByText(/^1 vendas · /).waitFor();
    assert.equal(answers.length, 1);
    assert.ok(answers[0]);

    // Sending the same sale again (a retried request) answers with the same document.
    const again = await page.evaluate(async () => {
      const csrf = JSON.parse(document.body.getAttribute("hx-headers"))["X-CSRF-Token"];
      const body = new URLSearchParams({ chave: "repetida-0001", desconto: "0", metodo: "Multicaixa" });
      body.append("linha", document.querySelector('.pos-tile[data-code="S-LACO"]').getAttribute("data-id") + ":1");
      const send = () =>
        fetch("/vendas/concluir", { method: "POST", body, headers: { "X-CSRF-Token": csrf } }).then((r) =>
          r.headers.get("X-Nimbora-Document"));
      const [a, b] = await Promise.all([send(), send()]);
      return { a, b, c: await send() };
    });
    assert.ok(again.a);
    assert.equal(again.b, again.a);
    assert.equal(again.c, again.a);
    await page.goto("/vendas");
    await page.getByText(/^2 vendas · /).waitFor();
    await page.context().close();
  });

  test("a read-only profile cannot sell", async () => {
    const page = await cashier(undefined, "consulta@nimbora.example");
    await page.goto("/vendas");
    await page.getByRole("heading", { name: "Sem permissão" }).waitFor();
    await page.getByText("O seu perfil não permite registar vendas.").waitFor();
    // Nor by asking the server directly (outside the page: a refused request is no page error).
    const refused = await page.request.post("/vendas/abrir", {
      headers: { "X-CSRF-Token": await csrfOf(page) }, form: { fundo: "0" },
    });
    assert.equal(refused.status(), 403);
    await page.context().close();
  });
});
