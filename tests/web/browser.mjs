// The browser the page's tests drive: Debian's Chromium (CHROMIUM, or chromium
// on PATH), headless, with its own calls to the network turned off so that
// only the page's server on 127.0.0.1 is reached.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

// extraArgs: more of Chromium's switches.
export async function launchChromium(extraArgs = []) {
  const executablePath = process.env.CHROMIUM || findOnPath('chromium');
  assert.ok(executablePath, 'Debian\'s chromium on PATH, or CHROMIUM');
  return chromium.launch({
    executablePath,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...extraArgs],
  });
}

// For a test file: a scratch folder named from prefix, removed after its
// tests; the browser, launched before them (with extraArgs) and handed to
// onBrowser, closed after; and QUEXAL_LOOK's folder made where it is set.
// Returns the scratch folder.
export function useBrowser(prefix, onBrowser, extraArgs = []) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  let browser;
  before(async () => {
    browser = await launchChromium(extraArgs);
    onBrowser(browser);
    if (process.env.QUEXAL_LOOK) fs.mkdirSync(process.env.QUEXAL_LOOK, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });
  return scratch;
}
