// Companies in a browser: a user of several companies switches between them and sees each one's
// data; a user cannot reach a company they do not belong to by editing ids.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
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

async function newPage() {
  const context = await browser.newContext({ baseURL: server.baseUrl });
  return context.newPage();
}

describe("company chooser and switcher", () => {
  test("a user with several companies switches between them and the data follows", async () => {
    const page = await newPage();
    await signIn(page, "demo@nimbora.example");
    await page.getByRole("heading", { name: "As suas empresas" }).waitFor();
    await page.getByText("Sessão iniciada como Joana Kiala.", { exact: false }).waitFor();
    assert.equal(await page.locator(".company-list__item").count(), 4);
    await chooseCompany(page, "Kianda Comércio");
    assert.equal(await page.locator(".sidebar__name").first().textContent(), "Kianda Comércio e Serviços");
    await page.goto("/definicoes/empresa");
    assert.equal(await page.getByLabel("NIF").inputValue(), "5000000011");

    // The top bar's switcher: another company, and the screen shows its data.
    await page.locator(".topbar__switcher > summary").click();
    await page.getByRole("menuitemradio", { name: /Mulemba Tecnologias/ }).click();
    await page.waitForURL((u) => u.pathname === "/");
    assert.equal(await page.locator(".sidebar__name").first().textContent(), "Mulemba Tecnologias");
    await page.goto("/definicoes/empresa");
    assert.equal(await page.getByLabel("NIF").inputValue(), "5000000029");
    const brand = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--brand").trim());
    assert.equal(brand, "#1d4f91");

    await page.locator(".topbar__switcher > summary").click();
    await page.getByRole("menuitem", { name: "Todas as empresas" }).click();
    await page.waitForURL((u) => u.pathname === "/empresas" && u.search === "?escolher=1");
    await page.getByRole("heading", { name: "As suas empresas" }).waitFor();
    await page.context().close();
  });

  test("a single-company user goes straight in and cannot pick another company by id", async () => {
    const page = await newPage();
    await signIn(page, "vendas@nimbora.example");
    assert.equal(new URL(page.url()).pathname, "/");
    const token = await csrfOf(page);
    const answer = await page.request.post("/empresas/selecionar", {
      form: { tenantId: "t-mulemba" },
      headers: { "X-CSRF-Token": token, "HX-Request": "true" },
    });
    assert.equal(answer.status(), 404);
    assert.equal(await answer.text(), "Empresa não encontrada.");
    // A save posted with another company's id still touches only the user's company (and the
    // role still decides).
    const save = await page.request.post("/definicoes/empresa/guardar", {
      form: { secao: "empresa", tenantId: "t-mulemba", id: "t-mulemba", legalName: "Tomada" },
      headers: { "X-CSRF-Token": token, "HX-Request": "true" },
    });
    assert.equal(save.status(), 403);
    await page.goto("/definicoes/empresa");
    assert.equal(await page.getByLabel("NIF").inputValue(), "5000000011");
    assert.equal(await page.getByLabel("Nome da empresa").inputValue(), "Kianda Comércio e Serviços, Lda.");
    await page.context().close();
  });

  test("the invitation page shows the demo refusal", async () => {
    const page = await newPage();
    await page.goto("/convite/abc123");
    await page.getByRole("heading", { name: "Convite" }).waitFor();
    await page.getByText("Os convites só existem com o servidor.").waitFor();
    await page.context().close();
  });
});
