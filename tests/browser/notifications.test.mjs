// The top bar's bell: a dot while something is unread, the popover with its entries, "Marcar
// como lidas" taking the dot and the button away for good, and an entry opening its page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, signIn } from "./accounts.mjs";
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

describe("notifications", () => {
  test("the bell's dot, the popover, Marcar como lidas and an entry's link", async () => {
    const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await signIn(page, "demo@nimbora.example");
    if (new URL(page.url()).pathname.startsWith("/empresas")) await chooseCompany(page, "Kianda Comércio e Serviços");
    await page.goto("/clientes");

    const bell = page.locator("#notificacoes");
    assert.equal(await bell.locator("[data-unread]").count(), 1, "dot while unread");
    await bell.locator("summary").click();
    const popover = bell.getByRole("dialog", { name: "Notificações" });
    await popover.waitFor();
    assert.equal(await popover.locator("li").count(), 3);
    assert.equal(await popover.getByText("Nova", { exact: true }).count(), 2);

    await popover.getByRole("button", { name: "Marcar como lidas" }).click();
    await page.locator("#notificacoes:not(:has([data-unread]))").waitFor();
    assert.equal(await page.locator("#notificacoes").getByRole("button", { name: "Marcar como lidas" }).count(), 0);
    assert.equal(await page.locator("#notificacoes").getByText("Nova", { exact: true }).count(), 0);

    // Read stays read on the next page; an entry opens its route.
    await page.goto("/");
    assert.equal(await page.locator("#notificacoes [data-unread]").count(), 0);
    await page.locator("#notificacoes summary").click();
    await page.locator("#notificacoes").getByRole("link", { name: /Fim do período de IVA/ }).click();
    await page.waitForURL((u) => u.pathname === "/saft");
    await context.close();
  });
});
