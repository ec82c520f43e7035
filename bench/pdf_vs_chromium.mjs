// The document PDF: the native writer (bench_pdf_render) against Chromium's own page.pdf() of the
// same 20-line A4 page, measured in the same run, one after the other. Prints the medians and the
// ratio; it is not a pass/fail test.
//
//   node bench/pdf_vs_chromium.mjs [build dir] [runs]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { launchBrowser } from "../tests/browser/support.mjs";

const build = process.argv[2] || "build";
const runs = Number(process.argv[3] || 30);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = mkdtempSync(path.join(tmpdir(), "pdf-bench-"));
try {
  // Native: the bench program's own timing (median of its repetitions), and the page's HTML.
  const fragment = path.join(dir, "paper.html");
  const raw = execFileSync(path.join(build, "bench/bench_pdf_render"),
    ["--benchmark_filter=BM_Pdf20LinesA4", "--benchmark_repetitions=5", "--benchmark_format=json"],
    { env: { ...process.env, NIMBORA_BENCH_PAPER_HTML: fragment }, encoding: "utf8" });
  const results = JSON.parse(raw.slice(raw.indexOf("{"))).benchmarks;
  const native = results.find((b) => b.aggregate_name === "median");
  const unit = { ms: 1, us: 1e-3, ns: 1e-6 }[native.time_unit];
  const nativeMs = native.real_time * unit;
  const nativeCpuMs = native.cpu_time * unit;
  const nativeBytes = results.find((b) => b.pdf_bytes)?.pdf_bytes;

  // Chromium: the same page with the same stylesheet and web fonts, laid out once, then printed.
  const fonts = [400, 500, 600].map((w) => `@font-face { font-family: "IBM Plex Sans"; font-weight: ${w}; src: url("${
    pathToFileURL(path.resolve(`node_modules/@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-${w}-normal.woff2`))}"); }`).join("\n");
  const css = readFileSync("client/assets/css/paper.css", "utf8");
  const page = path.join(dir, "page.html");
  writeFileSync(page, `<!doctype html><html lang="pt-AO"><head><meta charset="utf-8"><style>${fonts}\n${css}\n` +
    `@page { margin: 0 } body { margin: 0 }</style></head><body>${readFileSync(fragment, "utf8")
    .replaceAll('"/agt/', `"${pathToFileURL(path.resolve("client/assets/agt"))}/`)}</body></html>`);
  const browser = await launchBrowser();
  try {
    const tab = await browser.newPage();
    await tab.goto(pathToFileURL(page).href);
    await tab.evaluate(() => document.fonts.ready);
    const box = await tab.locator(".dpaper").boundingBox();
    const heightMm = Math.max(297, (box.height / box.width) * 210);
    const options = { width: "210mm", height: `${heightMm}mm`, printBackground: true };
    const times = [];
    let bytes = 0;
    for (let i = 0; i < runs + 3; i++) {
      const start = performance.now();
      const pdf = await tab.pdf(options);
      if (i >= 3) times.push(performance.now() - start);  // the first prints warm up
      bytes = pdf.length;
    }
    const chromiumMs = median(times);
    console.log(`native PDF (cairo + pango), 20-line A4: ${nativeMs.toFixed(2)} ms median (CPU ${nativeCpuMs.toFixed(2)} ms), ${nativeBytes} bytes`);
    console.log(`Chromium page.pdf() of the same page:  ${chromiumMs.toFixed(2)} ms median of ${runs}, ${bytes} bytes`);
    console.log(`ratio Chromium / native: ${(chromiumMs / nativeMs).toFixed(1)}x`);
  } finally {
    await browser.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
