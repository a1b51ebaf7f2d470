// The page's player in Debian's Chromium, against the capture of the same
// show: a moment in the address, the timeline's chapters, pause and step,
// the player's keys and the link to a moment. Run by scripts/test-web.sh
// (QUEXAL_PAGE, QUEXAL_CAPTURE, CHROMIUM, QUEXAL_LOOK as for page.test.mjs).
// It prints how long seeks take on the page.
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

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const kMinTarget = 44;  // CSS pixels a finger needs
const kLastStep = 18;

let browser;
const scratch = useBrowser('quexal-player-', (b) => { browser = b; });

// before(page), if given, runs before the page is opened.
async function openPage(query, options = {}, before = null) {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 }, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  if (before) await before(page);
  await page.goto(new URL(`index.html${query}`, pageUrl).href);
  await page.waitForFunction(() => window.quexal.firstFrameMs !== null);
  return { page, problems, close: () => context.close() };
}

async function shoot(page, name) {
  if (look) await page.screenshot({ path: path.join(look, `${name}.png`) });
}

// The capture tool runs in the scratch folder, where no gfx folder replaces
// the built-in pictures, which the page has alone.
function captureRaw(from, to = from, keys = '') {
  const file = path.join(scratch, 'frames.raw');
  execFileSync(captureTool, ['--seed', '1', '--raw', file, '--from', from, '--to', to,
    ...(keys ? ['--keys', keys] : [])], { cwd: scratch, stdio: 'pipe' });
  return fs.readFileSync(file);
}
const kFrameBytes = 64768;

function assertSameFrame(actual, expected, what) {
  assert.equal(actual.length, kFrameBytes, `${what}: a whole frame`);
  let at = -1;
  for (let i = 0; i < kFrameBytes && at < 0; ++i) if (actual[i] !== expected[i]) at = i;
  if (at >= 0 && look) fs.writeFileSync(path.join(look, `${what.replace(/\W+/g, '-')}.raw`), actual);
  assert.equal(at, -1, `${what}: the page's frame differs from the capture's first at byte ${at}`);
}

const screen = async (page) => Buffer.from(await page.evaluate(() => window.quexal.screen()),
  'base64');
const player = (page) => page.evaluate(() => {
  const { refresh, step, paused, seeks, seekUs, length, stepStarts, playing, seed } =
    window.quexal;
  return { refresh, step, paused, seeks, seekUs, length, stepStarts, playing, seed };
});
// The largest refresh that begins at or before t seconds (70.086 Hz).
const refreshAtSeconds = (t) => Math.floor(Math.round(t * 1e6) * 70086 / 1e9);

// Pauses and waits for the player's row (the show's outline worked out).
async function pauseWithPlayer(page) {
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.quexal.paused && window.quexal.length > 0,
    null, { timeout: 10_000 });
  return player(page);
}

// A seek asked for in the page, until its frame is there: the module's own
// figure and the page's, from the asking to the next animation frame after.
async function seekTimed(page, ask) {
  return page.evaluate(async (how) => {
    const q = window.quexal;
    const seeks = q.seeks;
    const start = performance.now();
    if (how.refresh !== undefined) Module._quexal_seek(how.refresh);
    else Module._quexal_command(how.command);
    await new Promise((resolve) => {
      const poll = () => (q.seeks > seeks ? resolve() : requestAnimationFrame(poll));
      requestAnimationFrame(poll);
    });
    return { pageMs: performance.now() - start, moduleMs: q.seekUs / 1000, refresh: q.refresh };
  }, ask);
}

test('?seed=1&t=... opens at that moment, in seconds, m:ss.s and step:N, on the capture\'s '
    + 'frame', { timeout: 120_000 }, async () => {
  const at = refreshAtSeconds(73.4);
  for (const t of ['73.4', '1:13.4']) {
    const { page, problems, close } = await openPage(`?seed=1&t=${t}&grab=${at}`);
    await page.waitForFunction((r) => window.quexal.refresh > r, at);
    const raw = Buffer.from(await page.evaluate((r) => window.quexal.grab(r), at), 'base64');
    assertSameFrame(raw, captureRaw(`refresh:${at}`), `t=${t}, refresh ${at}`);
    assert.deepEqual(problems, []);
    await close();
  }
  // A step's start, paused at once: the frame on screen is the capture's.
  const { page, problems, close } = await openPage('?seed=1&t=step:16');
  const s = await pauseWithPlayer(page);
  const start = s.stepStarts[15];
  await seekTimed(page, { refresh: start });
  assert.equal((await player(page)).refresh, start);
  // The capture's step 16, whole; its first frame.
  assertSameFrame(await screen(page), captureRaw('step:16', 'step:17').subarray(0, kFrameBytes),
    'step:16');
  assert.deepEqual(problems, []);
  await close();
});

test('the timeline: a drag to a chapter\'s mark shows its start; paused, period and comma '
    + 'step one refresh on and back, each the capture\'s frame', { timeout: 120_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1');
  const s = await pauseWithPlayer(page);
  assert.equal(s.stepStarts.filter((r) => r !== null).length, 19, 'every step and the farewell');
  assert.equal(await page.locator('.chapter').count(), kLastStep);

  // From the knob to the mark of step 16, the button held down on the way.
  const knob = await page.locator('#knob').boundingBox();
  const mark = await page.locator('.chapter').nth(15).boundingBox();
  await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
  await page.mouse.down();
  await page.mouse.move(mark.x + mark.width / 2 + 4, mark.y + mark.height / 2, { steps: 8 });
  await page.mouse.up();
  const chapter = s.stepStarts[15];
  await page.waitForFunction((r) => window.quexal.refresh === r && window.quexal.step === 16,
    chapter, { timeout: 5_000 });
  assert.equal((await player(page)).paused, true, 'still paused');
  assertSameFrame(await screen(page), captureRaw(`refresh:${chapter}`), 'the chapter of step 16');
  await shoot(page, 'player-chapter');

  for (const [key, refresh] of [['.', chapter + 1], ['.', chapter + 2], [',', chapter + 1]]) {
    await page.keyboard.press(key);
    await page.waitForFunction((r) => window.quexal.refresh === r, refresh, { timeout: 5_000 });
    assertSameFrame(await screen(page), captureRaw(`refresh:${refresh}`), `${key} to ${refresh}`);
  }
  // Paused, the show stands.
  const stood = await player(page);
  await page.waitForTimeout(500);
  assert.equal((await player(page)).refresh, stood.refresh);

  // Played on, it moves again; period and comma are ignored meanwhile.
  await page.click('#play');
  await page.waitForFunction((r) => window.quexal.refresh > r + 20, stood.refresh);
  const seeks = (await player(page)).seeks;
  await page.keyboard.press('.');
  await page.waitForTimeout(300);
  assert.equal((await player(page)).seeks, seeks, 'no step while playing');
  assert.deepEqual(problems, []);
  await close();
});

test('the player\'s keys move the show and never reach it; Space and Escape do',
  { timeout: 120_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1');
  const s = await pauseWithPlayer(page);
  const go = async (key, check) => {
    await page.keyboard.press(key);
    await page.waitForFunction(check, s.stepStarts, { timeout: 5_000 });
  };
  await go('PageDown', (starts) => window.quexal.refresh === starts[1]);
  await go('PageDown', (starts) => window.quexal.refresh === starts[2]);
  await go('PageUp', (starts) => window.quexal.refresh === starts[1]);
  await go('ArrowRight', (starts) => window.quexal.refresh === starts[1] + 350);
  await go('ArrowLeft', (starts) => window.quexal.refresh === starts[1]);
  await go('Home', () => window.quexal.refresh === 0);

  // The bonus track ends its drawing on any waiting key: played, paused and
  // stepped with the player's keys, it still shows the capture's frames.
  await seekTimed(page, { refresh: s.stepStarts[kLastStep - 1] + 200 });
  await page.keyboard.press('p');
  await page.waitForTimeout(700);
  for (const key of ['p', '.', '.', ',', 'ArrowRight', 'ArrowLeft']) {
    const seeks = (await player(page)).seeks;
    await page.keyboard.press(key);
    if (key !== 'p') await page.waitForFunction((n) => window.quexal.seeks > n, seeks);
  }
  const bonus = await player(page);
  assert.equal(bonus.step, kLastStep);
  assertSameFrame(await screen(page), captureRaw(`refresh:${bonus.refresh}`),
    `the bonus track at ${bonus.refresh}`);

  // Space goes to the show; a seek back before it forgets it.
  await page.keyboard.press('Home');
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.quexal.refresh > 50 && !window.quexal.paused);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quexal.step === 2, null, { timeout: 2_000 });
  await page.keyboard.press('Home');
  await page.waitForFunction(() => window.quexal.refresh < 50 && window.quexal.step === 1);
  await page.waitForFunction((end) => window.quexal.refresh > end - 30, s.stepStarts[1],
    { timeout: 10_000 });
  assert.equal((await player(page)).step, 1, 'no Space in the history any more');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.quexal.step === 19, null, { timeout: 2_000 });
  assert.deepEqual(problems, []);
  await close();
});

test('the link to this moment opens the same frame', { timeout: 120_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1&t=40',
    { permissions: ['clipboard-read', 'clipboard-write'] });
  await pauseWithPlayer(page);
  await page.keyboard.press('.');
  await page.waitForFunction(() => window.quexal.seeks >= 3);
  const here = await player(page);
  await page.click('#link');
  // Headless, the clipboard may be refused: then the link stands selected in a field.
  await page.waitForFunction(() => !document.getElementById('link-field').hidden
    || document.getElementById('link').textContent === 'copied', null, { timeout: 3_000 });
  const link = await page.evaluate(async () => {
    const field = document.getElementById('link-field');
    return field.hidden ? navigator.clipboard.readText() : field.value;
  });
  const url = new URL(link);
  assert.equal(url.searchParams.get('seed'), '1');
  assert.equal(refreshAtSeconds(Number(url.searchParams.get('t'))), here.refresh, link);
  const frame = await screen(page);
  await close();

  const other = await openPage(`${url.search}&grab=${here.refresh}`);
  await other.page.waitForFunction((r) => window.quexal.refresh > r, here.refresh);
  assertSameFrame(Buffer.from(await other.page.evaluate((r) => window.quexal.grab(r),
    here.refresh), 'base64'), frame, 'the link\'s frame');
  assert.deepEqual([...problems, ...other.problems], []);
  await other.close();
});

test('a seek anywhere: how long it takes on this machine', { timeout: 180_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1');
  const s = await pauseWithPlayer(page);
  const targets = [...s.stepStarts.filter((r) => r !== null).map((r) => r + 5), s.length - 1];
  const times = [];
  for (const refresh of targets) {
    const t = await seekTimed(page, { refresh });
    // The last refresh has no wait of its own to stand still in: the one before.
    assert.ok(t.refresh === refresh || (refresh === s.length - 1 && t.refresh === refresh - 1),
      `sought ${refresh}, on screen ${t.refresh}`);
    times.push({ refresh, ...t });
  }
  const slowest = times.reduce((a, b) => (b.pageMs > a.pageMs ? b : a));
  const mean = times.reduce((a, b) => a + b.pageMs, 0) / times.length;
  console.log(`seek on the page: ${times.length} targets (a refresh in every step, the last), `
    + `slowest ${slowest.pageMs.toFixed(0)} ms to refresh ${slowest.refresh} (the module's `
    + `part ${slowest.moduleMs.toFixed(0)} ms), mean ${mean.toFixed(0)} ms`);
  assert.deepEqual(problems, []);
  await close();
});

test('a browser without WebAssembly\'s vector instructions gets the program built without '
    + 'them, and seeks to the capture\'s frames', { timeout: 120_000 }, async () => {
  const asked = [];
  const { page, problems, close } = await openPage('?seed=1&t=step:16', {}, async (p) => {
    p.on('request', (r) => asked.push(new URL(r.url()).pathname.split('/').pop()));
    await p.addInitScript(() => { WebAssembly.validate = () => false; });
  });
  assert.ok(asked.includes('quexal-nosimd.wasm') && asked.includes('quexal-nosimd.js'),
    `asked for ${asked}`);
  assert.ok(!asked.includes('quexal.wasm') && !asked.includes('quexal.js'), `asked for ${asked}`);
  const s = await pauseWithPlayer(page);
  const target = s.stepStarts[15] + 40;
  await seekTimed(page, { refresh: target });
  assert.equal((await player(page)).refresh, target);
  assertSameFrame(await screen(page), captureRaw(`refresh:${target}`), `refresh ${target}`);
  assert.deepEqual(problems, []);
  await close();
});

test('on a phone: the player in the bar, each target a finger\'s size, hidden with the bar',
  { timeout: 60_000 }, async () => {
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    const { page, problems, close } = await openPage('?seed=1', { ...kPhone, viewport });
    const box = await page.locator('#canvas').boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.locator('#player').waitFor({ state: 'visible', timeout: 5_000 });
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    for (const id of ['play', 'timeline', 'link']) {
      const r = await page.locator(`#${id}`).boundingBox();
      assert.ok(r.width >= kMinTarget && r.height >= kMinTarget,
        `${id}: ${r.width} x ${r.height} CSS pixels`);
      assert.ok(r.x >= 0 && r.x + r.width <= viewport.width && r.y + r.height <= viewport.height,
        `${id} on screen`);
    }
    const play = await page.locator('#play').boundingBox();
    await page.touchscreen.tap(play.x + play.width / 2, play.y + play.height / 2);
    await page.waitForFunction(() => window.quexal.paused);
    // A tap on the timeline goes there, paused.
    const line = await page.locator('#timeline').boundingBox();
    await page.touchscreen.tap(line.x + line.width * 0.75, line.y + line.height / 2);
    await page.waitForFunction(() => window.quexal.seeks > 1 && window.quexal.paused
      && Math.abs(window.quexal.refresh - window.quexal.length * 0.75) < window.quexal.length / 20,
    null, { timeout: 5_000 });
    await page.waitForTimeout(300);
    await shoot(page, `player-phone-${viewport.width}x${viewport.height}`);
    // Played on, the bar hides with the player.
    const again = await page.locator('#play').boundingBox();
    await page.touchscreen.tap(again.x + again.width / 2, again.y + again.height / 2);
    await page.waitForFunction(() =>
      document.getElementById('controls').classList.contains('idle'), null, { timeout: 5_000 });
    assert.deepEqual(problems, []);
    await close();
  }
});
