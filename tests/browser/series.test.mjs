// "Séries e documentos" in a browser: the default series of a demo company, a request refused by
// the simulator (errors stay in the dialog) and one granted, a portal series that takes over from
// the simulated one, an establishment, a switch, and what a read-only user sees.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;
const shots = process.env.NIMBORA_WEB ? path.join(path.dirname(process.env.NIMBORA_WEB), "screenshots") : null;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (shots) mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function userOf(email, company) {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await signIn(page, email);
  if (company) await chooseCompany(page, company);
  return page;
}

const toast = (page, text) => page.getByText(text, { exact: true }).first().waitFor();
const row = (page, code) => page.locator("#painel-series tbody tr", { hasText: code });

describe("document series settings", () => {
  test("requests, portal series, establishments and switches", async () => {
    const page = await userOf("demo@nimbora.example", "Kianda Comércio e Serviços");
    await page.goto("/definicoes/documentos");
    await page.getByRole("heading", { name: "Séries da Faturação Eletrónica (AGT)" }).waitFor();
    const year = new Date().getUTCFullYear();
    const yy = String(year % 100).padStart(2, "0");
    await row(page, `FT${yy}01S1N`).first().waitFor();
    assert.match(await row(page, `FT${yy}01S1N`).first().textContent(), /Simulada · sem validade/);
    assert.match(await page.locator("#painel-internos").textContent(), new RegExp(`PP ${year}/0001…`));

    // Both dialogs list the reported types in catalogue order.
    const agtOrder = ["FT", "FR", "FA", "TV", "AC", "AR", "RG", "FG", "GF", "AF", "RC", "NC", "ND"];
    for (const id of ["#pedido-tipo", "#portal-tipo"]) {
      assert.deepEqual(await page.locator(`${id} option`).evaluateAll((os) => os.map((o) => o.value)), agtOrder, id);
    }

    // The same series again: AGT's E31 stays in the dialog.
    await page.getByRole("button", { name: "Pedir série à AGT" }).click();
    const request = page.locator("#serie-pedido");
    await request.getByLabel("Tipo de documento").selectOption("FT");
    await request.getByRole("button", { name: "Pedir série" }).click();
    await request.getByText(/^E31 Código de série de numeração \(FT\d{4}S1N\) já se encontra em utilização/).waitFor();
    assert.equal(await request.evaluate((d) => d.open), true);

    // A contingency series is granted: the dialog closes and the table shows it.
    await request.getByLabel("Regime de emissão").selectOption("C");
    await request.getByRole("button", { name: "Pedir série" }).click();
    await toast(page, `Série FT${yy}02S1C criada em simulação (sem validade fiscal).`);
    await row(page, `FT${yy}02S1C`).waitFor();
    assert.match(await row(page, `FT${yy}02S1C`).textContent(), /Contingência/);
    assert.equal(await page.locator("#serie-pedido").evaluate((d) => d.open), false);

    // A portal series: the code is typed in capitals, the button waits for it.
    await page.getByRole("button", { name: "Registar série do Portal" }).click();
    const portal = page.locator("#serie-portal");
    const submit = portal.getByRole("button", { name: "Registar série" });
    assert.equal(await submit.isDisabled(), true);
    await portal.getByLabel("Código da série").fill(`ft${yy}a1s1n`);
    assert.equal(await portal.getByLabel("Código da série").inputValue(), `FT${yy}A1S1N`);
    await portal.getByLabel("Último número").fill("500");
    if (shots) await page.screenshot({ path: path.join(shots, "series-portal-dialog.png") });
    await submit.click();
    await toast(page, `Série FT${yy}A1S1N registada. Os próximos documentos FT saem nela.`);
    assert.match(await row(page, `FT${yy}A1S1N`).textContent(), /Portal/);
    assert.match(await row(page, `FT${yy}A1S1N`).textContent(), /1–500/);
    assert.match(await row(page, `FT${yy}01S1N`).first().textContent(), /Inativa/);

    // A code without the year is refused with its message, and the dialog stays open.
    await page.getByRole("button", { name: "Registar série do Portal" }).click();
    await portal.getByLabel("Código da série").fill("FTA1S1N");
    await portal.getByRole("button", { name: "Registar série" }).click();
    await toast(page, `O código FTA1S1N não contém o ano ${yy}, como exige a AGT.`);
    assert.equal(await portal.evaluate((d) => d.open), true);
    await portal.getByRole("button", { name: "Cancelar" }).click();

    // Establishments.
    await page.getByLabel("Código do estabelecimento").fill("LOJA-VIANA");
    await page.getByRole("button", { name: "Adicionar" }).click();
    await toast(page, "Estabelecimento adicionado.");
    await page.locator("#painel-estabelecimentos").getByText("LOJA-VIANA", { exact: true }).waitFor();
    await page.getByLabel("Código do estabelecimento").fill("loja-viana");
    await page.getByRole("button", { name: "Adicionar" }).click();
    await toast(page, "Este estabelecimento já existe.");

    // The portal series took over from every simulated FT series of the year, the contingency one
    // too; a switch turns a series off.
    assert.match(await row(page, `FT${yy}02S1C`).textContent(), /Inativa/);
    // The answer is awaited with the click, so a refusal shows its status and text here.
    const [switched] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("/serie-ativa")),
      page.getByRole("switch", { name: `Série FT${yy}A1S1N ativa` }).click(),
    ]);
    assert.equal(switched.status(), 200, await switched.text());
    await page.waitForFunction((c) => {
      const r = [...document.querySelectorAll("#painel-series tbody tr")].find((tr) => tr.textContent.includes(c));
      return r && r.textContent.includes("Inativa");
    }, `FT${yy}A1S1N`);

    await page.getByRole("button", { name: "Atualizar da AGT" }).click();
    await toast(page, "Disponível com a ligação à AGT (credenciais da plataforma e chave da empresa). Até lá, use o Portal do Contribuinte.");
    if (shots) await page.screenshot({ path: path.join(shots, "series-settings.png"), fullPage: true });
  });

  test("a read-only user sees the series and cannot change them", async () => {
    const page = await userOf("consulta@nimbora.example");
    await page.goto("/definicoes/documentos");
    await page.getByRole("heading", { name: "Séries da Faturação Eletrónica (AGT)" }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Pedir série à AGT" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Adicionar" }).count(), 0);
    const switches = page.getByRole("switch");
    assert.ok((await switches.count()) > 0);
    assert.equal(await switches.first().isDisabled(), true);
  });
});
