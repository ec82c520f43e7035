// Run by bench/editor_roundtrip_desktop.sh inside the desktop host's first page (the body of an
// async function, through NIMBORA_HOST_SCRIPT); what it returns goes to the host log as JSON.
// Signs in, draws the editor into this page with 30 lines, then changes line 15's quantity
// as typing would (an input event every `interval` ms) and times each change until the page has
// painted an answer that includes it, split as bench/editor_roundtrip.mjs splits it.
const keystrokes = 60;
const interval = 120;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 20000) => {
  const end = performance.now() + ms;
  while (!test()) {
    if (performance.now() > end) throw new Error("timed out");
    await sleep(20);
  }
};

let token = document.querySelector('meta[name="csrf-token"]').content;
const post = async (path, fields) => {
  const res = await fetch(path, {
    method: "POST",
    headers: { "X-CSRF-Token": token, "HX-Request": "true", "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams(fields),
  });
  token = res.headers.get("X-CSRF-Token") || token;
  return res;
};
await post("/login", { email: "demo@nimbora.example", password: "demo" });
await post("/empresas/selecionar", { tenantId: "t-kianda" });
const made = await post("/clientes/novo-rapido", {
  name: "Bengo Engenharia, Lda.", country: "AO", nif: "5417000123", city: "Luanda", address: "Rua 1", phone: "", email: "",
});
const customer = JSON.parse(made.headers.get("HX-Trigger") || "{}").customerCreated;

// The editor drawn into this page by htmx, as a boosted link would.
document.querySelector('meta[name="csrf-token"]').setAttribute("content", token);
document.body.setAttribute("hx-headers", JSON.stringify({ "X-CSRF-Token": token }));
await htmx.ajax("GET", "/documentos/novo", { target: document.body, swap: "innerHTML" });
await until(() => document.getElementById("editor-form"));
const form = document.getElementById("editor-form");
const idle = () => until(() => !form.classList.contains("htmx-request"));
if (customer) document.getElementById("ed-customer-id").value = customer.id;
const add = document.querySelector("[data-line-add]");
for (let i = 1; i < 30; i++) add.click();
document.querySelectorAll("#ed-lines tr.ed-line").forEach((row, i) => {
  row.querySelector('[data-cell="description"]').value = "Artigo " + (i + 1);
  row.querySelector('[data-cell="price"]').value = String(1000 + i * 37.5);
});
htmx.trigger(form, "editor-recalc");
await sleep(100);
await idle();
await sleep(300);
await idle();

// What the engine and the scheme cost without the editor: a frame with no change, a frame after
// one text changed (the floor of any answer's paint), and a small request of the origin.
const frames = [];
const textFrames = [];
const smallGets = [];
const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const label = document.querySelector(".ed-totals__label");
const labelText = label.textContent;
for (let i = 0; i < 10; i++) {
  let t = performance.now();
  await nextFrame();
  frames.push(performance.now() - t);
  await sleep(50);
  t = performance.now();
  label.textContent = i % 2 ? labelText : labelText + " ";
  await nextFrame();
  textFrames.push(performance.now() - t);
  await sleep(50);
  t = performance.now();
  await (await fetch("/robots.txt")).text();
  smallGets.push(performance.now() - t);
  await sleep(50);
}
label.textContent = labelText;

const m = { keys: [], answers: [], seq: 0 };
installEditorTiming(form, m);  // bench/editor_timing.js, put before this script

const qty = document.querySelectorAll('#ed-lines tr.ed-line [data-cell="quantity"]')[14];
qty.focus();
for (let k = 0; k < keystrokes; k++) {
  const at = performance.now();
  qty.value = k % 2 === 0 ? "1" + String(2 + ((k / 2) % 8)) : "1";
  m.keys.push({ seq: ++m.seq, at });
  qty.dispatchEvent(new Event("input", { bubbles: true }));
  await sleep(Math.max(0, interval - (performance.now() - at)));
}
await until(() => m.answers.length && m.answers[m.answers.length - 1].seq >= keystrokes, 15000);

const q = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return Number(s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)].toFixed(1));
};
const perKey = m.keys.map((k) => m.answers.find((x) => x.seq >= k.seq).painted - k.at);
const med = (f) => q(m.answers.map(f), 50);
return {
  engine: "WebKit (desktop host)",
  keystrokes: m.keys.length,
  answers: m.answers.length,
  median: q(perKey, 50),
  p95: q(perKey, 95),
  max: q(perKey, 100),
  request: med((a) => a.arrived - a.sent),
  server: med((a) => a.server),
  swap: med((a) => a.swapEnd - a.swapStart),
  layout: med((a) => a.laidOut - a.swapEnd),
  toPaint: med((a) => a.painted - a.laidOut),
  sent: q(m.keys.map((k) => m.answers.find((x) => x.seq >= k.seq).sent - k.at), 50),
  bytes: med((a) => a.bytes),
  idleFrame: q(frames, 50),
  textFrame: q(textFrames, 50),
  smallGet: q(smallGets, 50),
};
