// The company settings screen in a browser: editing the company moves the completeness badge,
// a logo upload is scaled and kept, a read-only user cannot save, and "Aparência" refuses a grey
// that text cannot be read on, then saves it darkened.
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

async function adminOf(company, options = {}) {
  const context = await browser.newContext({ baseURL: server.baseUrl, ...options });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, company);
  return page;
}

const badge = (page) => page.locator("#definicoes-completo");
const brandVar = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--brand").trim());

describe("settings screen", () => {
  test("editing the company moves the completeness badge, and the header saves the copy", async () => {
    const page = await adminOf("Tundavala Consultoria");
    await page.goto("/definicoes/empresa");
    assert.equal(await badge(page).textContent(), "67% completo");
    assert.equal(await badge(page).getAttribute("title"), "Falta: Logotipo, Autenticação de dois fatores");
    const save = page.locator("#definicoes-guardar");
    assert.equal(await save.isDisabled(), true);

    await page.getByLabel("Telefone").fill("");
    await page.waitForFunction(() => document.getElementById("definicoes-completo").textContent === "50% completo");
    assert.equal(await badge(page).getAttribute("title"), "Falta: Contactos, Logotipo, Autenticação de dois fatores");
    await page.getByLabel("Telefone").fill("+244 923 456 789");
    await page.getByLabel("Nome comercial").fill("Tundavala");
    await page.waitForFunction(() => document.getElementById("definicoes-completo").textContent === "67% completo");
    assert.equal(await page.locator(".settings__tab[aria-current=page] .settings__dot").count(), 1);
    await page.getByText("Alterações por guardar").first().waitFor();

    // The logo section edits the same copy: an upload is scaled to 480 px and kept.
    await page.getByRole("link", { name: "Logotipo" }).click();
    await page.getByRole("heading", { name: "Logotipo da empresa" }).waitFor();
    const png = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 1200;
      c.height = 300;
      const g = c.getContext("2d");
      g.fillStyle = "#0a7d65";
      g.fillRect(0, 0, 1200, 300);
      return c.toDataURL("image/png").split(",")[1];
    });
    await page.locator("[data-logo-file]").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
    await page.getByLabel("URL do logotipo").and(page.locator("[readonly]")).waitFor();
    assert.equal(await page.locator("#logoUrl-texto").inputValue(), "Imagem carregada");
    const width = await page.locator("img[data-logo-image]").evaluate((img) => img.naturalWidth);
    assert.equal(width, 480);
    await page.waitForFunction(() => document.getElementById("definicoes-completo").textContent === "83% completo");

    // A file that is not an image is refused before anything is sent.
    await page.locator("[data-logo-file]").setInputFiles({ name: "notas.txt", mimeType: "text/plain", buffer: Buffer.from("x") });
    await page.getByText("Use uma imagem PNG, JPEG ou WebP.").waitFor();

    await save.click();
    await page.getByText("Configurações guardadas.").waitFor();
    assert.equal(await badge(page).textContent(), "83% completo");
    assert.equal(await page.locator(".sidebar__name").first().textContent(), "Tundavala");
    await page.goto("/definicoes/empresa");
    assert.equal(await page.getByLabel("Telefone").inputValue(), "+244 923 456 789");
    assert.equal(await page.locator(".settings__dot").count(), 0);
    await page.context().close();
  });

  test("Banco's save waits for a valid IBAN; a failed header save marks the fields and keeps the changes", async () => {
    const page = await adminOf("Palanca Distribuição");
    await page.goto("/definicoes/banco");
    const bankSave = page.locator("#barra-copia-form button[data-save]");
    await page.getByLabel("SWIFT").fill("BSOLAOLU");
    await page.waitForFunction(() => !document.querySelector("#barra-copia-form button[data-save]").disabled);
    await page.getByLabel("IBAN").fill("AO12 345");
    await page.waitForFunction(() => document.querySelector("#barra-copia-form button[data-save]").disabled);
    await page.getByText("IBAN inválido. Use AO06 seguido de 21 dígitos.").waitFor();
    assert.equal(await bankSave.isDisabled(), true);

    await page.locator("#definicoes-guardar").click();
    await page.getByText("Reveja os campos assinalados.").waitFor();
    await page.getByLabel("IBAN").fill("AO06 0040 0000 1234 5678 1011 2");
    await page.waitForFunction(() => !document.getElementById("erro-iban").textContent);
    await page.waitForFunction(() => !document.querySelector("#barra-copia-form button[data-save]").disabled);
    await page.getByRole("button", { name: "Repor" }).click();
    await page.waitForFunction(() => document.getElementById("iban").value === "AO66009700007890456130114");
    // Leaving the IBAN for "Repor" also posts the draft; closing while it is in flight makes the
    // closing page log its swap into a page already torn down.
    await page.waitForFunction(() => !document.querySelector(".htmx-request"));
    await page.context().close();
  });

  test("a read-only user sees the notice and cannot save", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl });
    const page = await context.newPage();
    await signIn(page, "consulta@nimbora.example");
    await page.goto("/definicoes/empresa");
    await page.getByText("O seu perfil só permite consultar as definições. Peça a um administrador para as alterar.").waitFor();
    assert.equal(await page.getByLabel("Nome da empresa").getAttribute("readonly"), "");
    assert.equal(await page.locator("#definicoes-guardar").isDisabled(), true);
    assert.equal(await page.locator("#barra-copia-form button", { hasText: "Guardar" }).isDisabled(), true);
    const answer = await page.request.post("/definicoes/empresa/guardar", {
      form: { secao: "empresa", legalName: "Alterada" },
      headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
    });
    assert.equal(answer.status(), 403);
    await page.reload();
    assert.equal(await page.getByLabel("Nome da empresa").inputValue(), "Kianda Comércio e Serviços, Lda.");
    // Their own two-factor card stays theirs to use.
    await page.goto("/definicoes/seguranca");
    assert.equal(await page.getByRole("button", { name: "Ativar 2FA" }).isDisabled(), false);
    await context.close();
  });

  test("Aparência refuses #808080, saves it darkened, and leaving restores the stored colours", async () => {
    const page = await adminOf("Tundavala Consultoria");
    await page.goto("/definicoes/aparencia");
    assert.equal(await brandVar(page), "#0a7d65");
    await page.getByLabel("Cor primária", { exact: true }).fill("#808080");
    await page.getByText("A cor primária não cumpre AA com texto sobre ela. Não é possível guardar.").waitFor();
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--brand").trim() === "#808080");
    assert.equal(await page.locator("#barra-aparencia-form button", { hasText: "Guardar" }).isDisabled(), true);
    assert.equal(await page.getByLabel("Cor primária, seletor").inputValue(), "#808080");

    await page.getByRole("button", { name: "Escurecer automaticamente" }).click();
    await page.waitForFunction(() => document.getElementById("primary").value === "#717171");
    await page.waitForFunction(() => !document.querySelector("#barra-aparencia-form button[data-save]").disabled);
    await page.locator("#barra-aparencia-form button", { hasText: "Guardar" }).click();
    await page.getByText("Configurações guardadas.").waitFor();
    assert.equal(await brandVar(page), "#717171");

    // An unsaved colour lives only while the section is open.
    await page.getByLabel("Cor primária", { exact: true }).fill("#1d4f91");
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--brand").trim() === "#1d4f91");
    await page.getByRole("link", { name: "Empresa", exact: true }).click();
    await page.getByRole("heading", { name: "Informação da empresa" }).waitFor();
    assert.equal(await brandVar(page), "#717171");
    await page.context().close();
  });

  test("on a light brand the sample invoice writes in ink on the brand colour", async () => {
    const page = await adminOf("Mulemba Tecnologias");
    await page.goto("/definicoes/aparencia");
    const onBrand = () =>
      page.evaluate(() => [".paper__initials", ".paper__lines th"].map((s) => getComputedStyle(document.querySelector("#aparencia-previa " + s)).color));
    assert.deepEqual(await onBrand(), ["rgb(255, 255, 255)", "rgb(255, 255, 255)"]);
    await page.getByLabel("Cor primária", { exact: true }).fill("#66ccff");
    await page.waitForFunction(() => document.querySelector("#aparencia-previa .paper").style.getPropertyValue("--paper-accent") === "#66ccff");
    assert.deepEqual(await onBrand(), ["rgb(27, 36, 48)", "rgb(27, 36, 48)"]);
    await page.context().close();
  });

  test("at 390 px the company, appearance, tax, module and series sections are no wider than the screen", async () => {
    const page = await adminOf("Tundavala Consultoria", { viewport: { width: 390, height: 844 } });
    const wide = [];
    for (const section of ["empresa", "logotipo", "banco", "aparencia", "seguranca", "impostos", "modulos", "documentos"]) {
      const path = "/definicoes/" + section;
      await page.goto(path);
      await page.locator("#seccao").waitFor();
      const extra = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      if (extra > 0) wide.push(`${path}: ${extra} px`);
    }
    assert.deepEqual(wide, []);
    await page.context().close();
  });

  test("axe finds nothing serious on any section, light and dark, with the invoice preview beside", async () => {
    const found = [];
    for (const colorScheme of ["light", "dark"]) {
      const page = await adminOf("Tundavala Consultoria", { colorScheme, viewport: { width: 1280, height: 900 } });
      await page.goto("/definicoes/empresa");
      const paths = await page.locator("#definicoes-nav a").evaluateAll((links) => links.map((a) => new URL(a.href).pathname));
      assert.ok(paths.length >= 10, paths.join(" "));
      for (const path of paths) {
        await page.goto(path);
        await page.locator("#seccao").waitFor();
        await loadAxe(page);
        const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ["violations"] })).violations);
        for (const v of violations.filter((v) => v.impact === "serious" || v.impact === "critical")) {
          found.push(`${colorScheme} ${path} ${v.id}: ` + v.nodes.map((n) => n.target.join(" ")).join("; "));
        }
      }
      await page.context().close();
    }
    assert.deepEqual(found, []);
  });
});
