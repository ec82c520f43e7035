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
