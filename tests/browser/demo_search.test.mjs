// A seeded demo company in the palette's global search: its generated documents, customers and
// products are there on the first visit, without anything created by hand.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
let page;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens the palette, types `text` and waits for the entries of `group`.
async function search(text, group) {
  await page.waitForFunction(() => typeof window.NimboraShell === "object" && document.getElementById("paleta"));
  await page.keyboard.press("Control+k");
  await page.locator("#paleta").waitFor({ state: "visible" });
  await page.keyboard.type(text);
  const entries = page.locator(`#paleta-lista [data-group="${group}"]`);
  await entries.first().waitFor();
  return entries;
}

async function close() {
  await page.keyboard.press("Escape");
  await page.locator("#paleta").waitFor({ state: "hidden" });
}

test("a generated customer and its documents", async () => {
  const customers = await search("Horizonte Azul", "Clientes");
  assert.deepEqual(await customers.locator(".palette__label").allTextContents(), ["Horizonte Azul Logística, S.A."]);
  const documents = page.locator('#paleta-lista [data-group="Documentos"]');
  await documents.first().waitFor();
  const labels = await documents.locator(".palette__label").allTextContents();
  assert.ok(labels.length > 0 && labels.every((l) => l.includes("Horizonte Azul Logística")), labels.join(", "));
  if (shots) await page.screenshot({ path: path.join(shots, "demo-search-customer.png") });

  // The first document opens on its page, numbered in its series.
  const label = labels[0];
  const href = await documents.first().getAttribute("data-href");
  assert.match(href, /^\/documentos\/t-kianda-d\d+$/);
  await documents.first().click();
  await page.waitForURL((u) => u.pathname === href);
  await page.getByText(label.split("  ")[0]).first().waitFor();
});

test("a generated product", async () => {
  await page.goto("/");
  const products = await search("Resma", "Produtos");
  assert.deepEqual(await products.locator(".palette__label").allTextContents(), ["PAP-A4  Resma de papel A4 80 g"]);
  await close();
});

test("a generated document by its number", async () => {
  // Every demo company has invoices numbered from 1 in this year's series.
  const year = new Date().getUTCFullYear() % 100;
  await page.goto("/");
  const documents = await search(`FT FT${year}`, "Documentos");
  const labels = await documents.locator(".palette__label").allTextContents();
  assert.ok(labels.length > 0 && labels.every((l) => l.startsWith(`FT FT${year}`)), labels.join(", "));
  await close();
});
