// Spreadsheet import in a browser: a workbook of customers (written by openpyxl) with two bad
// rows is chosen in the dialog opened from the customer list, the preview names the bad rows,
// the import runs, and the new customers are found in the list; an old .xls is refused; products
// from a Windows-1252 CSV come in once and are skipped the second time.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { chooseCompany, signIn } from "./accounts.mjs";
import { launchBrowser, loadAxe, startServer } from "./support.mjs";

let server;
let browser;
let page;
let dir;
const COMPANY = "Kianda Comércio e Serviços";
// A stamp keeps names and NIFs new to the demo company however often the suite runs.
const STAMP = String(Date.now()).slice(-5);
const NAMES = ["Açúcar Real", "Farmácia Ngola", "Transportes Kwanza", "Padaria Mutamba", "Escola Sol"].map((n) => `${n} ${STAMP}`);

function workbook(file) {
  const script = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Razão Social", "Nº Contribuinte", "E-mail", "Cidade", "Prazo (dias)"])
names = sys.argv[2].split("|")
stamp = sys.argv[3]
for i, n in enumerate(names):
    ws.append([n, "54%s%s" % (stamp, str(i).rjust(3, "0")), "geral%d@exemplo.ao" % i, "Luanda", 30])
    if i == 1:
        ws.append([None, "5400000001", None, "Luanda", 30])
        ws.append(["Sem NIF certo", "12345", None, "Benguela", 15])
wb.save(sys.argv[1])
`;
  execFileSync("/usr/bin/python3", ["-c", script, file, NAMES.join("|"), STAMP.padStart(5, "0")]);
}

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  dir = mkdtempSync(path.join(os.tmpdir(), "nimbora-import-"));
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, COMPANY);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("import a workbook of customers with two bad rows", async () => {
  const file = path.join(dir, "clientes.xlsx");
  workbook(file);

  await page.goto("/clientes");
  await page.getByRole("button", { name: "Importar de Excel" }).click();
  const dialog = page.getByRole("dialog", { name: "Importar clientes de Excel" });
  await dialog.waitFor();
  await assert.doesNotReject(dialog.getByText("Colunas reconhecidas: Nome (obrigatória)").waitFor());
  await loadAxe(page);
  const found = await page.evaluate(async () => (await window.axe.run("#importar")).violations.map((v) => v.id));
  assert.deepEqual(found, []);

  await dialog.locator("input[type=file]").setInputFiles(file);
  const summary = dialog.locator("[data-import-summary]");
  await summary.waitFor();
  assert.equal(
    (await summary.textContent()).trim(),
    "5 clientes prontos a importar, 2 com erro (não entram). Colunas lidas: Nome, NIF, Email, Cidade, Prazo (dias).",
  );
  assert.equal(await dialog.locator("[data-import-file]").textContent(), "clientes.xlsx");
  const errors = await dialog.locator("[data-import-errors] li").allTextContents();
  assert.deepEqual(errors, [
    "Linha 4: Falta o nome.",
    "Linha 5: NIF inválido (12345): 10 dígitos para empresas ou 9 dígitos + 2 letras + 3 dígitos para pessoas.",
  ]);
  // The preview shows the valid rows with their spreadsheet lines.
  await assert.doesNotReject(dialog.getByRole("cell", { name: NAMES[2] }).waitFor());
  assert.equal(await dialog.locator("tbody tr").count(), 5);

  await dialog.getByRole("button", { name: "Importar 5 clientes" }).click();
  const created = dialog.locator("[data-import-created]");
  await created.waitFor();
  assert.equal((await created.textContent()).trim(), "5 clientes importados.");

  await dialog.getByRole("link", { name: "Concluir" }).click();
  await page.waitForURL(/\/clientes$/);
  await page.getByPlaceholder("Pesquisar por nome ou NIF").fill(STAMP);
  const table = page.locator("#tabela-customers");
  await assert.doesNotReject(table.getByRole("link", { name: NAMES[4] }).waitFor());
  for (const name of NAMES) assert.equal(await table.getByRole("link", { name }).count(), 1, name);
  assert.equal(await table.getByText("Sem NIF certo").count(), 0);
});

test("a file of another kind is refused in the dialog", async () => {
  const file = path.join(dir, "antigo.xls");
  execFileSync("/usr/bin/python3", ["-c", "import sys; open(sys.argv[1], 'wb').write(b'\\xd0\\xcf\\x11\\xe0')", file]);
  await page.goto("/clientes");
  await page.getByRole("button", { name: "Importar de Excel" }).click();
  const dialog = page.getByRole("dialog", { name: "Importar clientes de Excel" });
  await dialog.locator("input[type=file]").setInputFiles(file);
  await assert.doesNotReject(
    dialog.getByRole("alert").getByText("Use um ficheiro Excel (.xlsx) ou CSV. Ficheiros .xls antigos: abra no Excel e guarde como .xlsx.").waitFor(),
  );
  // Closing the dialog takes it, and the file, away.
  await dialog.getByRole("button", { name: "Fechar" }).click();
  assert.equal(await page.locator("dialog[data-import-dialog]").count(), 0);
});

test("products from a Windows-1252 CSV, then the same file again skips them all", async () => {
  const file = path.join(dir, "produtos.csv");
  const code = (n) => `T${STAMP}${n}`;
  const text = [
    "Código;Designação;Preço;IVA;Motivo de isenção;Tipo;Stock",
    `${code(1)};Açúcar 1 kg;1.250,00;14%;;Produto;10`,
    `${code(2)};Serviço técnico;25 000 Kz;14;;Serviço;`,
    `${code(3)};Livro escolar;3500;0;M00;Produto;4`,
    `${code(4)};Caderno;100;10;;;`,
  ].join("\r\n");
  writeFileSync(file, Buffer.from(text, "latin1"));

  const importOnce = async () => {
    await page.goto("/produtos");
    await page.getByRole("button", { name: "Importar de Excel" }).click();
    const dialog = page.getByRole("dialog", { name: "Importar produtos de Excel" });
    await dialog.locator("input[type=file]").setInputFiles(file);
    await dialog.locator("[data-import-summary]").waitFor();
    return dialog;
  };

  let dialog = await importOnce();
  assert.equal(
    (await dialog.locator("[data-import-summary]").textContent()).trim(),
    "3 produtos prontos a importar, 1 com erro (não entram). Colunas lidas: Designação, Código, Preço, IVA, Motivo de isenção, Tipo, Stock.",
  );
  await assert.doesNotReject(dialog.getByRole("cell", { name: "Açúcar 1 kg" }).waitFor());
  await assert.doesNotReject(dialog.getByRole("cell", { name: "0% M00" }).waitFor());
  assert.deepEqual(await dialog.locator("[data-import-errors] li").allTextContents(), [
    "Linha 5: Taxa de IVA 10% não existe na empresa (use 14, 7, 5, 0).",
  ]);
  await dialog.getByRole("button", { name: "Importar 3 produtos" }).click();
  await dialog.locator("[data-import-created]").waitFor();
  assert.equal((await dialog.locator("[data-import-created]").textContent()).trim(), "3 produtos importados.");

  dialog = await importOnce();
  await dialog.getByRole("button", { name: "Importar 3 produtos" }).click();
  await dialog.locator("[data-import-created]").waitFor();
  assert.equal((await dialog.locator("[data-import-created]").textContent()).trim(), "0 produtos importados.");
  await assert.doesNotReject(dialog.getByText("3 já existiam e ficaram como estavam:").waitFor());
  assert.deepEqual(await dialog.locator("[data-import-skipped] li").allTextContents(), [
    `Linha 2: Já existe um produto com o código ${code(1)}.`,
    `Linha 3: Já existe um produto com o código ${code(2)}.`,
    `Linha 4: Já existe um produto com o código ${code(3)}.`,
  ]);
});
