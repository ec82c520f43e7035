import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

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

async function newPage(options = {}) {
  const context = await browser.newContext({ baseURL: server.baseUrl, ...options });
  return context.newPage();
}

describe("serving the client", () => {
  test("/login loads with the client's scripts", async () => {
    const page = await newPage();
    const response = await page.goto("/login");
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), "Entrar · Nimbora+");
    await page.waitForFunction(() => typeof window.htmx === "object" && typeof window.NimboraLinks === "object");
    await page.context().close();
  });

  test("a reload at a deep route loads the client (signed out: its start route)", async () => {
    const page = await newPage();
    await page.goto("/clientes/abc");
    const response = await page.reload();
    assert.equal(response.status(), 200);
    assert.equal(new URL(page.url()).pathname, "/site");
    await page.waitForFunction(() => typeof window.htmx === "object");
    await page.context().close();
  });

  test("assets arrive with their content types", async () => {
    const page = await newPage();
    for (const [url, type] of [
      ["/js/links.js", "text/javascript; charset=utf-8"],
      ["/css/app.css", "text/css; charset=utf-8"],
      ["/brand/emblema.png", "image/png"],
      ["/fonts/ibm-plex-sans-400.woff2", "font/woff2"],
    ]) {
      const r = await page.request.get(url);
      assert.equal(r.status(), 200, url);
      assert.equal(r.headers()["content-type"], type, url);
    }
    await page.context().close();
  });

});

describe("first visit", () => {
  test("a fresh browser signs in at the first try, every time, with the product's icon", async () => {
    for (let round = 1; round <= 6; round++) {
      const page = await newPage();
      const errors = [];
      const refused = [];
      page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
      page.on("response", (r) => { if (r.status() >= 400) refused.push(`${r.status()} ${r.url()}`); });
      const icon = page.waitForResponse((r) => new URL(r.url()).pathname.startsWith("/brand/emblema.svg"));
      await page.goto("/login");
      // At once, as a hurried user does: the icon may still be on its way.
      await page.getByLabel("Email").fill("demo@nimbora.example");
      await page.getByLabel("Senha", { exact: true }).fill("demo");
      await page.getByRole("button", { name: "Entrar" }).click();
      await page.waitForURL((u) => !u.pathname.startsWith("/login"), { timeout: 10000 });
      assert.equal((await icon).status(), 200, `round ${round}`);
      await chooseCompany(page, "Kianda Comércio e Serviços");
      assert.deepEqual(refused, [], `round ${round}`);
      assert.deepEqual(errors, [], `round ${round}`);
      await page.context().close();
    }
  });

  test("/favicon.ico is the emblem, and every page names its icon", async () => {
    const page = await newPage();
    const ico = await page.request.get("/favicon.ico");
    assert.equal(ico.status(), 200);
    assert.equal(ico.headers()["content-type"], "image/png");
    assert.equal(ico.headers()["set-cookie"], undefined, "no profile for an icon");
    for (const path of ["/login", "/site", "/download", "/registo"]) {
      await page.goto(path);
      const href = await page.locator('head link[rel="icon"]').getAttribute("href");
      assert.match(href, /^\/brand\/emblema\.svg\?v=/, path);
      const svg = await page.request.get(href);
      assert.equal(svg.headers()["content-type"], "image/svg+xml", path);
    }
    await page.context().close();
  });
});

describe("download and help pages", () => {
  test("the download page is public, light and quotes the build settings", async () => {
    const page = await newPage({ colorScheme: "dark" });
    await page.goto("/download");
    assert.equal(await page.title(), "Nimbora+ para Windows · Download");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.getAttribute('meta[name="robots"]', "content"), "index, follow");
    assert.equal(await page.locator("h1").textContent(), "Nimbora+ para Windows");
    assert.equal(
      await page.getByTestId("versao").textContent(),
      "Versão 1.0.0 · Windows 10 e 11 (64 bits) · cerca de 8 MB · Tembuka",
    );
    assert.equal(await page.getByRole("link", { name: "Use o Nimbora+ no navegador" }).getAttribute("href"), "/login");
    await page.context().close();
  });

  test("the help page offers the download in a browser", async () => {
    const page = await newPage();
    await page.goto("/ajuda");
    assert.equal(await page.getByRole("heading", { name: "Nimbora+ para Windows" }).count(), 1);
    assert.equal(await page.getByRole("link", { name: "Como instalar" }).getAttribute("href"), "/download");
    assert.equal(await page.getByTestId("dados-apoio").textContent(), "Nimbora+ 1.0.0 · navegador");
    await page.context().close();
  });
});

describe("link policy", () => {
  // Records what the capture-phase policy did to each click, then stops the navigation so the
  // test page stays put.
  const probe = () => {
    window.__clicks = [];
    window.addEventListener("click", (event) => {
      window.__clicks.push(event.defaultPrevented);
      event.preventDefault();
    });
  };

  const fakeHost = () => {
    window.__opened = [];
    window.nimboraHost = {
      invoke(command, args) {
        window.__opened.push([command, args]);
        return Promise.resolve(null);
      },
    };
  };

  async function clickLink(page, attrs) {
    return page.evaluate((a) => {
      const link = document.createElement("a");
      for (const [k, v] of Object.entries(a)) link.setAttribute(k, v);
      link.textContent = "ligação";
      const inner = document.createElement("span");
      link.appendChild(inner);
      document.body.appendChild(link);
      window.__opened = window.__opened || [];
      const before = window.__opened.length;
      inner.click(); // the nearest anchor of the clicked element counts
      link.remove();
      return { intercepted: window.__clicks.at(-1), opened: window.__opened.slice(before) };
    }, attrs);
  }

  test("inside the host, external links go to the opener and in-app links stay", async () => {
    const page = await newPage();
    await page.addInitScript(fakeHost);
    await page.addInitScript(probe);
    await page.goto("/download");
    await page.waitForFunction(() => window.NimboraLinks?.isDesktop() === true);
    assert.equal(await page.evaluate(() => window.NimboraLinks.startRoute()), "/login");

    const cases = [
      [{ href: "https://example.org/precos" }, true, "https://example.org/precos"],
      [{ href: "mailto:apoio@example.org" }, true, "mailto:apoio@example.org"],
      [{ href: "tel:+244900000000" }, true, "tel:+244900000000"],
      [{ href: "https://example.org/f.pdf", download: "" }, false, null],
      [{ href: "blob:" + server.baseUrl + "/1234" }, false, null],
      [{ href: "data:text/plain,ola" }, false, null],
      [{ href: "/documentos" }, false, null],
      [{ href: server.baseUrl + "/clientes" }, false, null],
    ];
    for (const [attrs, intercepted, url] of cases) {
      const r = await clickLink(page, attrs);
      assert.equal(r.intercepted, intercepted, JSON.stringify(attrs));
      assert.deepEqual(r.opened, url ? [["plugin:opener|open_url", { url }]] : [], JSON.stringify(attrs));
    }

    const windows = await page.evaluate(() => {
      const before = window.__opened.length;
      const blank = window.open("");
      const external = window.open("https://example.org/ajuda");
      const result = { blank: blank !== null && typeof blank === "object", external, opened: window.__opened.slice(before) };
      blank?.close();
      return result;
    });
    assert.equal(windows.blank, true);
    assert.equal(windows.external, null);
    assert.deepEqual(windows.opened, [["plugin:opener|open_url", { url: "https://example.org/ajuda" }]]);
    await page.context().close();
  });

  test("in a browser nothing is intercepted", async () => {
    const page = await newPage();
    await page.addInitScript(probe);
    await page.goto("/download");
    await page.waitForFunction(() => typeof window.NimboraLinks === "object");
    assert.equal(await page.evaluate(() => window.NimboraLinks.isDesktop()), false);
    assert.equal(await page.evaluate(() => window.NimboraLinks.startRoute()), "/site");
    const r = await clickLink(page, { href: "https://example.org/precos" });
    assert.equal(r.intercepted, false);
    assert.equal(await page.evaluate(() => window.NimboraLinks.isExternal("mailto:x@y.ao")), true);
    assert.equal(await page.evaluate(() => window.NimboraLinks.isExternal("http://[bad")), false);
    await page.context().close();
  });
});
