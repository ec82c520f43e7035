// Sending and sharing in a browser: the send dialog with its tabs, WhatsApp through the window
// opened in the click, the e-mail left in the outbox, the link tab with "Copiar" and "Desativar
// link", the public page opened in a fresh context without a session (404 once revoked), and the
// message template card of the settings.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;
let context;
let page;
let doc;
let number;
const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10); // Angola's date

async function post(url, form) {
  const body = new URLSearchParams(form);
  return page.request.post(url, {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true", "Content-Type": "application/x-www-form-urlencoded" },
    data: body.toString(),
  });
}

async function serious(p) {
  await loadAxe(p);
  const result = await p.evaluate(async () => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join("; "));
}

const toast = (text) => page.locator(".toast", { hasText: text }).first().waitFor();
const dialog = () => page.locator("#dialogo-enviar");

async function openSendDialog() {
  await page.goto(`/documentos/${doc}`);
  await page.getByRole("button", { name: "Enviar", exact: true }).click();
  await dialog().waitFor();
  return dialog();
}

before(async () => {
  server = await startServer();
  // Provoked on purpose: the public page of a revoked link (404) and a refused phone number (422).
  browser = await launchBrowser({ allow: [/\/f\/[0-9a-f]{40}: Failed to load resource: .* 404/,
    /status of 422 .*\/enviar\/whatsapp\)$/, /Response Status Error Code 422 from \/documentos\/[0-9a-f-]+\/enviar\/whatsapp/] });
  context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.baseUrl });
  // WhatsApp itself is not reached from the tests: its page is answered here.
  await context.route("https://wa.me/**", (route) =>
    route.fulfill({ contentType: "text/html", body: "<!doctype html><title>WhatsApp</title>" }));
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
  const created = await post("/clientes/novo", [["name", "Bela Vista Lda"], ["nif", "5417000019"], ["country", "AO"],
    ["city", "Luanda"], ["address", "Rua 1"], ["phone", "923 456 789"], ["email", "contas@belavista.example"]]);
  const customer = (created.headers()["hx-redirect"] || "").match(/\/clientes\/([^?]+)/)?.[1];
  assert.ok(customer, "customer created: " + created.status());
  const issued = await post("/documentos/editor/emitir?confirmar=1", [["type", "FT"], ["customerId", customer],
    ["issueDate", today], ["dueDate", today], ["currency", "AOA"], ["line", "x"], ["l.x.description", "Consultoria"],
    ["l.x.quantity", "1"], ["l.x.unit", "Un"], ["l.x.unitPrice", "1000"], ["l.x.taxRate", "14"], ["l.x.kind", "service"]]);
  doc = (issued.headers()["hx-trigger"] || "").match(/\/documentos\/([0-9a-f-]+)/)?.[1];
  assert.ok(doc, "document issued: " + issued.status());
  await page.goto(`/documentos/${doc}`);
  number = (await page.locator("h1").first().textContent()).trim();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("send dialog", () => {
  test("WhatsApp: a refused number closes the window it opened; a good one opens the chat and logs it", async () => {
    const d = await openSendDialog();
    await d.getByRole("heading", { name: `Enviar ${number}` }).waitFor();
    assert.equal(await d.getByRole("tab", { name: "WhatsApp" }).getAttribute("aria-selected"), "true");
    assert.equal(await d.getByLabel("Número de telefone").inputValue(), "923 456 789");
    assert.match(await d.locator("#enviar-wa-mensagem").inputValue(), new RegExp(`^Olá Bela Vista Lda! Segue fatura ${number}, no valor de 1 140,00 Kz`));
    assert.deepEqual(await serious(page), []);

    // Blank: the button waits for a number.
    await d.getByLabel("Número de telefone").fill(" ");
    assert.ok(await d.getByRole("button", { name: "Abrir WhatsApp" }).isDisabled());

    await d.getByLabel("Número de telefone").fill("923 abc 789");
    const [blank] = await Promise.all([context.waitForEvent("page"), d.getByRole("button", { name: "Abrir WhatsApp" }).click()]);
    await toast("O número de telefone só pode ter algarismos");
    for (let i = 0; i < 50 && !blank.isClosed(); i++) await page.waitForTimeout(100);
    assert.ok(blank.isClosed(), "the window opened for the refused send is closed");
    assert.equal(await page.locator("#historico").getByText("Link de partilha criado").count(), 0, "nothing was stored");

    await d.getByLabel("Número de telefone").fill("+244 923 456 789");
    const [chat] = await Promise.all([context.waitForEvent("page"), d.getByRole("button", { name: "Abrir WhatsApp" }).click()]);
    await chat.waitForURL(/^https:\/\/wa\.me\//);
    const url = new URL(chat.url());
    assert.equal(url.pathname, "/244923456789");
    const text = url.searchParams.get("text");
    assert.match(text, new RegExp(`^Olá Bela Vista Lda! Segue fatura ${number}`));
    assert.match(text, new RegExp(`\n\n${server.baseUrl.replace(/[.]/g, "\\.")}/f/[0-9a-f]{40}$`));
    assert.equal(await chat.evaluate(() => window.opener), null);
    await chat.close();
    await page.locator("#historico", { hasText: "Enviado por WhatsApp para +244 923 456 789" }).waitFor();
    await page.locator("#historico", { hasText: "Link de partilha criado" }).waitFor();
    assert.equal(await dialog().isVisible(), false);
  });

  test("Email: the message with the PDF lands in the outbox and the dialog says where", async () => {
    const d = await openSendDialog();
    await d.getByRole("tab", { name: "Email" }).click();
    assert.equal(await d.getByLabel("Destinatário").inputValue(), "contas@belavista.example");
    assert.ok(await d.locator("#enviar-whatsapp").isHidden());
    await d.getByRole("button", { name: "Enviar email" }).click();
    await toast("Email enviado para contas@belavista.example.");
    const where = (await d.locator("#enviar-email-estado .send-outbox").textContent()).trim();
    assert.equal(path.dirname(where), path.join(server.dataDir, "outbox"));
    assert.ok(existsSync(where));
    assert.equal(readdirSync(path.dirname(where)).length, 1);
    await page.locator("#historico", { hasText: "Enviado por email para contas@belavista.example" }).waitFor();
  });

  test("Link: copy it, open it without a session, count the view, then revoke it", async () => {
    let d = await openSendDialog();
    await d.getByRole("tab", { name: "Link" }).click();
    const address = await d.locator("#enviar-link-endereco").inputValue();
    assert.match(address, /\/f\/[0-9a-f]{40}$/);
    await d.getByText("Ainda não foi aberto.", { exact: false }).waitFor();
    await d.getByRole("button", { name: "Copiar" }).click();
    await toast("Link copiado.");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), address);

    const stranger = await browser.newContext();
    const pub = await stranger.newPage();
    const res = await pub.goto(address);
    assert.equal(res.status(), 200);
    assert.equal(new URL(pub.url()).pathname, new URL(address).pathname, "never the sign-in screen");
    await pub.getByText(`Fatura ${number}`).first().waitFor();
    assert.equal(await pub.getAttribute('meta[name="robots"]', "content"), "noindex, nofollow, noarchive");
    await pub.getByText("Documento enviado por Kianda Comércio e Serviços, Lda. (NIF 5000000011). Emitido com Nimbora+.").waitFor();
    const [download] = await Promise.all([pub.waitForEvent("download"), pub.getByRole("link", { name: "Descarregar PDF" }).click()]);
    assert.match(download.suggestedFilename(), /^FT_.*\.pdf$/);
    assert.deepEqual(await serious(pub), []);

    d = await openSendDialog();
    await d.getByRole("tab", { name: "Link" }).click();
    await d.getByText("Aberto 1 vez.", { exact: false }).waitFor();
    await page.locator("#historico", { hasText: "Aberto pelo cliente no link" }).waitFor();
    await d.getByRole("button", { name: "Desativar link" }).click();
    await toast("Link desativado. Quem o tiver deixa de ver o documento.");
    await d.getByRole("button", { name: "Criar link" }).waitFor();

    const gone = await pub.reload();
    assert.equal(gone.status(), 404);
    await pub.getByRole("heading", { name: "Documento indisponível" }).waitFor();
    await stranger.close();
  });
});

describe("message template card", () => {
  test("the example follows the typing, and the saved template fills the dialog", async () => {
    await page.goto("/definicoes/documentos");
    const area = page.locator("#sendMessage");
    assert.match(await area.getAttribute("placeholder"), /^Olá \{cliente\}! Segue \{documento\} \{numero\}/);
    await area.fill("Fatura {NUMERO} de {valor}, vence {vencimento}. {outro}");
    await page.locator("#envio-exemplo", { hasText: "Exemplo: Fatura FT FT2601S1N/12 de 114 000,00 Kz, vence 14/11/2026. {outro}" }).waitFor();
    await page.locator("#barra-envio-form").getByRole("button", { name: "Guardar" }).click();
    await page.getByText("Configurações guardadas.").first().waitFor();
    assert.equal(await page.locator("#sendMessage").inputValue(), "Fatura {NUMERO} de {valor}, vence {vencimento}. {outro}");

    const d = await openSendDialog();
    assert.match(await d.locator("#enviar-wa-mensagem").inputValue(), new RegExp(`^Fatura ${number} de 1 140,00 Kz, vence \\d\\d/\\d\\d/\\d{4}\\. \\{outro\\}$`));
  });
});
