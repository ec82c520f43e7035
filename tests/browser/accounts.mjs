// Helpers of the account suites: signing in through the form, and the TOTP code of a key shown on
// the security card (RFC 6238, computed here as an authenticator app would).
import { createHmac } from "node:crypto";

export async function signIn(page, email, password = "demo") {
  await page.goto("/login");
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Senha", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Entrar" }).click();
  await page.waitForURL((u) => !u.pathname.startsWith("/login"));
}

export async function chooseCompany(page, legalName) {
  await page.getByRole("button", { name: new RegExp(legalName) }).click();
  await page.waitForURL((u) => u.pathname === "/");
}

function base32(text) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = 0;
  let value = 0;
  const out = [];
  for (const c of text.replace(/\s|=/g, "").toUpperCase()) {
    value = (value << 5) | alphabet.indexOf(c);
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

export function totp(secret, at = Date.now()) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at / 30000)));
  const mac = createHmac("sha1", base32(secret)).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const n = (mac.readUInt32BE(offset) & 0x7fffffff) % 1000000;
  return String(n).padStart(6, "0");
}

// The CSRF token of the page, for requests a test makes by hand.
export async function csrfOf(page) {
  return page.getAttribute('meta[name="csrf-token"]', "content");
}
