// The signed-in frame: palette, shortcuts, theme, sidebar, drawer, accessibility and the look.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { launchBrowser, startServer, loadAxe } from "./support.mjs";

let server;
let browser;
const shots = path.resolve(process.env.NIMBORA_SCREENSHOTS || "build/screenshots");

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Signs in as the billing user, who has one company and lands straight in it.
async function signedInPage(options = {}) {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 800 }, ...options });
  const page = await context.newPage();
  await page.goto("/login");
  await page.fill('input[name="email"]', "faturacao@nimbora.example");
  await page.fill('input[name="password"]', "demo1234");
  await page.press('input[name="password"]', "Enter");
  await page.waitForURL((url) => url.pathname === "/");
  await page.waitForFunction(() => typeof window.NimboraShell === "object");
  return page;
}

async function runAxe(page) {
  await loadAxe(page);
  const result = await page.evaluate(async () => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => ({ ...v, help: v.help + " — " + v.nodes.map((n) => n.target.join(" ") + " " + (n.failureSummary || "").split("\n").slice(1, 2).join("")).join("; ") }));
}

describe("command palette and shortcuts", () => {
  test("Ctrl+K, '/' and 'n' outside fields; commands filtered by the role", async () => {
    const page = await signedInPage();
    await page.keyboard.press("Control+k");
    const palette = page.locator("#paleta");
    await palette.waitFor({ state: "visible" });
    const labels = await page.locator("#paleta-lista .palette__label").allTextContents();
    assert.ok(labels.includes("Novo documento"));
    assert.ok(labels.includes("Novo produto ou serviço"));
    assert.ok(!labels.includes("Indique e ganhe"), "billing does not manage settings");
    await page.keyboard.press("Escape");
    await palette.waitFor({ state: "hidden" });
    assert.equal(await page.inputValue("#paleta-texto"), "", "the text is cleared on close");

    await page.keyboard.press("/");
    await palette.waitFor({ state: "visible" });
    await page.keyboard.press("Escape");
    await palette.waitFor({ state: "hidden" });
    await page.waitForFunction(() => !document.querySelector("dialog[open]"));

    await page.keyboard.press("n");
    await page.waitForURL((url) => url.pathname === "/documentos/novo", { waitUntil: "commit" });
    await page.context().close();
  });

  test("one character runs no search; two run it once after the pause", async () => {
    const page = await signedInPage();
    const searches = [];
    page.on("request", (r) => {
      if (new URL(r.url()).pathname === "/pesquisa") searches.push(new URL(r.url()).searchParams.get("q"));
    });
    await page.keyboard.press("Control+k");
    await page.keyboard.type("n");
    await page.waitForTimeout(400);
    assert.deepEqual(searches, []);
    assert.deepEqual(await page.locator("#paleta-lista .palette__label").allTextContents(), [
      "Novo documento", "Novo cliente", "Novo produto ou serviço", "Início", "Vender", "Documentos", "Pagamentos",
      "Clientes", "Produtos", "Compras", "Fiscal e contas", "Modelos de fatura", "Configurações", "Ajuda e apoio",
      "Estado na AGT", "SAF-T (AO)", "Contabilidade", "Stock", "Fornecedores",
    ].filter((l) => l.toLowerCase().includes("n")));
    await page.keyboard.type("ov");
    await page.waitForTimeout(400);
    // Typed at once, the two letters run one search; on a loaded machine the second key may come
    // after the pause, and then "no" is searched too. The last text is always searched last.
    assert.ok(searches.length >= 1 && searches.length <= 2, `searches: ${searches}`);
    assert.equal(searches.at(-1), "nov", "the last text is searched last");
    assert.ok(searches.every((q) => q.length >= 2), "one character never runs a search");

    // Up and Down move the highlight, clamped; Enter runs it.
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator('#paleta-lista [aria-selected="true"] .palette__label').textContent(), "Novo cliente");
    await page.keyboard.press("Enter");
    await page.waitForURL((url) => url.pathname === "/clientes", { waitUntil: "commit" });
    await page.waitForFunction(() => typeof window.NimboraShell === "object" && document.getElementById("paleta"));

    await page.keyboard.press("Control+k");
    await page.keyboard.type("xyzzy");
    assert.equal(await page.locator("#paleta-lista .palette__empty").textContent(), 'Sem resultados para "xyzzy".');
    await page.context().close();
  });
});

describe("preferences", () => {
  test("the theme and the collapsed sidebar survive a reload", async () => {
    const page = await signedInPage({ colorScheme: "light" });
    // Each choice is stored by a request of its own: the reload waits for both answers.
    const stored = () => page.waitForResponse((r) => new URL(r.url()).pathname === "/preferencias");
    assert.notEqual(await page.getAttribute("html", "data-theme"), "dark");
    const themeStored = stored();
    await page.click("[data-theme-toggle]");
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    await themeStored;
    const sidebarStored = stored();
    await page.click("[data-sidebar-toggle]");
    assert.match(await page.getAttribute("#sidebar", "class"), /sidebar--collapsed/);
    await sidebarStored;
    await page.reload();
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    assert.match(await page.getAttribute("#sidebar", "class"), /sidebar--collapsed/);
    assert.equal(await page.getAttribute("[data-sidebar-toggle]", "aria-label"), "Expandir menu");
    await page.context().close();
  });

  test("'Ver mais opções do menu' shows only while the list can still scroll", async () => {
    const more = (page) => page.locator("[data-sidebar-more]");
    const tall = await signedInPage({ viewport: { width: 1280, height: 900 } });
    assert.equal(await tall.evaluate(() => {
      const nav = document.getElementById("sidebar-nav");
      return nav.scrollHeight - nav.clientHeight;
    }), 0, "the whole menu fits");
    assert.equal(await more(tall).isVisible(), false);
    await tall.context().close();

    const short = await signedInPage({ viewport: { width: 1280, height: 420 } });
    await more(short).waitFor({ state: "visible" });
    // Pressed until the end of the list, then it goes away.
    const settled = () =>
      short.evaluate(async () => {
        const nav = document.getElementById("sidebar-nav");
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        let last = -1;
        while (nav.scrollTop !== last) {
          last = nav.scrollTop;
          for (let f = 0; f < 5; f++) await frame();
        }
        return last;
      });
    for (let i = 0; i < 10 && (await more(short).isVisible()); i++) {
      const before = await settled();
      await more(short).click();
      await short.waitForFunction((top) => document.getElementById("sidebar-nav").scrollTop > top, before);
      await settled();
    }
    await more(short).waitFor({ state: "hidden" });
    assert.ok(await short.evaluate(() => {
      const nav = document.getElementById("sidebar-nav");
      return nav.scrollHeight - nav.clientHeight - nav.scrollTop <= 8;
    }));
    await short.context().close();
  });

  test("at 700 px the sidebar becomes the drawer", async () => {
    const page = await signedInPage({ viewport: { width: 700, height: 800 } });
    assert.equal(await page.locator("#sidebar").isVisible(), false);
    await page.getByRole("button", { name: "Abrir menu" }).click();
    const drawer = page.getByRole("dialog", { name: "Menu" });
    await drawer.waitFor({ state: "visible" });
    await drawer.getByRole("link", { name: "Clientes" }).click();
    await page.waitForURL((url) => url.pathname === "/clientes", { waitUntil: "commit" });
    await page.context().close();
  });
});

describe("accessibility and look", () => {
  test("no serious or critical axe violations on the sign-in page and the layout", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl });
    const login = await context.newPage();
    await login.goto("/login");
    assert.deepEqual((await runAxe(login)).map((v) => `${v.id}: ${v.help}`), []);
    await context.close();

    const page = await signedInPage();
    assert.deepEqual((await runAxe(page)).map((v) => `${v.id}: ${v.help}`), []);
    await page.context().close();
  });

  test("screenshots of the layout, light and dark, wide and narrow", async () => {
    for (const [scheme, width] of [["light", 1280], ["dark", 1280], ["light", 700], ["dark", 700]]) {
      const page = await signedInPage({ colorScheme: scheme, viewport: { width, height: 800 } });
      await page.goto("/clientes");
      const file = path.join(shots, `layout-${scheme}-${width}.png`);
      await page.screenshot({ path: file });
      console.log(`screenshot: ${file}`);
      await page.context().close();
    }
  });
});
