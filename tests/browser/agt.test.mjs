// The AGT workspace in a browser: the queue with one document AGT would refuse, the
// pre-validation, the simulated communication and its history, "Repor na fila", the document
// page's panel, and the company key checked on this device.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync } from "node:crypto";

import { chooseCompany, csrfOf, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;
let page;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const toast = (text) => page.getByText(text, { exact: true }).first().waitFor();
const queueRow = (number) => page.locator("#agt-fila tbody tr[data-id]", { hasText: number });

// An FT whose only line is worth nothing: AGT refuses it (E17), the issuing rules do not.
async function issueWorthless() {
  const headers = { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" };
  const nif = "54" + String(Math.floor(Math.random() * 1e8)).padStart(8, "0");
  const made = await page.request.post("/clientes/novo-rapido", {
    headers, form: { name: "Huíla Ofertas, Lda.", country: "AO", nif, city: "Lubango", address: "", phone: "", email: "" },
  });
  const customer = JSON.parse(made.headers()["hx-trigger"]).customerCreated;
  const today = new Date(Date.now() + 3600_000).toISOString().slice(0, 10);
  const form = new URLSearchParams([["type", "FT"], ["customerId", customer.id], ["issueDate", today], ["dueDate", today],
    ["currency", "AOA"], ["line", "x0"], ["l.x0.description", "Amostra grátis"], ["l.x0.quantity", "1"],
    ["l.x0.unit", "Un"], ["l.x0.unitPrice", "0"], ["l.x0.taxRate", "14"], ["l.x0.kind", "product"]]);
  const res = await page.request.post("/documentos/editor/emitir?confirmar=1", {
    headers: { ...headers, "Content-Type": "application/x-www-form-urlencoded" },
    data: form.toString(),
  });
  const saved = JSON.parse(res.headers()["hx-trigger"] || "{}").editorSaved;
  assert.ok(saved, "FT issued: " + res.status() + " " + (await res.text()).slice(0, 300));
  return { id: saved.location.split("/").pop(), number: saved.message.replace(/ emitido\.$/, "") };
}

const countOf = async (status) => Number(await page.locator(`.agt-counter[data-agt-count="${status}"] strong`).textContent());

describe("AGT workspace", () => {
  test("pre-validation, simulated communication, history and the queue's way back", async () => {
    const bad = await issueWorthless();
    await page.goto("/agt");
    await page.getByRole("heading", { name: "Comunicação com a AGT" }).waitFor();
    await page.getByText("Modo de demonstração: o envio à AGT é simulado.").waitFor();
    await page.getByText("Ainda não há pedidos.").waitFor();
    const queued = await page.locator("#agt-fila tbody tr[data-id]").count();
    assert.ok(queued >= 2, "the demo company has documents to communicate");
    assert.match(await page.locator("#agt-fila-painel h2").textContent(), new RegExp(`^Fila de comunicação \\(${queued}\\)$`));
    const pendingBefore = await countOf("pending");
    const communicatedBefore = await countOf("communicated");

    // Everything at once: only the worthless invoice breaks a rule.
    await page.getByRole("button", { name: "Pré-validar tudo" }).click();
    await page.locator("#agt-resultado").waitFor();
    assert.equal((await page.locator("#agt-resultado").textContent()).trim(), "1 documento(s) com erros.");
    const badRow = queueRow(bad.number);
    assert.match(await badRow.textContent(), /Com erros/);
    assert.match(await page.locator("#agt-fila").textContent(),
      /E17: A soma dos valores a crédito deve ser superior à soma dos valores a débito num documento que não é nota de crédito\./);

    // Two selected: the buttons count them; the simulated request holds both.
    const good = page.locator("#agt-fila tbody tr[data-id]").filter({ hasNotText: bad.number }).first();
    const goodNumber = (await good.locator("a").first().textContent()).trim();
    await badRow.getByRole("checkbox").check();
    await good.getByRole("checkbox").check();
    await page.getByRole("button", { name: "Pré-validar (2)" }).waitFor();
    await page.getByRole("button", { name: "Comunicar (2) (simulação)" }).click();
    await toast("1 pedido(s) simulado(s) concluído(s).");
    const history = page.locator("#agt-historico tbody tr");
    assert.equal(await history.count(), 1);
    const cells = await history.first().locator("td").allTextContents();
    assert.match(cells[1], /^SIM[0-9A-Z]+0$/);
    assert.deepEqual(cells.slice(2), ["2", "Com válidos e inválidos", "Simulado"]);

    // The accepted one left the queue; the refused one stays with AGT's message.
    await queueRow(goodNumber).waitFor({ state: "detached" });
    assert.match(await queueRow(bad.number).textContent(), /Rejeitado/);
    assert.match(await page.locator("#agt-fila").textContent(), /E17: /);
    assert.equal(await countOf("communicated"), communicatedBefore + 1);
    assert.equal(await countOf("pending"), pendingBefore - 2);
    assert.equal(await page.getByRole("button", { name: "Pré-validar tudo" }).count(), 1, "selection cleared");

    await queueRow(bad.number).getByRole("button", { name: "Repor na fila" }).click();
    await toast("Documento devolvido à fila.");
    await page.waitForFunction((n) => [...document.querySelectorAll("#agt-fila tbody tr[data-id]")]
      .some((r) => r.textContent.includes(n) && r.textContent.includes("AGT pendente")), bad.number);

    await loadAxe(page);
    const result = await page.evaluate(async () => window.axe.run(document, { resultTypes: ["violations"] }));
    const serious = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
    assert.deepEqual(serious.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join("; ")), []);

    // The document page shows the same rule and the document in AGT's form.
    await page.goto("/documentos/" + bad.id);
    const panel = page.locator("[data-agt-panel]");
    await panel.getByRole("heading", { name: "Faturação Eletrónica (AGT)" }).waitFor();
    assert.match(await panel.textContent(), /1 erro\(s\)/);
    assert.match(await panel.textContent(), /E17: A soma dos valores a crédito/);
    await panel.getByRole("button", { name: "Ver documento no formato da AGT" }).click();
    const payload = JSON.parse(await panel.locator("#agt-json").textContent());
    assert.equal(payload.documentNo, bad.number);
    assert.deepEqual(Object.keys(payload).slice(0, 3), ["documentNo", "documentStatus", "documentDate"]);
    assert.equal(payload.lines[0].creditAmount, 0);
    await panel.getByRole("button", { name: "Ocultar documento no formato da AGT" }).waitFor();
    const [download] = await Promise.all([page.waitForEvent("download"), panel.getByRole("link", { name: "Descarregar (JSON)" }).click()]);
    assert.equal(download.suggestedFilename(), bad.number.replace(/[^A-Za-z0-9._-]+/g, "_") + ".agt.json");

    // A communicated document: valid, with the consultation that needs the backend.
    await page.goto("/agt");
    await page.getByRole("heading", { name: "Histórico de pedidos" }).waitFor();
  });

  test("the company key is checked on this device and only its fingerprint is kept", async () => {
    await page.goto("/definicoes/faturacao-eletronica");
    const section = page.locator("#agt-ligacao");
    // The demo company starts connected: removing the configuration is the way back.
    await section.getByText("Estado:").waitFor();
    if (await section.getByText("Ativa", { exact: true }).count()) {
      await section.getByRole("button", { name: "Remover configuração" }).click();
    }
    await section.getByText("Não configurada").waitFor();
    const field = section.getByLabel("Chave privada de Faturação Eletrónica");
    const validate = section.getByRole("button", { name: "Validar e ativar" });
    assert.equal(await validate.isDisabled(), true);
    await field.fill("uma chave qualquer");
    assert.equal(await validate.isDisabled(), true);

    // Markers alone are not a key: the message, nothing saved, the text not sent back.
    await field.fill("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----");
    await validate.click();
    await section.getByText("Chave inválida. Cole a chave privada completa, incluindo as linhas BEGIN PRIVATE KEY e END PRIVATE KEY.").waitFor();
    await section.getByText("Não configurada").waitFor();

    const { privateKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
    const pem = privateKey.export({ type: "pkcs8", format: "pem" });
    const body = pem.replace(/-----[A-Z ]+-----/g, "").replace(/\s/g, "");
    const fingerprint = createHash("sha256").update(body).digest("hex").slice(0, 8).toUpperCase();
    await section.getByLabel("Chave privada de Faturação Eletrónica").fill(pem);
    await section.getByRole("button", { name: "Validar e ativar" }).click();
    await toast("Faturação Eletrónica validada e ativada.");
    await section.getByText("Ativa", { exact: true }).waitFor();
    assert.equal(await section.locator("#agt-chave-rotulo").textContent(), "Chave privada, impressão " + fingerprint);
    assert.equal(await section.getByLabel("Chave privada de Faturação Eletrónica").inputValue(), "");
    assert.ok(!(await page.content()).includes(body.slice(0, 40)), "the key never comes back to the page");

    // The state of the communications beside it.
    const card = page.locator("#agt-comunicacoes");
    await card.getByText("Documentos por estado de comunicação com a AGT.").waitFor();
    assert.ok(Number(await card.locator('[data-agt-count="communicated"]').textContent()) > 0);

    await section.getByRole("button", { name: "Remover configuração" }).click();
    await section.getByText("Não configurada").waitFor();
    assert.equal(await section.locator("#agt-chave-rotulo").count(), 0);
  });
});
