// The page's side of the editor's round-trip measurement, shared by the Chromium bench
// (editor_roundtrip.mjs) and the desktop host's (editor_roundtrip_page.js): every request of the
// editor's form carries the newest keystroke number at the moment it is sent, and each answer
// records when it arrived, was swapped, laid out and painted, with the server's own time.
function installEditorTiming(form, m) {
  document.addEventListener("htmx:beforeSend", (e) => {
    if (e.detail.elt !== form) return;
    const xhr = e.detail.xhr;
    xhr.__rt = { seq: m.seq, sent: performance.now() };
    xhr.addEventListener("readystatechange", () => {
      if (xhr.readyState === 4) xhr.__rt.arrived = performance.now();
    });
  });
  document.addEventListener("htmx:beforeSwap", (e) => {
    const r = e.detail.xhr && e.detail.xhr.__rt;
    if (r) r.swapStart = performance.now();
  });
  document.addEventListener("htmx:afterSwap", (e) => {
    const xhr = e.detail.xhr;
    const r = xhr && xhr.__rt;
    if (!r || r.swapEnd) return;
    r.swapEnd = performance.now();
    void document.body.offsetHeight;
    r.laidOut = performance.now();
    r.bytes = xhr.responseText.length;
    const st = /dur=([\d.]+)/.exec(xhr.getResponseHeader("Server-Timing") || "");
    r.server = st ? Number(st[1]) : NaN;
    // The frame that shows the change: its rAF runs before the paint, the task after it runs
    // once the frame is out.
    requestAnimationFrame(() => setTimeout(() => { r.painted = performance.now(); m.answers.push(r); }, 0));
  });
}
