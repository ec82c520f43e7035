// Shared set-up of the browser suites: a fresh nimbora-web on a free loopback port with its own
// data folder, and Debian's Chromium driven by Playwright.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const binary = process.env.NIMBORA_WEB || path.resolve("build/nimbora-web");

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
  return {
    baseUrl,
    dataDir,
    async stop() {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Every page of the browser is watched for what the Content-Security-Policy refused; closing the
// browser fails the suite if anything was, so a new inline script or style cannot slip in.
export async function launchBrowser() {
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
  const refused = [];
  const watch = (page) =>
    page.on("console", (m) => {
      if (m.type() === "error" && /Content Security Policy/.test(m.text())) refused.push(page.url() + ": " + m.text());
    });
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
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    if (refused.length) throw new Error("the Content-Security-Policy refused:\n" + refused.join("\n"));
  };
  return browser;
}

// axe-core, run in the page as a devtools snippet: the page's policy refuses inline scripts.
const axeSource = readFileSync("node_modules/axe-core/axe.min.js", "utf8");
export async function loadAxe(page) {
  await page.evaluate(axeSource);
}
