// The document's files from its page: "Descarregar PDF" saves the PDF drawn by the server (real
// text, one A4-wide page), "Descarregar dados (JSON-LD)" the linked data; another company's
// document gives neither.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
let dir;

before(async () => {
  server = await startServer();
  browser = await launchBrowser({ allow: [/status of 404/] });
  dir = mkdtempSync(path.join(tmpdir(), "document-pdf-"));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(dir, { recursive: true, force: true });
});

async function signedIn(company) {
  const context = await browser.newContext({ baseURL: server.baseUrl, acceptDownloads: true });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, company);
  return page;
}

// The first issued document of the list: its page's address and its full number.
async function issuedDocument(page) {
  await page.goto("/documentos");
  const hrefs = await page.locator("a[href^='/documentos/t-']").evaluateAll((links) => links.map((a) => a.getAttribute("href")));
  for (const href of hrefs) {
    await page.goto(href);
    if (await page.getByRole("link", { name: "Descarregar PDF" }).count()) return href;
  }
  throw new Error("no issued document in the list");
}

describe("document files", () => {
  test("Descarregar PDF saves the drawn PDF; the JSON-LD menu item the document's data", async () => {
    const page = await signedIn("Kianda Comércio e Serviços");
    const href = await issuedDocument(page);
    const number = (await page.locator(".dpaper .dp-title__number").textContent()).trim();

    const [pdf] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name: "Descarregar PDF" }).click()]);
    assert.match(pdf.suggestedFilename(), /^[A-Za-z0-9._-]+\.pdf$/);
    assert.equal(pdf.suggestedFilename(), number.replace(/[^A-Za-z0-9._-]+/g, "_") + ".pdf");
    const file = path.join(dir, "doc.pdf");
    await pdf.saveAs(file);
    assert.equal(readFileSync(file).subarray(0, 5).toString(), "%PDF-");
    const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
    assert.match(info, /Pages:\s+1\n/);
    assert.match(info, /Page size:\s+595\.2\d* x /, "210 mm wide");
    assert.ok(execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).includes(number), "the number is real text");

    await page.getByText("Mais ações").click();
    const [data] = await Promise.all([page.waitForEvent("download"), page.getByRole("menuitem", { name: "Descarregar dados (JSON-LD)" }).click()]);
    assert.equal(data.suggestedFilename(), number.replace(/[^A-Za-z0-9._-]+/g, "_") + ".jsonld");
    const json = path.join(dir, "doc.jsonld");
    await data.saveAs(json);
    const ld = JSON.parse(readFileSync(json, "utf8"));
    assert.equal(ld["@context"], "https://schema.org");
    assert.equal(ld.identifier, number);

    // The same user working in another company does not reach this document's files.
    const other = await signedIn("Mulemba Tecnologias");
    for (const suffix of ["/pdf", "/jsonld"]) {
      const res = await other.request.get(href + suffix);
      assert.equal(res.status(), 404, suffix);
      assert.doesNotMatch(res.headers()["content-type"], /pdf|ld\+json/);
    }
    await other.context().close();
    await page.context().close();
  });
});
