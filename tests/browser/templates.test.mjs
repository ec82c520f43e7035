// Print templates in Chromium: a change in the designer shows in the live preview at once, and
// once the saved template is put to use the company's documents print with it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, signIn } from "./accounts.mjs";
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

async function admin() {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1366, height: 900 } });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
  return page;
}

async function seriousViolations(page) {
  await loadAxe(page);
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ["violations"] })).violations);
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ` + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

describe("print templates", () => {
  test("designer change reflected in the preview and on the document page after Usar", async () => {
    const page = await admin();
    await page.goto("/templates");
    await page.getByRole("heading", { name: "Templates de Fatura" }).waitFor();
    const system = page.locator("article[data-template='Padrão Nimbora+']");
    await system.getByText("Ativo").waitFor();
    assert.equal(await system.getByRole("button", { name: "Eliminar Padrão Nimbora+" }).count(), 0);
    assert.deepEqual(await seriousViolations(page), []);

    await page.getByRole("link", { name: /Criar o meu template/ }).click();
    await page.waitForURL((u) => u.pathname === "/templates/novo" && u.searchParams.get("estilo") === "classic");
    await page.getByRole("heading", { name: "Novo template" }).waitFor();
    assert.equal(await page.getByLabel("Nome do template").inputValue(), "Clássico personalizado");
    const preview = page.locator("#designer-previa .dpaper");
    assert.match(await preview.getAttribute("class"), /dpaper--classic/);

    // Another style redraws the page; the footer line shows as it is typed.
    await page.getByLabel("Estilo base").selectOption("modern");
    await page.getByText("Faixa de cor da marca, cliente em destaque e tabela com cabeçalho colorido.").waitFor();
    await page.locator("#designer-previa .dpaper--modern").waitFor();
    await page.getByRole("textbox", { name: "Rodapé", exact: true }).fill("Volte sempre à Kianda.");
    await preview.getByText("Volte sempre à Kianda.").waitFor();

    // A grey accent is refused until darkened; the save buttons follow.
    await page.getByLabel("Personalizada").check();
    await page.getByLabel("Cor de destaque em hexadecimal").fill("#808080");
    await page.getByText("Contraste do texto sobre a cor: 3,96:1").waitFor();
    await page.getByText("Só texto grande").waitFor();
    await page.getByText("A cor não cumpre o contraste AA e não pode ser guardada.").waitFor();
    assert.ok(await page.getByRole("button", { name: "Guardar e usar" }).isDisabled());
    await page.getByRole("button", { name: "Escurecer automaticamente" }).click();
    await page.waitForFunction(() => document.querySelector("input[name=cor]")?.value === "#717171");
    await page.getByRole("button", { name: "Guardar e usar" }).and(page.locator(":enabled")).waitFor();

    await page.getByLabel("Nome do template").fill("Moderno da loja");
    assert.deepEqual(await seriousViolations(page), []);
    await page.getByRole("button", { name: "Guardar", exact: true }).click();
    await page.waitForURL((u) => u.pathname === "/templates");
    await page.getByText("Template guardado.").waitFor();

    // Saved but not in use until "Usar".
    const mine = page.locator("article[data-template='Moderno da loja']");
    await mine.getByText(/^Moderno · \d\d\/\d\d\/\d{4}$/).waitFor();
    assert.equal(await mine.getByText("Ativo").count(), 0);
    await mine.getByRole("button", { name: "Usar" }).click();
    await page.getByText('Template "Moderno da loja" em uso.').waitFor();
    await page.locator("article[data-template='Moderno da loja']").getByText("Ativo").waitFor();
    await page.locator("article[data-template='Padrão Nimbora+']").getByRole("button", { name: "Usar" }).waitFor();

    // A copy comes and goes through its confirmation; the template in use cannot be deleted.
    await page.getByRole("button", { name: "Duplicar Moderno da loja" }).click();
    await page.getByText("Template duplicado.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Eliminar Moderno da loja", exact: true }).count(), 0);
    await page.getByRole("button", { name: "Eliminar Moderno da loja (cópia)" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Eliminar template" });
    await confirm.getByText('O template "Moderno da loja (cópia)" é eliminado. Os documentos já emitidos não são afetados.').waitFor();
    await confirm.getByRole("button", { name: "Eliminar template" }).click();
    await page.getByText("Template eliminado.").waitFor();
    assert.equal(await page.locator("article[data-template='Moderno da loja (cópia)']").count(), 0);

    // Every document of the company now prints with it.
    await page.goto("/documentos");
    const first = await page.locator("a[href^='/documentos/']").evaluateAll((links) =>
      links.map((a) => a.getAttribute("href")).find((h) => /^\/documentos\/[^/?]+$/.test(h) && !/\/(novo|recibo|series)$/.test(h)));
    assert.ok(first, "a document to open");
    await page.goto(first);
    const paper = page.locator(".dpaper").first();
    await paper.getByText("Volte sempre à Kianda.").waitFor();
    assert.match(await paper.getAttribute("class"), /dpaper--modern/);
    assert.match(await paper.getAttribute("style") ?? "", /#717171/);
    await page.context().close();
  });
});
