// The SAF-T (AO) page: a file for this year is generated, listed and downloaded under its
// name, and the downloaded file is XML that the browser parses and the official schema accepts.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;
let dir;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  dir = mkdtempSync(path.join(tmpdir(), "saft-"));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(dir, { recursive: true, force: true });
});

describe("SAF-T (AO) page", () => {
  test("generates this year's invoicing file, lists it and downloads valid XML", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl, acceptDownloads: true });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    await chooseCompany(page, "Kianda Comércio e Serviços");
    await page.goto("/saft");
    await page.getByRole("heading", { name: "Exportação SAF-T (AO)" }).waitFor();
    await page.getByText("Ainda não gerou ficheiros nesta sessão.").waitFor();

    await page.getByLabel("Período", { exact: true }).selectOption("year");
    // The form comes back with the year's checks.
    await page.waitForFunction(() => document.querySelector("#periodo")?.value === "year" &&
      !document.querySelector("#saft-form button[type=submit]")?.disabled);
    const documents = Number((await page.locator(".figure", { hasText: "Documentos no período" }).locator(".figure__value").textContent()).trim());
    assert.ok(documents > 0, "the demo company has documents this year");

    await page.getByRole("button", { name: "Gerar ficheiro" }).click();
    await page.locator("#saft-estado").getByText(/Ficheiro SAF-T gerado/).waitFor({ timeout: 60000 });
    const row = page.locator("#saft-ficheiros tbody tr");
    assert.equal(await row.count(), 1);
    assert.equal(await row.locator("td").nth(1).textContent(), "SAF-T (AO) de faturação");
    assert.match(await row.locator("td").nth(2).textContent(), /^Este ano \(\d{4}-01-01 a \d{4}-12-31\)$/);

    const [download] = await Promise.all([page.waitForEvent("download"), row.getByRole("link", { name: "Transferir" }).click()]);
    assert.match(download.suggestedFilename(), /^SAFT-AO_\d+_\d{4}-01-01_\d{4}-12-31\.xml$/);
    const file = path.join(dir, download.suggestedFilename());
    await download.saveAs(file);
    const xml = readFileSync(file, "utf8");
    assert.ok(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<AuditFile xmlns="urn:OECD:StandardAuditFile-Tax:AO_1.01_01">'));
    const parsed = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, "application/xml");
      return {
        error: doc.getElementsByTagName("parsererror").length,
        root: doc.documentElement.localName,
        invoices: doc.getElementsByTagName("Invoice").length,
      };
    }, xml);
    assert.deepEqual({ error: parsed.error, root: parsed.root }, { error: 0, root: "AuditFile" });
    assert.ok(parsed.invoices > 0);
    // The same check the page made, by another program.
    execFileSync("xmllint", ["--noout", "--schema", process.env.NIMBORA_SAFT_SCHEMA || path.resolve("../shared/reference/saft-ao/SAFTAO1.01_01.xsd"), file], { stdio: "pipe" });

    await loadAxe(page);
    const found = await page.evaluate(async () => (await window.axe.run(".page")).violations.map((v) => v.id));
    assert.deepEqual(found, []);
    await context.close();
  });
});
