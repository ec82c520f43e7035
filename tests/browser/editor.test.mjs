// The document editor in a browser: issuing an FT with a picked product, a free-text service, a
// global discount and withholding (totals to the cent, the number the preview promised); a credit
// note prefilled from it; the issue rules a draft escapes; the exchange rate; the grid's keys;
// the time from a keystroke to fresh totals on 30 lines; axe and screenshots.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, startServer, loadAxe } from "./support.mjs";

let server;
let browser;
let page;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;
const COMPANY = "Kianda Comércio e Serviços";

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, COMPANY);
  await ensureMasterData(page);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Cents of a pt-AO money text: "1 234,50 Kz" → 123450.
function cents(text) {
  const m = /(-|−)?([\d\s.]+,\d{2})/.exec(text.replace(/\u00a0|\u202f/g, " "));
  assert.ok(m, "no amount in " + text);
  return Math.round(Number(m[2].replace(/[\s.]/g, "").replace(",", ".")) * 100) * (m[1] ? -1 : 1);
}
const r2 = (v) => Math.round(v * 100 + Number.EPSILON * 100) / 100;

// The demo company may not carry customers or products yet: one of each through their routes.
async function ensureMasterData(p) {
  // The demo generator fills the company in the background after the first start.
  for (let i = 0; i < 90; i++) {
    const probe = await p.request.get("/documentos/editor/artigos?q=");
    if ((await probe.text()).includes("data-item=")) break;
    await p.waitForTimeout(1000);
  }
  const csrf = await csrfOf(p);
  const customers = await p.request.get("/documentos/editor/clientes?q=");
  if (!(await customers.text()).includes("data-customer=")) {
    await p.request.post("/clientes/novo-rapido", {
      headers: { "X-CSRF-Token": csrf, "HX-Request": "true" },
      form: { name: "Bengo Engenharia, Lda.", country: "AO", nif: "5417000123", city: "Luanda", address: "Rua 1", phone: "", email: "" },
    });
  }
  const items = await p.request.get("/documentos/editor/artigos?q=");
  if (!(await items.text()).includes("data-item=")) {
    await p.request.post("/produtos", {
      headers: { "X-CSRF-Token": csrf, "HX-Request": "true" },
      form: { name: "Cimento 50 kg", kind: "product", unit: "Un", price: "6500", taxRateId: "iva14", code: "" },
    });
  }
}

async function openEditor(query = "") {
  await page.goto("/documentos/novo" + query);
  await page.locator("#editor-form").waitFor();
  await page.waitForFunction(() => window.NimboraEditor === true && window.htmx);
}

// Waits until the round trip after the last change has come back.
async function settled() {
  await page.waitForFunction(() => !document.querySelector("#editor-form.htmx-request"));
  await page.waitForTimeout(60);
  await page.waitForFunction(() => !document.querySelector("#editor-form.htmx-request"));
}

async function pickCustomer(text = "") {
  await page.locator("#ed-customer").click();
  const q = page.locator("#ed-customer-q");
  if (text) await q.fill(text);
  await page.locator("#ed-customer-list [data-customer]").first().waitFor();
  await q.press("Enter");
  await page.locator("#ed-customer-pop").waitFor({ state: "hidden" });
  // The customer's suggestions arrive above the grid: let the layout settle before clicking on.
  await settled();
}

// The total then reads the document's total, not what is left to pay after withholding.
async function noWithholding() {
  if (await page.locator("#ed-wht-on").isChecked()) {
    await page.locator("#ed-wht-on").uncheck();
    await settled();
  }
}

const rows = () => page.locator("#ed-lines tr.ed-line");
const cellOf = (i, name) => rows().nth(i).locator(`[data-cell="${name}"]`);

async function errorOf(field) {
  const slot = page.locator(`[data-error-for="${field}"]`);
  await page.waitForFunction((f) => document.querySelector(`[data-error-for="${f}"]`)?.textContent.trim() !== "", field);
  return (await slot.textContent()).trim();
}

async function runAxe() {
  await loadAxe(page);
  // The printed page's "pré-visualização" watermark is faint on purpose (the printed document's
  // own styles); everything else on the editor is checked.
  const result = await page.evaluate(async () =>
    window.axe.run({ exclude: [[".dp-stamp"]] }, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

// An FT of two lines to a new customer, issued through the editor's route: { id, number, customer }.
async function issueFt() {
  const headers = { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" };
  const nif = "54" + String(Math.floor(Math.random() * 1e8)).padStart(8, "0");
  const made = await page.request.post("/clientes/novo-rapido", {
    headers, form: { name: "Cunene Retificações, Lda.", country: "AO", nif, city: "Luanda", address: "", phone: "", email: "" },
  });
  const customer = JSON.parse(made.headers()["hx-trigger"]).customerCreated;
  const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10); // Angola's date
  const form = new URLSearchParams([["type", "FT"], ["customerId", customer.id], ["issueDate", today], ["dueDate", today],
    ["currency", "AOA"]]);
  [["Cimento 50 kg", 2, 6500], ["Montagem e instalação", 1, 45000]].forEach(([description, quantity, unitPrice], i) => {
    const id = "x" + i;
    for (const [k, v] of [["line", id], [`l.${id}.description`, description], [`l.${id}.quantity`, quantity],
      [`l.${id}.unit`, "Un"], [`l.${id}.unitPrice`, unitPrice], [`l.${id}.taxRate`, 14], [`l.${id}.kind`, "product"]]) {
      form.append(k, String(v));
    }
  });
  const res = await page.request.post("/documentos/editor/emitir?confirmar=1", {
    headers: { ...headers, "Content-Type": "application/x-www-form-urlencoded" },
    data: form.toString(),
  });
  const saved = JSON.parse(res.headers()["hx-trigger"] || "{}").editorSaved;
  assert.ok(saved, "FT issued: " + res.status() + " " + (await res.text()).slice(0, 300));
  return { id: saved.location.split("/").pop(), number: saved.message.replace(/ emitido\.$/, ""), customer: customer.name };
}

describe("document editor", () => {
  test("issues an FT with a product, a service, a global discount and withholding", async () => {
    await openEditor();
    assert.equal(await page.locator("h1").first().textContent(), "Novo documento");
    await pickCustomer();

    // A product from the catalogue, quantity 2.
    await cellOf(0, "description").click();
    await cellOf(0, "description").pressSequentially("a");
    await page.locator("#ed-items [data-item]").first().waitFor();
    const options = page.locator("#ed-items [data-item]");
    let pick = 0;
    for (let i = 0; i < (await options.count()); i++) {
      if (JSON.parse(await options.nth(i).getAttribute("data-item")).taxRate === 14) { pick = i; break; }
    }
    const item = JSON.parse(await options.nth(pick).getAttribute("data-item"));
    await options.nth(pick).click();
    await page.waitForFunction(() => document.activeElement?.dataset.cell === "quantity");
    assert.equal(await cellOf(0, "description").inputValue(), item.description);
    assert.equal(await rows().nth(0).locator('[data-f="itemId"]').inputValue(), item.itemId);
    await cellOf(0, "quantity").fill("2");
    // Whole kwanza keep the hand computation below free of rounding.
    await cellOf(0, "price").fill("6500");

    // A free-text service on a new row.
    await page.getByRole("button", { name: "Adicionar linha" }).click();
    await cellOf(1, "description").fill("Montagem e instalação");
    await page.keyboard.press("Escape");
    await cellOf(1, "quantity").fill("1");
    await cellOf(1, "price").fill("45000");
    await page.locator("#ed-discount").fill("10");
    await page.locator("#ed-wht-on").check();
    assert.equal(await page.locator("#ed-wht-rate").inputValue(), "6.5");
    await settled();

    // The engine's figures, worked out here line by line (rate 14 on both lines in this company).
    // 2 × 6500 and 45 000 less 10 %: bases 11 700 and 40 500, VAT 14 % 7 308, withholding
    // 6,5 % of the service's 40 500.
    const total = 11700 + 40500 + 7308;
    const withheld = 2632.5;
    const bar = page.locator("#editor-totais");
    assert.match(await bar.textContent(), /Total a pagar/);
    assert.equal(cents(await bar.locator(".ed-totals__total").textContent()), Math.round(r2(total - withheld) * 100));
    assert.match(await bar.textContent(), /Retenção II 6,5%/);
    assert.equal(cents(await page.locator(`#lt-${await rows().nth(1).getAttribute("data-line")}`).textContent()), 4500000);

    // The confirmation promises the number the subtitle shows; the document gets it.
    const promised = await page.locator("#editor-subtitulo [data-preview-number]").textContent();
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    const dialog = page.locator("#ed-confirm");
    await dialog.waitFor({ state: "visible" });
    assert.match(await dialog.textContent(), new RegExp("recebe o número " + promised.replace(/[/]/g, "\\/") + " e a assinatura"));
    assert.equal(await dialog.getByRole("heading").textContent(), "Emitir fatura");
    await dialog.getByRole("button", { name: "Emitir documento" }).click();
    await page.waitForURL((u) => /^\/documentos\/[^/]+$/.test(u.pathname) && !u.pathname.endsWith("/novo"));
    await page.getByText(`${promised} emitido.`).first().waitFor();
    const body = (await page.locator("main").textContent()).replace(/\u00a0|\u202f/g, " ");
    assert.ok(body.includes(promised), "the document page shows its number");
    assert.ok(body.includes("56 875,50"), "the document page shows the amount to pay");
  });

  test("a credit note from the FT comes prefilled, locked and explained", async () => {
    const issued = await issueFt();
    await openEditor(`?origem=${issued.id}&tipo=NC`);
    assert.equal((await page.locator("#ed-customer-name").textContent()).trim(), issued.customer);
    assert.equal(await rows().count(), 2);
    assert.equal(await page.locator("#ed-notes").inputValue(), `Retificação da ${issued.number}.`);
    assert.equal(await page.locator("#ed-type").isDisabled(), true);
    assert.equal(await page.locator("#ed-type").inputValue(), "NC");
    await page.getByText("Este documento retifica um documento já emitido. O original mantém-se inalterado.").waitFor();
    assert.equal(await page.locator("#editor-sugestoes").textContent(), "");

    await page.locator("#ed-notes").fill("Devolução");
    await settled();
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    assert.equal(await errorOf("notes"), "Escreva nas observações «anulação» ou «retificação» e o motivo.");
    await page.locator("#ed-notes").fill("Anulação parcial: devolução");
    await settled();
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    await page.locator("#ed-confirm").waitFor({ state: "visible" });
    assert.equal(await page.locator("#ed-confirm h2").textContent(), "Emitir documento");
    await page.getByRole("button", { name: "Voltar a editar" }).click();
  });

  test("an exempt line without its code saves as draft but is not issued; an FR needs a payment method", async () => {
    await openEditor();
    await pickCustomer();
    await cellOf(0, "description").fill("Formação");
    await page.keyboard.press("Escape");
    await cellOf(0, "price").fill("1000");
    await cellOf(0, "rate").selectOption("0");
    assert.equal(await cellOf(0, "exemption").isEnabled(), true);
    await settled();
    await page.getByRole("button", { name: "Guardar rascunho" }).click();
    await page.waitForURL((u) => /^\/documentos\/[^/]+$/.test(u.pathname) && !u.pathname.endsWith("/novo"));
    await page.getByText("Rascunho guardado.").first().waitFor();
    const draftId = new URL(page.url()).pathname.split("/").pop();

    await page.goto(`/documentos/${draftId}/editar`);
    await page.locator("#editor-form").waitFor();
    assert.equal(await page.locator("h1").first().textContent(), "Editar rascunho");
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    const lineId = await rows().nth(0).getAttribute("data-line");
    assert.equal(await errorOf(`l.${lineId}.exemptionCode`), "Indique o motivo de isenção.");
    assert.equal(await page.locator("#ed-confirm").count(), 0);

    await openEditor("?tipo=FR");
    assert.equal(await page.locator("#ed-payment").isVisible(), true);
    await pickCustomer();
    await cellOf(0, "description").fill("Consultoria");
    await page.keyboard.press("Escape");
    await cellOf(0, "price").fill("1000");
    await settled();
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    assert.equal(await errorOf("paymentMethod"), "Indique a forma de pagamento.");

    // An FT has no payment-method field at all.
    await page.locator("#ed-type").selectOption("FT");
    assert.equal(await page.locator("#ed-payment").isVisible(), false);
  });

  test("USD shows 835 at once, then the rate of the last USD document", async () => {
    // A USD document at 850 first.
    await openEditor();
    await pickCustomer();
    await page.locator("#ed-currency").selectOption("USD");
    await page.locator("#ed-rate").fill("850");
    await cellOf(0, "description").fill("Licença anual");
    await page.keyboard.press("Escape");
    await cellOf(0, "price").fill("100");
    await settled();
    assert.match(await page.locator("#editor-totais").textContent(), /Kz/);
    await page.getByRole("button", { name: "Emitir", exact: true }).click();
    await page.locator("#ed-confirm").getByRole("button", { name: "Emitir documento" }).click();
    await page.waitForURL((u) => !u.pathname.endsWith("/novo"));

    await openEditor();
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route("**/documentos/editor/cambio*", async (route) => {
      await held;
      await route.continue();
    });
    await page.locator("#ed-currency").selectOption("USD");
    assert.equal(await page.locator("#ed-rate").inputValue(), "835");
    assert.equal(await page.locator("#ed-rate-label").textContent(), "Câmbio (Kz por USD)");
    release();
    await page.waitForFunction(() => document.getElementById("ed-rate").value === "850");
    await page.unroute("**/documentos/editor/cambio*");
  });

  test("after a type change the number is the new type's, in its own series", async () => {
    const numberOf = async () => (await page.locator("#editor-subtitulo [data-preview-number]").textContent()).trim();
    const fresh = {};
    for (const type of ["PP", "FR"]) {
      await openEditor("?tipo=" + type);
      fresh[type] = await numberOf();
      assert.match(fresh[type], new RegExp("^" + type + " "));
    }
    await openEditor();
    const ft = await numberOf();
    for (const type of ["PP", "FR"]) {
      await page.locator("#ed-type").selectOption(type);
      await settled();
      assert.equal(await numberOf(), fresh[type], "after the change to " + type);
      assert.ok((await page.locator("#editor-previa").textContent()).includes(fresh[type]), "the preview of " + type);
    }
    await page.locator("#ed-type").selectOption("FT");
    await settled();
    assert.equal(await numberOf(), ft);
  });

  test("a currency with no earlier document: the kwanza total at its default rate at once", async () => {
    // No document in euros yet, whatever the demo data holds.
    await page.route("**/documentos/editor/cambio*", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ rate: null }) }));
    await openEditor();
    await pickCustomer();
    await noWithholding();
    await cellOf(0, "description").fill("Licença anual");
    await page.keyboard.press("Escape");
    await cellOf(0, "price").fill("100");
    await settled();
    await page.locator("#ed-currency").selectOption("EUR");
    await settled();
    assert.equal(await page.locator("#ed-rate").inputValue(), "905");
    const bar = page.locator("#editor-totais");
    const total = cents(await bar.locator(".ed-totals__total").textContent());
    assert.ok(total > 0);
    assert.equal(cents(await bar.locator(".ed-totals__kz").textContent()), total * 905);
    await page.unroute("**/documentos/editor/cambio*");
  });

  test("a change while the totals are on their way: the newest answer wins, and nothing is logged", async () => {
    await openEditor();
    await pickCustomer();
    await noWithholding();
    await cellOf(0, "description").fill("Assistência técnica");
    await page.keyboard.press("Escape");
    await settled();
    // The first recomputation is held until the second change has been made.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let calls = 0;
    await page.route("**/documentos/editor/previa", async (route) => {
      if (++calls === 1) await held;
      await route.continue().catch(() => {});
    });
    const logged = browser.consoleErrors.length;
    await cellOf(0, "price").fill("100");
    await page.waitForFunction(() => document.querySelector("#editor-form.htmx-request"));
    await cellOf(0, "price").fill("200");
    release();
    await page.waitForFunction(() => !document.querySelector("#editor-form.htmx-request"));
    await settled();
    const rate = Number(await cellOf(0, "rate").inputValue());
    const total = cents(await page.locator("#editor-totais .ed-totals__total").textContent());
    assert.equal(total, Math.round(200 * (1 + rate / 100) * 100));
    assert.deepEqual(browser.consoleErrors.slice(logged), []);
    await page.unroute("**/documentos/editor/previa");
  });

  test("after quantity changes the page shows what a full answer draws: totals, line totals, preview", async () => {
    // An answer carries only what changed; the page must end up as a whole answer would draw it,
    // rows and blocks of the preview included, also when answers were overtaken or the preview's
    // shape changed (a discount column appears).
    await openEditor();
    await pickCustomer();
    await noWithholding();
    for (let i = 0; i < 3; i++) {
      if (i > 0) await page.getByRole("button", { name: "Adicionar linha" }).click();
      await cellOf(i, "description").fill("Artigo " + (i + 1));
      await page.keyboard.press("Escape");
      await cellOf(i, "price").fill(String(1250 + i * 310));
    }
    await settled();
    const matchesFullAnswer = () => page.evaluate(async () => {
      const form = document.getElementById("editor-form");
      const data = new FormData(form);
      data.delete("shown");
      const res = await fetch("/documentos/editor/previa", {
        method: "POST",
        body: data,
        headers: { "HX-Request": "true", "X-CSRF-Token": document.querySelector('meta[name="csrf-token"]').content },
      });
      const full = document.createElement("template");
      full.innerHTML = await res.text();
      // What htmx and the paper's scaler leave on elements is not part of the drawing.
      const clean = (el) => {
        const c = el.cloneNode(true);
        for (const e of [c, ...c.querySelectorAll("*")]) {
          e.removeAttribute("hx-swap-oob");
          [...e.classList].filter((k) => k.startsWith("htmx-")).forEach((k) => e.classList.remove(k));
          if (e.getAttribute("class") === "") e.removeAttribute("class");
          if (e.matches(".dp-scaler, .dp-scaler__inner")) e.removeAttribute("style");
        }
        return c.outerHTML;
      };
      const differ = [];
      const ids = ["editor-totais", "editor-previa",
        ...[...document.querySelectorAll("#ed-lines tr.ed-line")].map((r) => "lt-" + r.dataset.line)];
      for (const id of ids) {
        const drawn = full.content.getElementById(id);
        const shown = document.getElementById(id);
        if (!drawn || !shown || clean(shown) !== clean(drawn)) differ.push(id);
      }
      return differ;
    });
    const qty = cellOf(1, "quantity");
    await qty.fill("");
    // Keys closer than the debounce, then one at a time.
    await qty.pressSequentially("123", { delay: 0 });
    await settled();
    assert.deepEqual(await matchesFullAnswer(), []);
    assert.equal(cents(await page.locator(`#lt-${await rows().nth(1).getAttribute("data-line")}`).textContent()), 123 * 156000);
    await qty.press("Backspace");
    await settled();
    assert.deepEqual(await matchesFullAnswer(), []);
    // A discount adds a column to the paper: the preview's shape changes.
    await cellOf(2, "discount").fill("10");
    await settled();
    assert.deepEqual(await matchesFullAnswer(), []);
    // A quantity answers with the changed rows and blocks, not the whole preview (leaving the
    // discount also sends its change, which answers nothing).
    const answers = [];
    const seen = (r) => { if (r.url().endsWith("/documentos/editor/previa")) answers.push(r.text()); };
    page.on("response", seen);
    await cellOf(0, "quantity").fill("4");
    await settled();
    page.off("response", seen);
    const bodies = await Promise.all(answers);
    assert.ok(bodies.some((b) => b.includes('id="editor-totais"')), "the totals came back");
    assert.ok(!bodies.some((b) => b.includes('id="editor-previa"')), "the preview was not sent whole");
    assert.deepEqual(await matchesFullAnswer(), []);
    await cellOf(2, "discount").fill("0");
    await settled();
    assert.deepEqual(await matchesFullAnswer(), []);
  });

  test("the type list follows the catalogue order", async () => {
    await openEditor();
    const codes = await page.locator("#ed-type option").evaluateAll((os) => os.map((o) => o.value));
    assert.deepEqual(codes, ["FT", "FR", "FA", "TV", "AC", "FG", "GF", "AF", "NC", "ND", "PP", "OR", "GR", "GT"]);
  });

  test("Enter on the last row adds a row; Ctrl+Delete on the only row does nothing", async () => {
    await openEditor();
    assert.equal(await rows().count(), 1);
    await cellOf(0, "quantity").focus();
    await page.keyboard.press("Control+Delete");
    assert.equal(await rows().count(), 1);
    await page.keyboard.press("Enter");
    assert.equal(await rows().count(), 2);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cell), "quantity");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.evaluate(() => document.activeElement.closest("tr").querySelector(".ed-line__n").textContent), "1");
    await page.keyboard.press("Control+Delete");
    assert.equal(await rows().count(), 1);
  });

  test("keystroke to fresh totals and preview on 30 lines (printed, not asserted)", async () => {
    await openEditor();
    await pickCustomer();
    await page.evaluate(() => {
      const add = document.querySelector("[data-line-add]");
      for (let i = 1; i < 30; i++) add.click();
      document.querySelectorAll("#ed-lines tr.ed-line").forEach((row, i) => {
        row.querySelector('[data-cell="description"]').value = "Artigo " + (i + 1);
        row.querySelector('[data-cell="price"]').value = String(1000 + i * 37.5);
      });
      htmx.trigger(document.getElementById("editor-form"), "editor-recalc");
    });
    await settled();
    assert.equal(await rows().count(), 30);
    const samples = [];
    for (let k = 0; k < 7; k++) {
      const qty = cellOf(14, "quantity");
      await qty.focus();
      const ms = await page.evaluate((value) => new Promise((resolve) => {
        const el = document.querySelectorAll('#ed-lines tr.ed-line [data-cell="quantity"]')[14];
        setTimeout(() => resolve(NaN), 5000);
        const totals = document.getElementById("editor-totais");
        const grand = () => document.querySelector("#editor-previa .dp-total--grand .dp-num")?.textContent;
        const before = grand();
        const start = performance.now();
        // The bar is replaced whole; the preview has only its changed rows and blocks replaced.
        const observer = new MutationObserver(() => {
          if (document.getElementById("editor-totais") !== totals && grand() !== before) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
        el.value = value;
        el.dispatchEvent(new Event("input", { bubbles: true }));
      }), String(2 + k));
      await settled();
      samples.push(ms);
    }
    samples.sort((a, b) => a - b);
    console.log(`editor 30 lines: keystroke to totals and preview, median ${samples[3].toFixed(1)} ms, min ${samples[0].toFixed(1)} ms, max ${samples[6].toFixed(1)} ms`);
  });

  test("axe finds no serious or critical violations; screenshots wide and narrow", async () => {
    await openEditor();
    await pickCustomer();
    await cellOf(0, "description").fill("Serviço de manutenção");
    await page.keyboard.press("Escape");
    await cellOf(0, "price").fill("25000");
    await settled();
    if (shots) await page.screenshot({ path: path.join(shots, "editor-wide.png"), fullPage: true });
    assert.deepEqual(await runAxe(), []);

    await page.setViewportSize({ width: 390, height: 844 });
    if (shots) await page.screenshot({ path: path.join(shots, "editor-narrow.png"), fullPage: true });
    await page.getByRole("tab", { name: "Pré-visualização" }).click();
    if (shots) await page.screenshot({ path: path.join(shots, "editor-narrow-preview.png"), fullPage: true });
    assert.deepEqual(await runAxe(), []);
    await page.setViewportSize({ width: 1440, height: 900 });
  });
});
