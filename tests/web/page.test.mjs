// End-to-end test of the web page in Debian's Chromium, against the headless
// capture of the same show.
//
//   QUEXAL_PAGE     the page's address, served (http://127.0.0.1:PORT/)
//   QUEXAL_CAPTURE  a native quexal-capture
//   CHROMIUM        the browser (default: chromium on PATH)
//   QUEXAL_LOOK     a folder for screenshots of a few moments (optional)
//
// It prints the figures it measures: page size, start-up, pace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { useBrowser } from './browser.mjs';

const pageUrl = process.env.QUEXAL_PAGE;
const captureTool = process.env.QUEXAL_CAPTURE && path.resolve(process.env.QUEXAL_CAPTURE);
const look = process.env.QUEXAL_LOOK || '';
assert.ok(pageUrl, 'QUEXAL_PAGE names the served page');
assert.ok(captureTool, 'QUEXAL_CAPTURE names a native quexal-capture');

const kRefreshHz = 70.086;
const kFarewellStep = 19;
// Uncompressed: the exceptions by which a seek unwinds the show take 90 KB of
// it (20 KB on the wire).
const kMaxPageBytes = 500 * 1000;
const kMaxWireBytes = 150 * 1000;  // compressed, as sent
const kMaxStartMs = 300;
// The scenes whose frames must be the capture's, pixel for pixel.
const kCompared = [
  { step: 1, scene: 'DoTitre' },
  { step: 2, scene: 'DoMot3D' },
  { step: 3, scene: 'DoDxogl' },
  { step: 15, scene: 'DoSenfout' },
  { step: 16, scene: 'DoBump' },
];

let browser;
const scratch = useBrowser('quexal-web-', (b) => { browser = b; });

async function openPage(query) {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  const bytes = new Map();
  const wire = new Map();
  page.on('response', async (r) => {
    const name = new URL(r.url()).pathname;
    try {
      bytes.set(name, (await r.body()).length);
      wire.set(name, { size: (await r.request().sizes()).responseBodySize,
        coding: (await r.allHeaders())['content-encoding'] || 'none' });
    } catch { /* gone */ }
  });
  await page.goto(new URL(`index.html${query}`, pageUrl).href);
  return { page, problems, bytes, wire, close: () => context.close() };
}

const state = (page) => page.evaluate(() => {
  const { step, scene, refresh, loop, copies, drawn, playing, shows, computeUs, slowestUs } =
    window.quexal;
  return { step, scene, refresh, loop, copies, drawn, playing, shows, computeUs, slowestUs,
    now: performance.now() };
});

async function shoot(page, name) {
  if (look) await page.screenshot({ path: path.join(look, `${name}.png`) });
}

// The capture tool runs in the scratch folder, where no gfx folder replaces
// the built-in pictures, which the page has alone.
const capture = (args) => execFileSync(captureTool, args, { cwd: scratch, stdio: 'pipe' });

// The capture's timeline of the show with seed 1 and no keys: per refresh,
// the step and scene of the frame on screen, and its loop.
function captureTimeline() {
  const file = path.join(scratch, 'timeline.tsv');
  capture(['--seed', '1', '--timeline', file]);
  return fs.readFileSync(file, 'utf8').trim().split('\n').slice(1).map((line) => {
    const [refresh, , step, scene, loop] = line.split('\t');
    return { refresh: Number(refresh), step: step === 'farewell' ? kFarewellStep : Number(step),
      scene, loop: Number(loop) };
  });
}

function captureRaw(refresh) {
  const file = path.join(scratch, `${refresh}.raw`);
  capture(['--seed', '1', '--raw', file, '--from', `refresh:${refresh}`, '--to', `refresh:${refresh}`]);
  return fs.readFileSync(file);
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : Math.min(a.length, b.length);
}

// The canvas's RGBA for raw indices and 6-bit DAC: 0 black, 63 full.
function expectedRgba(raw) {
  const rgba = Buffer.alloc(320 * 200 * 4);
  const widen = (c) => Math.floor(((c & 63) * 255 + 31) / 63);
  for (let p = 0; p < 64000; ++p) {
    const at = 64000 + raw[p] * 3;
    rgba[p * 4] = widen(raw[at]);
    rgba[p * 4 + 1] = widen(raw[at + 1]);
    rgba[p * 4 + 2] = widen(raw[at + 2]);
    rgba[p * 4 + 3] = 255;
  }
  return rgba;
}

test('the whole show with ?seed=1: small, quick to start, 70 refreshes a second, '
    + 'frames identical to the capture\'s, then play again', { timeout: 300_000 }, async () => {
  const timeline = captureTimeline();
  const last = timeline[timeline.length - 1];
  // The middle of each compared step, by the loop of its frames.
  const grabs = kCompared.map(({ step, scene }) => {
    const frames = timeline.filter((r) => r.step === step && r.loop >= 0);
    assert.ok(frames.length > 0, `step ${step} in the capture's timeline`);
    assert.equal(frames[0].scene, scene);
    return { step, scene, refresh: frames[Math.floor(frames.length / 2)].refresh };
  });

  const { page, problems, bytes, wire, close } =
    await openPage(`?seed=1&grab=${grabs.map((g) => g.refresh).join(',')}`);
  await page.waitForFunction(() => window.quexal.firstFrameMs !== null);
  const start = await page.evaluate(() => ({
    firstFrameMs: window.quexal.firstFrameMs,
    loadMs: performance.getEntriesByType('navigation')[0].loadEventStart,
  }));
  const total = [...bytes.values()].reduce((a, b) => a + b, 0);
  console.log(`page size: ${total} bytes (${[...bytes].map(([f, n]) => `${f} ${n}`).join(', ')})`);
  console.log(`first frame on screen ${start.firstFrameMs.toFixed(1)} ms after the page's `
    + `navigation began, ${(start.firstFrameMs - start.loadMs).toFixed(1)} ms after its load event`);
  const sent = [...wire.values()].reduce((a, b) => a + b.size, 0);
  console.log(`page size on the wire: ${sent} bytes (${[...wire].map(([f, w]) =>
    `${f} ${w.size} ${w.coding}`).join(', ')})`);
  assert.ok(total < kMaxPageBytes, `page size ${total} bytes`);
  assert.ok(sent <= kMaxWireBytes, `page size on the wire ${sent} bytes`);
  assert.ok(start.firstFrameMs - start.loadMs < kMaxStartMs,
    `first frame ${start.firstFrameMs - start.loadMs} ms after the load event`);

  // Pace over ten seconds of the title and the 3D scene.
  await page.waitForFunction(() => window.quexal.refresh >= 70);
  const a = await state(page);
  await shoot(page, 'title');
  await page.waitForTimeout(10_000);
  const b = await state(page);
  const seconds = (b.now - a.now) / 1000;
  const rate = (key) => (b[key] - a[key]) / seconds;
  console.log(`pace: ${rate('refresh').toFixed(2)} refreshes, ${rate('copies').toFixed(2)} frames `
    + `copied, ${rate('drawn').toFixed(2)} canvas draws a second`);
  assert.ok(Math.abs(rate('refresh') - kRefreshHz) < 1.5, `refresh rate ${rate('refresh')}`);
  assert.ok(Math.abs(rate('copies') - kRefreshHz) < 1.5, `frame rate ${rate('copies')}`);
  assert.ok(rate('drawn') > 20, `canvas draws ${rate('drawn')} a second`);

  for (const g of grabs) {
    await page.waitForFunction((r) => window.quexal.refresh > r, g.refresh, { timeout: 120_000 });
    if (g.step === 2) await shoot(page, 'mot3d');
    if (g.step === 16) await shoot(page, 'bump');
    const raw = Buffer.from(await page.evaluate((r) => window.quexal.grab(r, 'raw'), g.refresh),
      'base64');
    const rgba = Buffer.from(await page.evaluate((r) => window.quexal.grab(r, 'rgba'), g.refresh),
      'base64');
    const captured = captureRaw(g.refresh);
    const at = firstDifference(raw, captured);
    if (at >= 0) fs.writeFileSync(path.join(look || scratch, `page-${g.refresh}.raw`), raw);
    assert.equal(at, -1, `${g.scene}, refresh ${g.refresh}: the page's frame differs from the `
      + `capture's first at byte ${at}`);
    assert.equal(firstDifference(rgba, expectedRgba(captured)), -1,
      `${g.scene}, refresh ${g.refresh}: the canvas's colours are not the DAC's`);
  }

  // The show's end: the same refresh as the capture's, reached in real time.
  const t0 = a.now - a.refresh * 1000 / kRefreshHz;
  await page.waitForFunction(() => window.quexal.step === 19, null, { timeout: 120_000 });
  await page.waitForFunction(() => !window.quexal.playing, null, { timeout: 5_000 });
  const end = await state(page);
  const expectedMs = (last.refresh + 1) * 1000 / kRefreshHz;
  console.log(`whole show: ${end.refresh + 1} refreshes in ${((end.now - t0) / 1000).toFixed(2)} s `
    + `(the capture: ${last.refresh + 1} refreshes, ${(expectedMs / 1000).toFixed(2)} s)`);
  console.log(`the demo's own time: ${(end.computeUs / 1000 / (end.now - t0) * 100).toFixed(1)} % `
    + `of the show, the longest between two sleeps ${(end.slowestUs / 1000).toFixed(2)} ms`);
  assert.equal(end.refresh, last.refresh);
  assert.ok(Math.abs(end.now - t0 - expectedMs) < 1000, `show lasted ${end.now - t0} ms`);

  const again = page.locator('#again');
  await again.waitFor({ state: 'visible' });
  await shoot(page, 'play-again');
  await again.click();
  await page.waitForFunction(() => window.quexal.shows === 2 && window.quexal.copies > 10);
  const replay = await state(page);
  assert.equal(replay.step, 1);
  assert.ok(await again.isHidden());
  assert.deepEqual(problems, []);
  await close();
});

test('a short stall of the browser is caught up, a long one is not raced through',
  { timeout: 60_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1');
  await page.waitForFunction(() => window.quexal.refresh > 50);
  // The page's script busy for ms: the demo's timers cannot fire meanwhile.
  const stall = (ms) => page.evaluate((t) => {
    const end = performance.now() + t;
    while (performance.now() < end) { /* busy */ }
  }, ms);
  const behind = (from, to) => (to.now - from.now) * kRefreshHz / 1000 - (to.refresh - from.refresh);

  const a = await state(page);
  await stall(150);
  await page.waitForTimeout(600);
  const b = await state(page);
  assert.ok(Math.abs(behind(a, b)) < 3, `${behind(a, b)} refreshes behind after a 150 ms stall`);
  assert.ok(b.copies - a.copies >= b.refresh - a.refresh - 1, 'every refresh had its frame');

  await stall(1000);
  await page.waitForTimeout(600);
  const c = await state(page);
  const lost = behind(b, c) * 1000 / kRefreshHz;
  assert.ok(lost > 900 && lost < 1100, `${lost} ms of the show left out after a 1 s stall`);
  assert.ok(c.copies - b.copies >= c.refresh - b.refresh - 1, 'every refresh had its frame');
  assert.deepEqual(problems, []);
  await close();
});

test('Space moves to the next scene, Escape to the farewell, other keys change nothing, '
    + 'F toggles full screen', { timeout: 60_000 }, async () => {
  const { page, problems, close } = await openPage('');
  await page.waitForFunction(() => window.quexal.copies > 20);
  for (const key of ['x', 'ArrowUp', 'F1', 'Enter']) await page.keyboard.press(key);
  await page.waitForTimeout(300);
  assert.equal((await state(page)).step, 1);

  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quexal.step === 2, null, { timeout: 2_000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quexal.step === 3, null, { timeout: 2_000 });

  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2_000 });
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 2_000 });
  assert.equal((await state(page)).step, 3);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.quexal.step === 19, null, { timeout: 2_000 });
  // The farewell line stays 700 ms, then the show is over.
  const farewell = await state(page);
  await page.waitForFunction(() => !window.quexal.playing, null, { timeout: 3_000 });
  const over = await state(page);
  assert.ok(over.now - farewell.now > 500, `farewell shown ${over.now - farewell.now} ms`);
  await page.locator('#again').waitFor({ state: 'visible' });
  assert.deepEqual(problems, []);
  await close();
});
