// "Utilizadores e perfis" in a browser: adding a member through the dialog (whose button waits
// for a valid name and e-mail), changing a role, deactivating a member who is signed in
// elsewhere, the administrator's own row that cannot be changed, and axe on the section.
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

async function signedIn(email, company) {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await signIn(page, email);
  if (company && new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, company);
  return page;
}

const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor();

async function seriousViolations(page) {
  await loadAxe(page);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ` + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

describe("users and profiles", () => {
  test("add a member, change a role, deactivate someone signed in, and the own row stays as it is", async () => {
    const admin = await signedIn("demo@nimbora.example", "Kianda Comércio e Serviços");
    const seller = await signedIn("vendas@nimbora.example");
    await seller.goto("/clientes");
    assert.equal(new URL(seller.url()).pathname, "/clientes");

    await admin.goto("/definicoes/utilizadores");
    await admin.getByRole("heading", { name: "Permissões por perfil" }).waitFor();
    // The administrator's own row cannot be changed from here.
    assert.equal(await admin.getByLabel("Perfil de Joana Kiala").isDisabled(), true);
    assert.equal(await admin.getByLabel("Joana Kiala ativo").isDisabled(), true);
    assert.equal(await admin.locator("tr", { hasText: "Joana Kiala" }).getByText("Você").count(), 1);

    // The dialog's button waits for a name and a well-formed e-mail.
    await admin.getByRole("button", { name: "Convidar utilizador" }).click();
    const dialog = admin.getByRole("dialog", { name: "Convidar utilizador" });
    await dialog.waitFor();
    const add = dialog.getByRole("button", { name: "Adicionar" });
    assert.equal(await dialog.getByLabel("Perfil").inputValue(), "billing");
    await dialog.getByLabel("Nome").fill("R");
    await dialog.getByLabel("Email").fill("rosa@kianda.example");
    assert.equal(await add.isDisabled(), true);
    await dialog.getByLabel("Nome").fill("Rosa Tchilombo");
    await dialog.getByLabel("Email").fill("rosa@kianda");
    assert.equal(await add.isDisabled(), true);
    await dialog.getByLabel("Email").fill("rosa@kianda.example");
    assert.equal(await add.isDisabled(), false);
    assert.deepEqual(await seriousViolations(admin), []);
    await dialog.getByLabel("Perfil").selectOption("sales");
    await add.click();
    await toast(admin, "Utilizador adicionado.");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await admin.getByLabel("Perfil de Rosa Tchilombo").inputValue(), "sales");

    // A role change is saved at once and survives a reload.
    await admin.getByLabel("Perfil de Rosa Tchilombo").selectOption("readonly");
    await toast(admin, "Perfil atualizado.");
    await admin.reload();
    assert.equal(await admin.getByLabel("Perfil de Rosa Tchilombo").inputValue(), "readonly");

    // Deactivating a member signed in elsewhere: their next page is the company chooser.
    const sellerSwitch = admin.getByLabel("Filomena Cassoma ativo");
    assert.equal(await sellerSwitch.isChecked(), true);
    await Promise.all([
      admin.waitForResponse((r) => r.url().endsWith("/definicoes/utilizadores/ativo")),
      sellerSwitch.click(),
    ]);
    await admin.reload();
    assert.equal(await admin.getByLabel("Filomena Cassoma ativo").isChecked(), false);
    await seller.goto("/clientes");
    assert.equal(new URL(seller.url()).pathname, "/empresas");
    await seller.getByText("A sua empresa ainda não está pronta").waitFor();

    // The last administrator demoting themselves anyway: refused, and still administrator.
    const refused = await admin.request.post("/definicoes/utilizadores/perfil", {
      headers: { "X-CSRF-Token": await csrfOf(admin), "HX-Request": "true",
                 "Content-Type": "application/x-www-form-urlencoded" },
      data: new URLSearchParams([["user", "u-1"], ["role", "billing"]]).toString(),
    });
    const trigger = JSON.parse(refused.headers()["hx-trigger"]);
    assert.equal(trigger.toast.message, "Não pode alterar o seu próprio perfil nem o seu próprio acesso.");
    await admin.reload();
    assert.equal(await admin.getByLabel("Perfil de Joana Kiala").inputValue(), "admin");
    assert.deepEqual(await seriousViolations(admin), []);

    await seller.context().close();
    await admin.context().close();
  });
});
