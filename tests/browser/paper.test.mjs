// The printed document in Chromium: the AGT QR code decodes to the lookup address, every design
// and the till slip are captured for review, the page keeps its paper colours in the dark theme,
// scales down to a narrow container and prints alone.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

const lookup = "https://agt.example/facturacao-eletronica/consultar-fe";
const shots = path.join(path.dirname(process.env.NIMBORA_WEB || "build/nimbora-web"), "screenshots");
const layouts = ["classic", "compact", "modern", "executive", "corporate", "sidebar", "blank", "receipt80"];

let server;
let browser;

before(async () => {
  server = await startServer({ env: { NIMBORA_AGT_LOOKUP_URL: lookup } });
  browser = await launchBrowser();
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function signedIn(options = {}) {
  const context = await browser.newContext({ baseURL: server.baseUrl, ...options });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
  return page;
}

// The QR code's image, read back by a decoder.
async function decodeQr(qr) {
  const dir = mkdtempSync(path.join(tmpdir(), "paper-qr-"));
  try {
    const file = path.join(dir, "qr.png");
    await qr.screenshot({ path: file });
    return execFileSync("zbarimg", ["--quiet", "--raw", file], { encoding: "utf8" }).trim();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("printed document", () => {
  test("the QR code decodes to the AGT lookup address of the document", async () => {
    const page = await signedIn({ deviceScaleFactor: 2 });
    await page.goto("/templates/amostra");
    const qr = page.getByRole("img", { name: "QR Code de consulta do documento FT FT2601S1N/12 na AGT" });
    await qr.waitFor();
    assert.equal(await decodeQr(qr), `${lookup}?emissor=5000000011&document=FT%20FT2601S1N/12`);
    await page.context().close();
  });

  test("every design and the till slip, captured for review", async () => {
    const page = await signedIn({ viewport: { width: 1100, height: 1400 } });
    for (const layout of layouts) {
      await page.goto(`/templates/amostra?layout=${layout}`);
      const paper = page.locator(".dpaper");
      await paper.waitFor();
      await page.evaluate(() => document.fonts.ready);
      assert.match(await paper.getAttribute("class"), new RegExp(`dpaper--${layout}`));
      const box = await paper.boundingBox();
      assert.equal(Math.round(box.width), layout === "receipt80" ? 302 : 794, layout);
      await paper.screenshot({ path: path.join(shots, `paper-${layout}.png`) });
    }
    await page.goto("/templates/amostra?lang=en&layout=classic");
    await page.locator(".dpaper").screenshot({ path: path.join(shots, "paper-classic-en.png") });
    await page.context().close();
  });

  test("paper colours stay light in the dark theme, the page scales down and prints alone", async () => {
    const page = await signedIn({ colorScheme: "dark", viewport: { width: 445, height: 900 } });
    await page.goto("/templates/amostra");
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    const paper = page.locator(".dpaper");
    const colours = await paper.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
    assert.deepEqual(colours, ["rgb(255, 255, 255)", "rgb(26, 31, 38)"]);

    // 445 px viewport, 24 px padding each side: a 397 px container shows the A4 page at half size.
    const scaler = page.locator(".dp-scaler");
    await page.waitForFunction(() => document.querySelector(".dp-scaler__inner").style.transform === "scale(0.5)");
    const box = await scaler.boundingBox();
    assert.equal(Math.round(box.width), 397);
    const pageHeight = await paper.evaluate((el) => el.offsetHeight);
    assert.ok(Math.abs(box.height - Math.round(pageHeight * 0.5)) <= 2);
    await page.screenshot({ path: path.join(shots, "paper-narrow-dark.png") });

    await page.emulateMedia({ media: "print" });
    assert.equal(await page.locator(".paper-view__bar").isVisible(), false);
    const printed = await page.evaluate(() => {
      const inner = document.querySelector(".dp-scaler__inner");
      return [getComputedStyle(inner).transform, getComputedStyle(document.body).backgroundColor];
    });
    assert.deepEqual(printed, ["none", "rgb(255, 255, 255)"]);
    await page.context().close();
  });
});

// WCAG contrast of an element's text against the first opaque background behind it.
function contrastOf(locator) {
  return locator.evaluate((el) => {
    const rgb = (c) => c.match(/[\d.]+/g).map(Number);
    const lum = ([r, g, b]) => {
      const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    let bg = el;
    while (bg && rgb(getComputedStyle(bg).backgroundColor)[3] === 0) bg = bg.parentElement;
    const style = getComputedStyle(el);
    const fg = rgb(style.color);
    const back = rgb(getComputedStyle(bg).backgroundColor);
    // A translucent text colour or an opacity below 1 blends into the background.
    let alpha = (fg[3] ?? 1);
    for (let e = el; e; e = e.parentElement) alpha *= Number(getComputedStyle(e).opacity);
    const mixed = fg.slice(0, 3).map((v, i) => v * alpha + back[i] * (1 - alpha));
    const [a, b] = [lum(mixed), lum(back)].sort((x, y) => y - x);
    return (a + 0.05) / (b + 0.05);
  });
}

describe("printed page legibility", () => {
  test("units never break inside a word, in every A4 design", async () => {
    const page = await signedIn({ viewport: { width: 1100, height: 1400 } });
    for (const layout of layouts.filter((l) => l !== "receipt80")) {
      await page.goto(`/templates/amostra?layout=${layout}`);
      await page.locator(".dpaper").waitFor();
      await page.evaluate(() => document.fonts.ready);
      const units = page.locator(".dp-lines td.dp-col-unit");
      assert.ok((await units.count()) > 0, layout);
      assert.equal(await units.first().textContent(), "Hora");
      // A longer unit widens the column instead of being cut.
      await units.nth(1).evaluate((td) => { td.textContent = "Quilograma"; });
      const lines = await units.evaluateAll((cells) =>
        cells.map((td) => {
          const range = document.createRange();
          range.selectNodeContents(td);
          return [td.textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
        }),
      );
      for (const [unit, count] of lines) assert.equal(count, 1, `${layout}: "${unit}" is on ${count} lines`);
    }
    await page.context().close();
  });

  test("the test-series mention is legible on the corporate band", async () => {
    const page = await signedIn({ viewport: { width: 1100, height: 1400 } });
    await page.goto("/documentos");
    // The rows' links only: the page's own buttons (Novo recibo…) lead elsewhere.
    const hrefs = await page.locator("table a[href^='/documentos/']").evaluateAll((as) => as.map((a) => a.getAttribute("href")));
    const ids = [...new Set(hrefs.map((h) => h.match(/^\/documentos\/([^/?#]+)$/)?.[1]).filter((id) => id && id !== "novo"))];
    let checked = 0;
    for (const id of ids) {
      await page.goto(`/documentos/${id}/papel?layout=corporate`);
      const flag = page.locator(".dp-head--band .dp-title__flag", { hasText: "SEM VALIDADE FISCAL · SÉRIE DE ENSAIO" });
      if (!(await flag.count())) continue;
      const ratio = await contrastOf(flag);
      assert.ok(ratio >= 4.5, `contrast ${ratio.toFixed(2)}:1 on the band`);
      // And on a mid-tone brand, where neither white nor ink reaches 4.5:1 on the band itself.
      await page.locator(".dpaper").evaluate((el) => { el.style.setProperty("--dp-brand", "#d9480f"); el.style.setProperty("--dp-on", "#ffffff"); });
      const midTone = await contrastOf(flag);
      assert.ok(midTone >= 4.5, `contrast ${midTone.toFixed(2)}:1 on an orange band`);
      checked++;
      break;
    }
    assert.equal(checked, 1, "a demo document of a test series was found");
    await page.context().close();
  });
});

describe("printed document with nothing configured", () => {
  let bare;
  before(async () => {
    const env = { NIMBORA_AGT_LOOKUP_URL: undefined };
    bare = await startServer({ env });
  });
  after(async () => {
    await bare?.stop();
  });

  test("the QR code opens AGT's own lookup page", async () => {
    const context = await browser.newContext({ baseURL: bare.baseUrl, deviceScaleFactor: 2 });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    await chooseCompany(page, "Kianda Comércio e Serviços");
    await page.goto("/templates/amostra");
    const qr = page.getByRole("img", { name: "QR Code de consulta do documento FT FT2601S1N/12 na AGT" });
    await qr.waitFor();
    // This address needs a version 7 code, whose middle alignment pattern lies under the AGT
    // emblem; zbar does not read past it, so the modules are read without the emblem.
    await qr.evaluate((svg) => {
      svg.querySelector("image")?.remove();
      [...svg.querySelectorAll("rect")].at(-1).remove();
    });
    assert.equal(
      await decodeQr(qr),
      "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=5000000011&document=FT%20FT2601S1N/12",
    );
    await context.close();
  });
});
