// Run by the desktop check inside the window's first page (the body of an async function,
// through NIMBORA_HOST_SCRIPT); what it returns is written to the host log as JSON.
const out = {};
const host = window.nimboraHost;
const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: typeof e === "string" ? e : String(e) }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

out.bridge = typeof host === "object" && host !== null && typeof host.invoke === "function";
out.bridgeFrozen = Object.isFrozen(host);
out.desktop = !!(window.NimboraLinks && window.NimboraLinks.isDesktop());
out.path = location.pathname;
out.title = document.title;

const account = "3f2c9a1e-8b7d-4c1a-9e2f-0a6b5c4d3e2f";
out.key1 = await settle(host.invoke("local_key", { account }));
out.key2 = await settle(host.invoke("local_key", { account }));
out.otherKey = await settle(host.invoke("local_key", { account: "outra-conta" }));
out.badAccount = await settle(host.invoke("local_key", { account: "conta_1" }));
out.noAccount = await settle(host.invoke("local_key", {}));
out.unknownCommand = await settle(host.invoke("plugin:shell|open", { path: "/" }));
out.openerRefused = await settle(host.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }));
out.openerDirect = await settle(host.invoke("plugin:opener|open_url", { url: "mailto:apoio@exemplo.ao" }));

// The opener's click hook, on links inside a shadow root: the client's own link policy looks
// at event.target (the shadow host), the hook at the composed path.
const holder = document.createElement("div");
document.body.appendChild(holder);
const root = holder.attachShadow({ mode: "open" });
const link = (href, target) => {
  const a = document.createElement("a");
  a.href = href;
  if (target) a.target = target;
  a.textContent = href;
  root.appendChild(a);
  return a;
};
const click = (a, init) =>
  a.dispatchEvent(new MouseEvent("click", Object.assign({ bubbles: true, composed: true, cancelable: true }, init)));
out.hookBlank = !click(link("https://exemplo.ao/blank", "_blank"), {});
out.hookCtrl = !click(link("tel:+244923000000"), { ctrlKey: true });
out.hookShift = !click(link("https://exemplo.ao/shift"), { shiftKey: true });
// Left to the web view: already handled, Alt or Meta held, another button, another protocol.
const handled = link("https://exemplo.ao/tratado", "_blank");
handled.addEventListener("click", (e) => e.preventDefault());
click(handled, {});
out.hookIgnored = [
  click(link("https://exemplo.ao/alt", "_blank"), { altKey: true }),
  click(link("https://exemplo.ao/meta", "_blank"), { metaKey: true }),
  click(link("https://exemplo.ao/meio", "_blank"), { button: 1 }),
  click(link("ftp://exemplo.ao/f", "_blank"), {}),
];
root.replaceChildren();

// The origin answers every method through handle(), body included: a POST without the form
// token is refused by the client; with it, the sign-in form comes back with what was sent.
const token = (document.querySelector('meta[name="csrf-token"]') || { content: "" }).content;
out.postNoToken = (await fetch("/login", { method: "POST", body: "email=x" })).status;
const posted = await fetch("/login", {
  method: "POST",
  headers: { "X-CSRF-Token": token, "Content-Type": "application/x-www-form-urlencoded" },
  body: "email=verificacao-do-corpo&password=x",
});
out.postToken = { status: posted.status, echoed: (await posted.text()).includes("verificacao-do-corpo") };
// A deep route is the client's to answer (a page, or the sign-in when signed out).
const deep = await fetch("/clientes/123");
out.deepRoute = {
  status: deep.status,
  location: deep.headers.get("Location"),
  html: /text\/html/.test(deep.headers.get("Content-Type") || ""),
};
out.asset = (await fetch("/js/links.js")).headers.get("Content-Type");

// Storage of the origin survives restarts.
out.storedBefore = localStorage.getItem("nimbora.verificacao");
localStorage.setItem("nimbora.verificacao", String(Date.now()));

// A blank window still opens (printing, previews) and closes again.
const blank = window.open("");
out.blankWindow = !!blank;
if (blank) blank.close();

// A real click (the check moves the pointer and presses the button) on a link that fills the
// page; the marker URL tells the check when the link is in place.
const big = link("https://exemplo.ao/clique", "_blank");
big.style.cssText = "position:fixed;inset:0;display:block;z-index:2147483647;background:transparent";
let clicked;
const realClick = new Promise((r) => (clicked = r));
big.addEventListener("click", (e) => clicked(e.isTrusted));
await host.invoke("plugin:opener|open_url", { url: "https://exemplo.ao/pronto" });
out.realClickTrusted = await Promise.race([realClick, sleep(15000).then(() => "sem clique")]);
await sleep(200);
root.replaceChildren();

// Last: the public start page redirects to the sign-in inside the host.
setTimeout(() => location.assign("/site"), 300);
return out;
