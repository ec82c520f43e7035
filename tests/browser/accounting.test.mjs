// Accounting in a browser: a manual entry in its dialog (held back while unbalanced, one side
// per line), the ledger of its account, the trial balance and its CSV file, and closing the
// previous year through its confirmation dialog.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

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

// "1 234,50 Kz" as a number.
const amount = (text) => Number(text.replace(/[^\d,-]/g, "").replace(",", "."));

// Rows of the CSV the server writes: byte-order mark, ";" between cells, CR LF between rows.
function parseCsv(text) {
  assert.equal(text.charCodeAt(0), 0xfeff, "byte-order mark");
  return text.slice(1).split("\r\n").filter((line) => line !== "").map((line) => line.split(";"));
}

describe("accounting", () => {
  test("a manual entry, its ledger, the trial balance and its CSV", async () => {
    const page = await signedIn();
    const year = new Date().getFullYear();
    await page.goto("/contabilidade");
    await page.getByRole("heading", { level: 1, name: "Contabilidade" }).waitFor();
    await page.getByText(`Exercício de ${year} aberto`).waitFor();

    // The address opens the dialog on a reload; closing it takes it out of the address.
    await page.goto("/contabilidade?aba=lancamentos&novo=1");
    const opened = page.getByRole("dialog", { name: "Novo lançamento manual" });
    await opened.waitFor();
    assert.equal(await opened.evaluate((d) => d.matches(":modal")), true);
    await page.keyboard.press("Escape");
    await opened.waitFor({ state: "hidden" });
    await page.waitForURL((url) => !url.searchParams.has("novo"));

    await page.getByRole("link", { name: "Novo lançamento" }).click();
    const form = page.getByRole("dialog", { name: "Novo lançamento manual" });
    await form.waitFor();
    assert.equal(await form.evaluate((d) => d.matches(":modal")), true);
    await form.getByLabel("Data").fill(`${year}-02-15`);
    await form.getByLabel("Descrição").fill("Aumento de capital em dinheiro");
    await form.getByLabel("Documento de suporte").fill("Ata 7");
    await form.getByLabel("Conta da linha 1").selectOption("43.1");
    await form.getByLabel("Débito da linha 1").fill("1000");
    await form.getByLabel("Conta da linha 2").selectOption("51");
    // A line is a debit or a credit: typing on one side empties the other.
    await form.getByLabel("Débito da linha 2").fill("900");
    await form.getByLabel("Crédito da linha 2").fill("900");
    assert.equal(await form.getByLabel("Débito da linha 2").inputValue(), "");
    const submit = form.getByRole("button", { name: "Registar lançamento" });
    await form.getByText("Diferença de 100,00 Kz a crédito.").waitFor();
    assert.equal(await submit.isDisabled(), true);
    await form.getByLabel("Crédito da linha 2").fill("1000");
    await form.getByText("Lançamento equilibrado.").waitFor();
    assert.deepEqual(await axeViolations(page), []);
    await submit.click();
    await toast(page, "Lançamento registado.");
    // February is pages away from the newest entries: the search finds it.
    await page.getByLabel("Número, descrição ou documento").fill("aumento de CAPITAL em dinheiro");
    await page.getByRole("button", { name: "Filtrar" }).click();
    const entry = page.locator("details.acc-entry", { hasText: "Aumento de capital em dinheiro" });
    await entry.getByText("Manual").waitFor();
    await entry.locator("summary").click();
    await entry.getByRole("cell", { name: "Capital", exact: true }).waitFor();

    // The ledger of 51 shows the entry with its running balance.
    await page.getByRole("link", { name: "Razão" }).click();
    await page.getByLabel("Conta", { exact: true }).selectOption("51");
    await page.getByRole("button", { name: "Ver razão" }).click();
    await page.locator("[data-ledger='51'] tr", { hasText: "Aumento de capital em dinheiro" }).waitFor();
    const ledger = await page.locator("[data-ledger='51'] tbody tr").evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent.trim())));
    const at = ledger.findIndex((r) => r[2] === "Aumento de capital em dinheiro");
    assert.equal(amount(ledger[at][4]), 1000);
    const before = at === 0 ? 0 : amount(ledger[at - 1][5]);
    assert.equal(amount(ledger[at][5]), before - 1000);

    // The trial balance balances, and its CSV says the same.
    await page.getByRole("link", { name: "Balancete" }).click();
    await page.getByText("Balancete equilibrado").waitFor();
    const totals = page.locator("[data-trial-totals] td");
    assert.equal(amount(await totals.nth(0).textContent()), amount(await totals.nth(1).textContent()));
    const file = await page.request.get(`/contabilidade/exportar?relatorio=balancete&ano=${year}&formato=csv`);
    assert.equal(file.status(), 200);
    assert.match(file.headers()["content-disposition"], new RegExp(`balancete-${year}\\.csv`));
    const rows = parseCsv(await file.text());
    assert.deepEqual(rows[0], ["Conta", "Designação", "Débito", "Crédito", "Saldo devedor", "Saldo credor"]);
    const row51 = rows.find((r) => r[0] === "51");
    assert.ok(row51, "account 51 in the file");
    assert.equal(Number(row51[3]) - Number(row51[2]), Number(row51[5]) - Number(row51[4]));
    const sum = (i) => rows.slice(1).reduce((s, r) => s + Number(r[i]), 0);
    assert.ok(Math.abs(sum(2) - sum(3)) < 0.005, "debits equal credits in the file");
    assert.ok(rows.slice(1).every((r) => /^-?\d+\.\d\d$/.test(r[2]) && /^-?\d+\.\d\d$/.test(r[5])));
  });

  test("closing the previous year blocks manual entries in it", async () => {
    const page = await signedIn();
    const previous = new Date().getFullYear() - 1;
    // A sale of the previous year, whatever the demo data holds then.
    const form = new URLSearchParams([["data", `${previous}-11-30`], ["descricao", "Venda de equipamento usado"],
      ["documento", ""], ["ano", String(previous)], ["conta", "45"], ["debito", "50000"], ["credito", ""],
      ["conta", "78"], ["debito", ""], ["credito", "50000"]]);
    const posted = await page.request.post("/contabilidade/lancamentos", {
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true",
                 "Content-Type": "application/x-www-form-urlencoded" },
      data: form.toString(),
    });
    assert.ok(posted.headers()["hx-redirect"], "entry posted: " + (await posted.text()).slice(0, 300));
    await page.goto(`/contabilidade?ano=${previous}&aba=encerramento`);
    await page.getByRole("heading", { name: "Verificações antes do encerramento" }).waitFor();
    await page.locator("[data-check='unbalanced']").getByText("Conforme").waitFor();
    await page.getByRole("link", { name: `Encerrar exercício de ${previous}` }).click();
    const confirm = page.getByRole("alertdialog", { name: `Encerrar o exercício de ${previous}` });
    await confirm.waitFor();
    assert.equal(await confirm.evaluate((d) => d.matches(":modal")), true);
    await confirm.getByRole("button", { name: "Encerrar exercício" }).click();
    await toast(page, "Exercício encerrado.");
    await page.getByRole("link", { name: "Reabrir exercício" }).waitFor();

    // The closing entry is in the journal; a new entry is offered no more.
    await page.goto(`/contabilidade?ano=${previous}&aba=lancamentos`);
    await page.locator("details.acc-entry", { hasText: `Apuramento do resultado líquido de ${previous}` }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Novo lançamento" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Novo lançamento" }).getAttribute("title"), "Exercício encerrado");
    // After the closing the sheet still balances, with the result on 88.
    await page.goto(`/contabilidade?ano=${previous}&aba=demonstracoes`);
    await page.locator("[data-balance-sheet]").getByText("Equilibrado", { exact: true }).waitFor();
  });
});
