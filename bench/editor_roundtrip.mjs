// The editor's round trip in Chromium: a 30-line document, keystrokes typed into line 15's
// quantity at typing speed (a digit, then Backspace, …), and for each keystroke the time until
// the page has painted an answer that includes it. Split per answer: request (network and
// server; the server's own part from its Server-Timing header), swap (htmx parsing and
// replacing), layout (style and layout forced right after the swap) and the rest up to paint.
// Prints figures; it is not a pass/fail test.
//
//   NIMBORA_WEB=$PWD/build/nimbora-web node bench/editor_roundtrip.mjs [keystrokes] [interval ms]
import { readFileSync } from "node:fs";

import { chooseCompany, csrfOf, signIn } from "../tests/browser/accounts.mjs";
import { launchBrowser, startServer } from "../tests/browser/support.mjs";

const keystrokes = Number(process.argv[2] || 60);
const interval = Number(process.argv[3] || 120);

const server = await startServer();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ baseURL: server.baseUrl, viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await signIn(page, "demo@nimbora.example");
  await chooseCompany(page, "Kianda Comércio e Serviços");
  // The demo generator fills the company in the background: measure once it is done with the
  // catalogue, and give the customer the editor picks one of its own.
  for (let i = 0; i < 90; i++) {
    if ((await (await page.request.get("/documentos/editor/artigos?q=")).text()).includes("data-item=")) break;
    await page.waitForTimeout(1000);
  }
  await page.request.post("/clientes/novo-rapido", {
    headers: { "X-CSRF-Token": await csrfOf(page), "HX-Request": "true" },
    form: { name: "Bengo Engenharia, Lda.", country: "AO", nif: "5417000123", city: "Luanda", address: "Rua 1", phone: "", email: "" },
  });
  await page.waitForTimeout(2000);

  await page.goto("/documentos/novo");
  await page.waitForFunction(() => window.NimboraEditor === true && window.htmx);
  await page.locator("#ed-customer").click();
  await page.locator("#ed-customer-list [data-customer]").first().waitFor();
  await page.locator("#ed-customer-q").press("Enter");
  await page.evaluate(() => {
    const add = document.querySelector("[data-line-add]");
    for (let i = 1; i < 30; i++) add.click();
    document.querySelectorAll("#ed-lines tr.ed-line").forEach((row, i) => {
      row.querySelector('[data-cell="description"]').value = "Artigo " + (i + 1);
      row.querySelector('[data-cell="price"]').value = String(1000 + i * 37.5);
    });
    htmx.trigger(document.getElementById("editor-form"), "editor-recalc");
  });
  const idle = () => page.waitForFunction(() => !document.querySelector("#editor-form.htmx-request"));
  await idle();
  await page.waitForTimeout(300);
  await idle();

  // The page's side of the measurement: every keystroke on the quantity gets a number; every
  // request of the form carries the newest number at the moment it is sent.
  await page.evaluate(() => {
    const m = (window.__rt = { keys: [], answers: [], seq: 0 });
    const qty = document.querySelectorAll('#ed-lines tr.ed-line [data-cell="quantity"]')[14];
    qty.addEventListener("keydown", (e) => {
      if (e.key === "Backspace" || /^\d$/.test(e.key)) m.keys.push({ seq: ++m.seq, at: e.timeStamp });
    });
  });
  // Through the debugger, not a script tag, which the page's Content Security Policy refuses.
  await page.evaluate(readFileSync(new URL("./editor_timing.js", import.meta.url), "utf8") +
    ';installEditorTiming(document.getElementById("editor-form"), window.__rt);');

  const qty = page.locator("#ed-lines tr.ed-line").nth(14).locator('[data-cell="quantity"]');
  await qty.click();
  await page.keyboard.press("End");
  // EDITOR_PROFILE=1: the page's JavaScript profiled while typing, its heaviest functions printed.
  const cdp = process.env.EDITOR_PROFILE ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
  }
  for (let k = 0; k < keystrokes; k++) {
    const started = Date.now();
    await page.keyboard.press(k % 2 === 0 ? String(2 + ((k / 2) % 8)) : "Backspace");
    const wait = interval - (Date.now() - started);
    if (wait > 0) await page.waitForTimeout(wait);
  }
  await page.waitForFunction((n) => {
    const a = window.__rt.answers;
    return a.length && a[a.length - 1].seq >= n;
  }, keystrokes, { timeout: 10000 });

  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    const self = new Map();
    const dt = profile.timeDeltas;
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const f = byId.get(id).callFrame;
      const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
      self.set(key, (self.get(key) || 0) + (dt[i] || 0) / 1000);
    });
    console.log("  heaviest (self ms):");
    for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`    ${v.toFixed(1).padStart(8)}  ${k}`);
  }
  const { keys, answers } = await page.evaluate(() => window.__rt);
  const perKey = keys.map((k) => {
    const a = answers.find((x) => x.seq >= k.seq);
    return a.painted - k.at;
  });
  const q = (list, p) => {
    const s = [...list].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  };
  const med = (f) => q(answers.map(f), 50);
  const fmt = (v) => v.toFixed(1).padStart(6);
  console.log(`editor round trip, 30 lines, ${keystrokes} keystrokes every ${interval} ms, Chromium`);
  console.log(`  keystroke → painted   median ${fmt(q(perKey, 50))} ms   p95 ${fmt(q(perKey, 95))} ms   max ${fmt(Math.max(...perKey))} ms`);
  console.log(`  answers painted       ${answers.length} (${keys.length} keystrokes)`);
  console.log(`  per answer (median):  request ${fmt(med((a) => a.arrived - a.sent))} ms (server ${med((a) => a.server).toFixed(2)} ms)` +
    `   swap ${fmt(med((a) => a.swapEnd - a.swapStart))} ms   layout ${fmt(med((a) => a.laidOut - a.swapEnd))} ms` +
    `   to paint ${fmt(med((a) => a.painted - a.laidOut))} ms`);
  console.log(`  keystroke → sent (median): ${fmt(q(keys.map((k) => answers.find((x) => x.seq >= k.seq).sent - k.at), 50))} ms`);
  console.log(`  answer size (median): ${Math.round(med((a) => a.bytes))} bytes`);
} finally {
  await browser.close();
  await server.stop();
}
