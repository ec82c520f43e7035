// Accounts in a browser: sign-up in three steps, sign-out and sign-in, the wrong-password message,
// recovery through the demo link, two-factor authentication on and off, the session ending after
// the idle limit in every tab, and the shell behaviours that need a signed-in user.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { chooseCompany, signIn, totp } from "./accounts.mjs";
import { launchBrowser, startServer } from "./support.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  // The guard panels answer 403, which the browser logs: the two visits below mean it.
  browser = await launchBrowser({ allow: [/status of 403 \(Forbidden\) \(http:\/\/[\d.:]+\/(templates\/x|compras)\)$/] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function newPage(baseUrl = server.baseUrl) {
  const context = await browser.newContext({ baseURL: baseUrl });
  return context.newPage();
}

describe("sign-up and sign-in", () => {
  test("a new company through the three steps, then sign out and in again", async () => {
    const page = await newPage();
    await page.goto("/registo");
    await page.getByLabel("Nome completo").fill("Rosa Tchissola");
    await page.locator("#personalNif").fill("0045");
    await page.getByRole("button", { name: "Continuar" }).click();
    await page.getByText("NIF inválido. Use 9 dígitos, 2 letras e 3 dígitos.").waitFor();
    await page.locator("#personalNif").fill("004512345LA041");
    await page.getByRole("button", { name: "Continuar" }).click();

    await page.getByRole("heading", { name: "Passo 2 Empresa" }).waitFor();
    await page.getByLabel("Nome da empresa").fill("Girassol Comércio Geral e Serviços, Lda.");
    await page.locator("#nif").fill("5417000123");
    await page.getByLabel("Endereço").fill("Rua do Mussulo, 12, Luanda");
    await page.getByLabel("Email da empresa").fill("geral@girassol.example");
    await page.getByRole("button", { name: "Continuar" }).click();

    await page.getByRole("heading", { name: "Passo 3 Credenciais" }).waitFor();
    await page.getByLabel("Email de acesso").fill("rosa@girassol.example");
    await page.locator("#password").fill("abcdefgh");
    await page.locator(".strength__label").getByText("Fraca", { exact: true }).waitFor();
    await page.locator("#password").fill("Girassol2026");
    await page.locator(".strength__label").getByText("Forte", { exact: true }).waitFor();
    await page.getByLabel("Confirmar palavra-passe").fill("Girassol2026");
    await page.getByRole("button", { name: "Criar conta" }).click();

    await page.waitForURL((u) => u.pathname === "/");
    assert.equal(await page.locator(".sidebar__name").first().textContent(), "Girassol Comércio Geral e Serviços");
    await page.getByText("Verifique o seu email").waitFor();

    // The verification banner: resend, then the demo link verifies the address.
    await page.getByRole("button", { name: "Reenviar email" }).click();
    await page.getByText("Link de confirmação enviado para rosa@girassol.example.").waitFor();
    await page.getByRole("link", { name: "abrir o link de verificação" }).click();
    await page.getByRole("heading", { name: "Email verificado" }).waitFor();
    await page.getByRole("link", { name: "Continuar" }).click();
    await page.waitForURL((u) => u.pathname === "/");
    assert.equal(await page.locator("#verificacao-email.banner").count(), 0);

    await page.getByRole("button", { name: "Terminar sessão" }).click();
    await page.waitForURL((u) => u.pathname === "/login");
    await signIn(page, "rosa@girassol.example", "Girassol2026");
    assert.equal(new URL(page.url()).pathname, "/");
    await page.context().close();
  });

  test("a wrong password shows the message and keeps the form", async () => {
    const page = await newPage();
    await page.goto("/login");
    await page.getByLabel("Email").fill("demo@nimbora.example");
    await page.getByLabel("Senha", { exact: true }).fill("abc");
    await page.getByRole("button", { name: "Entrar" }).click();
    await page.getByRole("alert").getByText("Email ou palavra-passe incorretos.").waitFor();
    assert.equal(await page.getByLabel("Email").inputValue(), "demo@nimbora.example");
    assert.equal(new URL(page.url()).pathname, "/login");
    // The demo line names the account to try.
    await page.getByText("com qualquer palavra-passe de 4 ou mais caracteres.").waitFor();
    await page.context().close();
  });

  test("recovery through the demo link sets a new password", async () => {
    const page = await newPage();
    await page.goto("/login");
    await page.getByRole("link", { name: "Esqueceu a palavra-passe?" }).click();
    await page.getByLabel("Email").fill("faturacao@nimbora.example");
    await page.getByRole("button", { name: "Enviar instruções" }).click();
    await page.getByRole("heading", { name: "Verifique o seu email" }).waitFor();
    await page.getByRole("link", { name: "Abrir link de redefinição" }).click();
    await page.getByRole("heading", { name: "Nova palavra-passe" }).waitFor();
    const save = page.getByRole("button", { name: "Guardar palavra-passe" });
    await page.getByLabel("Nova palavra-passe").fill("NovaSenha2026");
    await page.getByLabel("Confirmar palavra-passe").fill("NovaSenha202");
    await page.getByText("As palavras-passe não coincidem.").waitFor();
    assert.equal(await save.isDisabled(), true);
    await page.getByLabel("Confirmar palavra-passe").fill("NovaSenha2026");
    await page.waitForFunction(() => !document.getElementById("redefinir-guardar").disabled);
    await save.click();
    await page.waitForURL((u) => u.pathname === "/login");
    await page.getByText("Palavra-passe alterada. Inicie sessão.").waitFor();
    await signIn(page, "faturacao@nimbora.example", "NovaSenha2026");
    assert.equal(new URL(page.url()).pathname, "/");
    await page.context().close();
  });

  test("two-factor authentication on with a computed code, used at sign-in, then off", async () => {
    const page = await newPage();
    await signIn(page, "vendas@nimbora.example");
    await page.goto("/definicoes/seguranca");
    await page.getByRole("button", { name: "Ativar 2FA" }).click();
    const key = (await page.getByTestId("chave-2fa").textContent()).trim();
    assert.match(key, /^([A-Z2-7]{4} ){7}[A-Z2-7]{4}$/);
    await page.locator("#ativar-code").fill("000000");
    await page.getByRole("button", { name: "Confirmar e ativar" }).click();
    await page.getByText("Código inválido. Verifique a hora do telemóvel e tente de novo.").waitFor();
    await page.locator("#ativar-code").fill(totp(key));
    await page.getByRole("button", { name: "Confirmar e ativar" }).click();
    await page.getByText("Autenticação de dois fatores ativada.").waitFor();
    assert.equal(await page.getByTestId("estado-2fa").textContent(), "Ativo");

    // Another browser now needs the code after the password.
    const other = await newPage();
    await other.goto("/login");
    await other.getByLabel("Email").fill("vendas@nimbora.example");
    await other.getByLabel("Senha", { exact: true }).fill("demo");
    await other.getByRole("button", { name: "Entrar" }).click();
    await other.getByRole("heading", { name: "Verificação em dois passos" }).waitFor();
    const verify = other.getByRole("button", { name: "Verificar" });
    assert.equal(await verify.isDisabled(), true);
    await other.getByLabel("Código").fill(totp(key).replace(/^(\d{3})/, "$1 "));
    await verify.click();
    await other.waitForURL((u) => u.pathname === "/");
    await other.context().close();

    await page.getByRole("button", { name: "Desativar 2FA" }).click();
    await page.getByLabel("Código de 6 dígitos").fill(totp(key));
    await page.getByRole("dialog").getByRole("button", { name: "Desativar 2FA" }).click();
    await page.getByText("2FA desativado.").waitFor();
    assert.equal(await page.getByTestId("estado-2fa").textContent(), "Inativo");
    await page.context().close();
  });
});

describe("session control", () => {
  test("the session ends after the idle limit in every tab at once", async () => {
    const strict = await startServer({ env: { NIMBORA_SESSION_IDLE_MINUTES: "0.25" } });
    try {
      const context = await browser.newContext({ baseURL: strict.baseUrl });
      const first = await context.newPage();
      await signIn(first, "faturacao@nimbora.example");
      const second = await context.newPage();
      await second.goto("/definicoes/seguranca");
      await second.getByText("A sessão termina depois de 0.25 minutos sem atividade, com aviso 60 segundos antes.").waitFor();
      // The warning counts down, then both tabs go to the sign-in page with the reason.
      await first.getByRole("dialog", { name: "A sessão vai terminar" }).getByText(/Termina dentro de \d+ segundos?\./).waitFor();
      const ended = (p) => p.waitForURL((u) => u.pathname === "/login" && u.searchParams.get("motivo") === "inatividade", { timeout: 40000 });
      await Promise.all([ended(first), ended(second)]);
      for (const p of [first, second]) {
        await p.getByText("A sessão terminou por inatividade. Entre de novo para continuar.").waitFor();
      }
      // Signed out for the server too.
      await first.goto("/definicoes/empresa");
      assert.equal(new URL(first.url()).pathname, "/site");
      await context.close();
    } finally {
      await strict.stop();
    }
  });

  test("the sign-in page explains each reason", async () => {
    const page = await newPage();
    await page.goto("/login?motivo=inatividade");
    await page.getByText("A sessão terminou por inatividade. Entre de novo para continuar.").waitFor();
    await page.goto("/login?motivo=todos");
    await page.getByText("Terminou a sessão em todos os dispositivos.").waitFor();
    await page.goto("/login?motivo=qualquer");
    assert.equal(await page.locator("#sessao-terminada").count(), 0);
    await page.context().close();
  });
});

describe("the shell with a signed-in user", () => {
  test("a sales user sees no settings-only commands and no referral, and cannot open a template's designer", async () => {
    const page = await newPage();
    await signIn(page, "vendas@nimbora.example");
    const commands = await page.locator("#paleta-comandos > li").evaluateAll((lis) => lis.map((li) => li.dataset.label));
    assert.ok(commands.includes("Novo documento"));
    assert.ok(!commands.some((c) => /Indique e ganhe/.test(c)));
    // The profile menu offers the settings but not the referral page.
    assert.equal(await page.locator(".menu__panel a[href='/definicoes']").count(), 1);
    assert.equal(await page.locator(".menu__panel a[href='/afiliados']").count(), 0);
    await page.goto("/templates/x");
    await page.getByRole("heading", { name: "Sem acesso a este ecrã" }).waitFor();
    await page.context().close();
  });

  test("a company without purchases has no Compras and its page says the module is off", async () => {
    const page = await newPage();
    await signIn(page, "demo@nimbora.example");
    await chooseCompany(page, "Mulemba Tecnologias");
    assert.equal(await page.locator("#sidebar-nav").getByRole("link", { name: "Compras" }).count(), 0);
    await page.goto("/compras");
    await page.getByRole("heading", { name: "Módulo Compras desativado" }).waitFor();
    await page.getByText("Um administrador pode ativá-lo em Configurações, Módulos.").waitFor();
    await page.context().close();
  });

  test("without a company every layout route goes to the chooser; /artigos keeps its query", async () => {
    const page = await newPage();
    await signIn(page, "demo@nimbora.example");
    for (const path of ["/", "/documentos", "/definicoes/empresa"]) {
      await page.goto(path);
      assert.equal(new URL(page.url()).pathname, "/empresas", path);
    }
    await chooseCompany(page, "Kianda Comércio");
    await page.goto("/artigos?q=x");
    const url = new URL(page.url());
    assert.equal(url.pathname + url.search, "/produtos?q=x");
    await page.context().close();
  });
});
