// The start page in a browser: the demo company's figures, charts with their tooltips and the
// table for screen readers, "Ver tabela" / "Ver gráfico", the findings loaded after the page,
// an accessibility check, and screenshots in light and dark mode (kept in build/screenshots).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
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

async function axeViolations(page) {
  await loadAxe(page);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

describe("dashboard", () => {
  test("the demo company's start page: tiles, charts, lists and the findings", async () => {
    const page = await signedIn();
    await page.goto("/");
    await page.getByRole("heading", { name: "Dashboard", level: 1 }).waitFor();
    for (const name of ["Faturado este mês", "Faturas este mês", "Pendentes", "Ticket médio", "Por receber", "Vencido",
                        "IVA a liquidar no mês"]) {
      assert.ok(await page.locator(".dash-tile__label", { hasText: name }).count(), name);
    }
    // The twelve months: a labelled SVG, one tooltip per bar, then the table with its total.
    const sales = page.locator("#dash-vendas");
    const chart = sales.getByRole("img");
    assert.match(await chart.getAttribute("aria-label"), /^Gráfico de barras com as vendas mensais\. Total de .+ Kz\.$/);
    assert.equal(await sales.locator(".chart__bar title").count(), 12);
    assert.match(await sales.locator(".chart__bar title").last().textContent(), /^[a-z]{3}: .+ Kz$/);
    await sales.getByRole("button", { name: "Ver tabela" }).click();
    await page.locator("#dash-vendas table").waitFor();
    assert.equal(await page.locator("#dash-vendas tbody tr").count(), 12);
    assert.equal(await page.locator("#dash-vendas tfoot th").textContent(), "Total");
    await page.locator("#dash-vendas").getByRole("button", { name: "Ver gráfico" }).click();
    await page.locator("#dash-vendas svg").waitFor();

    // The findings arrive after the page; the demo data set has overdue invoices.
    const attention = page.locator("#dash-atencao");
    await attention.getByRole("heading", { name: "Atenção" }).waitFor();
    assert.match(await attention.textContent(), /O Nimbora\+ analisou os dados da sua empresa e encontrou (isto|estes pontos)\. Nada foi alterado/);
    assert.ok(await attention.getByRole("link", { name: /^Ver/ }).count() > 0);

    assert.deepEqual(await axeViolations(page), []);
    if (shots) await page.screenshot({ path: path.join(shots, "dashboard-light.png"), fullPage: true });
    await page.locator("[data-theme-toggle]").click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.reload();
    await page.locator("#dash-atencao h2").waitFor();
    assert.deepEqual(await axeViolations(page), []);
    if (shots) await page.screenshot({ path: path.join(shots, "dashboard-dark.png"), fullPage: true });
    await page.context().close();
  });
});
