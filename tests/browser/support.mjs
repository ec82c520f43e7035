// Shared set-up of the browser suites: a fresh nimbora-web on a free loopback port with its own
// data folder, and Debian's Chromium driven by Playwright.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const binary = process.env.NIMBORA_WEB || path.resolve("build/nimbora-web");

// Servers still running; a browser that fails the suite at close stops them first, because the
// suites' after hooks stop theirs only after closing the browser.
const running = new Set();

// `env` adds settings for this server only (for example NIMBORA_SESSION_IDLE_MINUTES).
export async function startServer({ env = {} } = {}) {
  const dataDir = mkdtempSync(path.join(tmpdir(), "nimbora-browser-"));
  const child = spawn(binary, ["--port", "0", "--data-dir", dataDir, "--quiet"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, NIMBORA_DEMO_DELAY_MS: "0", ...env },
  });
  const baseUrl = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("nimbora-web did not start: " + out)), 15000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/[\d.]+:\d+/);
      if (m) {
        clearTimeout(timer);
        resolve(m[0]);
      }
    });
    child.on("exit", (code) => reject(new Error(`nimbora-web exited with ${code}: ${out}`)));
  });
  const server = {
    baseUrl,
    dataDir,
    async stop() {
      if (!running.delete(server)) return;
      const exited = child.exitCode === null && child.signalCode === null ? new Promise((resolve) => child.once("exit", resolve)) : null;
      child.kill("SIGTERM");
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
  running.add(server);
  return server;
}

// Every page of the browser is watched: closing the browser fails the suite when a page logged a
// console error (what the Content-Security-Policy refused among them, so a new inline script or
// style cannot slip in) or threw an uncaught error. `allow` lists what a suite provokes on
// purpose: regular expressions tried on "page address: message (resource address)". What was
// logged so far is `browser.consoleErrors`.
export async function launchBrowser({ allow = [] } = {}) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const logged = [];
  const note = (line) => {
    // What the policy refused is never allowed.
    if (/Content Security Policy/.test(line) || !allow.some((re) => re.test(line))) logged.push(line);
  };
  const watch = (page) => {
    page.on("console", (m) => {
      if (m.type() !== "error") return;
      const source = m.location()?.url;
      note(page.url() + ": " + m.text() + (source ? ` (${source})` : ""));
    });
    page.on("pageerror", (e) => note(page.url() + ": uncaught " + (e.stack || e.message || String(e))));
  };
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.on("page", watch);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await newPage(...args);
    watch(page);
    return page;
  };
  // A test may also check what a step of its own logged.
  browser.consoleErrors = logged;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    if (logged.length) {
      await Promise.all([...running].map((server) => server.stop()));
      throw new Error("the pages logged errors:\n" + logged.join("\n"));
    }
  };
  return browser;
}

// axe-core, run in the page as a devtools snippet: the page's policy refuses inline scripts.
const axeSource = readFileSync("node_modules/axe-core/axe.min.js", "utf8");
export async function loadAxe(page) {
  await page.evaluate(axeSource);
}
