// The client error reporter's filters, run on its own (no page needed).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

function loadReporter() {
  const sandbox = { Set, Promise, JSON, Error, String };
  sandbox.globalThis = sandbox;
  vm.runInNewContext(readFileSync(new URL("../../client/assets/js/errors.js", import.meta.url), "utf8"), sandbox);
  const sent = [];
  const report = sandbox.NimboraErrors.createReporter((p) => sent.push(p), {
    url: () => "http://127.0.0.1/documentos/" + "x".repeat(600),
    userAgent: () => "UA".repeat(200),
    tenant: () => "t-kianda",
  });
  return { report, sent };
}

test("reports each distinct message once, ten per page load at most", async () => {
  const { report, sent } = loadReporter();
  for (let i = 1; i <= 11; i++) report(new Error("falha " + i));
  assert.equal(report(new Error("falha 1")), false, "a repeat is not sent");
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(sent.length, 10);
  assert.equal(sent[0].p_message, "falha 1");
  assert.equal(sent[0].p_release, "desktop-7778");
  assert.equal(sent[0].p_tenant, "t-kianda");
  assert.equal(sent[0].p_url.length, 500);
  assert.equal(sent[0].p_user_agent.length, 300);
});

test("filters noise and shapes the message", async () => {
  const { report, sent } = loadReporter();
  const cases = [
    [new Error("ResizeObserver loop completed with undelivered notifications"), false],
    [new Error("TypeError: NetworkError when attempting to fetch resource."), false],
    [Object.assign(new Error("x"), { stack: "at chrome-extension://abc/script.js" }), false],
    [new Error(""), true], // the text form "Error" is still a message
    ["texto simples", true],
    [{ codigo: 7 }, true],
  ];
  for (const [value, expected] of cases) assert.equal(report(value), expected, String(value));
  assert.equal(report("rejeitada", "Promessa rejeitada"), true);
  assert.equal(report(new Error("y".repeat(900))), true);
  await new Promise((r) => setTimeout(r, 0));
  const messages = sent.map((p) => p.p_message);
  assert.ok(messages.includes("texto simples"));
  assert.ok(messages.includes('{"codigo":7}'));
  assert.ok(messages.includes("Promessa rejeitada: rejeitada"));
  assert.equal(messages.at(-1).length, 500);
});
