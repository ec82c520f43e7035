// The assistant in a browser: switched on in Configurações → Assistente behind the consent box,
// then a conversation in the side panel (Shift+Enter a new line, Enter sends), an answer from the
// company's figures, and a proposal opened in the editor with its customer and lines.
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

async function axeViolations(page, selector) {
  await loadAxe(page);
  const result = await page.evaluate((s) => window.axe.run(s, { resultTypes: ["violations"] }), selector);
  return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

describe("assistant", () => {
  test("consent, a conversation with Enter and Shift+Enter, and a proposal landing in the editor", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, "Kianda Comércio e Serviços");

    // Switched off: the panel says where to switch it on, and nothing can be typed.
    await page.goto("/");
    await page.getByRole("button", { name: "Assistente", exact: true }).click();
    const panel = page.locator("#assistente");
    await panel.getByText("O assistente está desligado. Ligue-o em Configurações → Assistente").waitFor();
    assert.ok(await panel.locator("textarea").isDisabled());
    await panel.getByRole("button", { name: "Fechar" }).click();

    await page.goto("/definicoes/assistente");
    const enable = page.getByRole("button", { name: "Ligar o assistente" });
    assert.ok(await enable.isDisabled(), "needs the consent");
    await page.getByLabel("Li como os dados são tratados e autorizo, em nome da empresa, o uso do assistente.").check();
    await enable.click();
    await page.locator(".toast", { hasText: "Assistente ligado." }).waitFor();
    await page.getByText("Ligado", { exact: true }).waitFor();

    await page.goto("/");
    await page.getByRole("button", { name: "Assistente", exact: true }).click();
    await panel.getByText("Experimente:").waitFor();
    await panel.getByText(/^50 de 50 perguntas disponíveis hoje para a empresa\./).waitFor();
    assert.deepEqual(await axeViolations(page, "#assistente"), []);

    // Shift+Enter keeps writing; Enter sends.
    const field = panel.getByRole("textbox", { name: "Pergunta" });
    await field.fill("Quanto faturei este mês");
    await field.press("Shift+Enter");
    await field.pressSequentially("e como compara com o mês passado?");
    assert.equal(await field.inputValue(), "Quanto faturei este mês\ne como compara com o mês passado?");
    await field.press("Enter");
    await panel.locator(".assist__msg--assistant").first().waitFor();
    assert.equal(await field.inputValue(), "");
    assert.match(await panel.locator(".assist__msg--user").first().textContent(), /^Você: Quanto faturei este mês/);
    assert.match(await panel.locator(".assist__msg--assistant").first().textContent(), /^Assistente: Este mês faturou .+ Kz/);
    await panel.getByText(/^49 de 50 perguntas/).waitFor();

    // Closed and reopened, the conversation is still there.
    await panel.getByRole("button", { name: "Fechar" }).click();
    await page.getByRole("button", { name: "Assistente", exact: true }).click();
    assert.equal(await panel.locator(".assist__msg").count(), 2);

    await panel.getByRole("textbox", { name: "Pergunta" }).fill("Prepara uma fatura para o meu melhor cliente com o que ele costuma comprar.");
    await panel.getByRole("button", { name: "Enviar pergunta" }).click();
    const proposal = panel.locator(".assist__proposal");
    await proposal.waitFor();
    const label = await proposal.locator("strong").textContent();
    const m = label.match(/^Fatura para (.+) · (\d+) linhas?$/);
    assert.ok(m, label);
    await proposal.getByRole("button", { name: "Abrir no editor" }).click();

    await page.waitForURL((u) => u.pathname === "/documentos/novo" && u.searchParams.get("ia") === "1" && u.searchParams.has("cliente"));
    await page.locator("#editor").waitFor();
    await page.waitForFunction((n) => document.querySelectorAll("#ed-lines tr.ed-line").length >= n, Number(m[2]));
    assert.ok((await page.locator("#editor").textContent()).includes(m[1]), "the customer is chosen");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("nimbora.ia.rascunho")), null, "used once");
    await context.close();
  });
});
