// Shared set-up of the browser suites: a fresh nimbora-web on a free loopback port with its own
// data folder, and Debian's Chromium driven by Playwright.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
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

export async function launchBrowser() {
  return chromium.launch({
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
}
