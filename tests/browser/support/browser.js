// Debian's Chromium, headless, inside a network namespace, driven through playwright-core.
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.QF_CHROMIUM || "/usr/bin/chromium";

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Playwright talks to Chromium over inherited pipes, which survive `ip netns exec`; a small launcher
// puts the browser into the namespace. Playwright gives every launch a fresh --user-data-dir.
export async function launchIn(ns) {
  if (!existsSync(CHROMIUM)) throw new Error(`no Chromium at ${CHROMIUM}`);
  const dir = mkdtempSync(join(tmpdir(), "qf-chromium-"));
  const launcher = join(dir, "chromium-in-namespace");
  writeFileSync(launcher, `#!/bin/sh\nexec ip netns exec "$QF_NAMESPACE" "${CHROMIUM}" "$@"\n`);
  chmodSync(launcher, 0o755);
  const browser = await chromium.launch({
    executablePath: launcher,
    args: FLAGS,
    env: { ...process.env, QF_NAMESPACE: ns },
    timeout: 60000,
  });
  browser.on("disconnected", () => rmSync(dir, { recursive: true, force: true }));
  return browser;
}

// Opens url in a new page, retrying while the server inside the namespace is still coming up.
export async function openWhenUp(browser, url, ms = 20000) {
  const page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      await page.goto(url, { timeout: 30000 });
      return page;
    } catch (e) {
      if (Date.now() > deadline) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
