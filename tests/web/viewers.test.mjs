// The web page as people meet it, in Debian's Chromium: phones with touch,
// a slow link, a program that cannot load, the picture's pixels at a few
// window sizes, settings in the address, and the built folder a static host
// serves.
//
//   QUEXAL_PAGE      the page's address, served (http://127.0.0.1:PORT/)
//   QUEXAL_PAGE_DIR  the built page's folder (build-web/page)
//   QUEXAL_CAPTURE   a native quexal-capture
//   CHROMIUM         the browser (default: chromium on PATH)
//   QUEXAL_LOOK      a folder for screenshots (optional)
//
// It prints the figures it measures: start on a slow link, pixel sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { useBrowser } from './browser.mjs';

const pageUrl = process.env.QUEXAL_PAGE;
const pageDir = process.env.QUEXAL_PAGE_DIR;
const captureTool = process.env.QUEXAL_CAPTURE && path.resolve(process.env.QUEXAL_CAPTURE);
const look = process.env.QUEXAL_LOOK || '';
assert.ok(pageUrl, 'QUEXAL_PAGE names the served page');
assert.ok(pageDir, 'QUEXAL_PAGE_DIR names the built page');
assert.ok(captureTool, 'QUEXAL_CAPTURE names a native quexal-capture');

const kFarewellStep = 19;
const kMinTarget = 44;         // CSS pixels a finger needs
const kMaxNameMs = 300;        // the name and the progress bar after navigation
const kSlowBytesPerS = 50_000; // 400 kbit/s
const kPreviewRefresh = 1100;  // the frame make_pictures.sh takes for the preview

let browser;
const scratch = useBrowser('quexal-web-', (b) => { browser = b; });

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

// A page in a new context; options go to browser.newContext, before(page)
// runs before the navigation.
async function openPage(query, options = {}, beforeGo = async () => {}) {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 }, ...options });
  const page = await context.newPage();
  const problems = [];
  const warnings = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
    if (m.type() === 'warning') warnings.push(m.text());
  });
  await beforeGo(page, context);
  await page.goto(new URL(`index.html${query}`, pageUrl).href);
  return { page, problems, warnings, close: () => context.close() };
}

async function shoot(page, name) {
  if (look) await page.screenshot({ path: path.join(look, `${name}.png`) });
}

const firstFrame = (page) => page.waitForFunction(() => window.quexal.firstFrameMs !== null);
const barShown = (page) => page.evaluate(() =>
  !document.getElementById('controls').classList.contains('idle'));

test('phones with touch: a tap on the picture shows the bar and nothing else; next scene, '
    + 'end; the bar hides again; every target a finger wide', { timeout: 120_000 }, async (t) => {
  const cases = [
    { name: 'portrait', viewport: { width: 390, height: 844 }, hint: true },
    { name: 'landscape', viewport: { width: 844, height: 390 }, hint: false },
    // As iPhone Safari: no Fullscreen API on the page's elements.
    { name: 'portrait-no-fullscreen', viewport: { width: 390, height: 844 }, hint: true,
      noFullscreen: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page, problems, close } = await openPage('', { ...kPhone, viewport: c.viewport },
        async (p) => {
          if (c.noFullscreen) {
            await p.addInitScript(() => {
              delete Element.prototype.requestFullscreen;
              delete Element.prototype.webkitRequestFullscreen;
            });
          }
        });
      await firstFrame(page);
      await page.waitForFunction(() => window.quexal.copies > 20);
      assert.equal(await barShown(page), false, 'the bar waits for a tap');
      const box = await page.locator('#canvas').boundingBox();
      assert.ok(Math.abs(box.width - Math.min(c.viewport.width, c.viewport.height * 4 / 3)) < 1,
        `the picture ${box.width} CSS pixels wide`);
      assert.equal(await page.locator('#hint').isVisible(), c.hint, 'the hint to turn');

      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForTimeout(300);
      assert.equal(await barShown(page), true, 'a tap shows the bar');
      assert.equal((await page.evaluate(() => window.quexal.step)), 1, 'a tap does not skip');
      assert.equal(await page.locator('#fullscreen').isVisible(), !c.noFullscreen);
      // The player's row comes once the show's outline is worked out.
      await page.locator('#player').waitFor({ state: 'visible', timeout: 5_000 });
      for (const id of ['next', 'end', 'fullscreen', 'play', 'timeline', 'link']) {
        const b = page.locator(`#${id}`);
        if (!(await b.isVisible())) continue;
        const r = await b.boundingBox();
        assert.ok(r.width >= kMinTarget && r.height >= kMinTarget,
          `${id}: ${r.width} x ${r.height} CSS pixels`);
        assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= c.viewport.width
          && r.y + r.height <= c.viewport.height, `${id} on screen`);
      }
      await shoot(page, `phone-${c.name}-bar`);
      if (!c.noFullscreen) {
        const full = await page.locator('#fullscreen').boundingBox();
        await page.touchscreen.tap(full.x + full.width / 2, full.y + full.height / 2);
        await page.waitForFunction(() => document.fullscreenElement !== null, null,
          { timeout: 2_000 });
        await page.evaluate(() => document.exitFullscreen());
        await page.waitForFunction(() => document.fullscreenElement === null);
      }
      await page.waitForFunction(() =>
        document.getElementById('controls').classList.contains('idle'), null, { timeout: 4_000 });

      // Hidden, the bar's place is the picture's: a tap there only shows it.
      const next = await page.locator('#next').boundingBox();
      await page.touchscreen.tap(next.x + next.width / 2, next.y + next.height / 2);
      await page.waitForTimeout(300);
      assert.equal(await barShown(page), true);
      assert.equal((await page.evaluate(() => window.quexal.step)), 1, 'a tap does not skip');
      await page.touchscreen.tap(next.x + next.width / 2, next.y + next.height / 2);
      await page.waitForFunction(() => window.quexal.step === 2, null, { timeout: 2_000 });
      const end = await page.locator('#end').boundingBox();
      await page.touchscreen.tap(end.x + end.width / 2, end.y + end.height / 2);
      await page.waitForFunction((s) => window.quexal.step === s, kFarewellStep,
        { timeout: 2_000 });
      await page.waitForFunction(() => !window.quexal.playing, null, { timeout: 3_000 });
      await page.locator('#again').waitFor({ state: 'visible' });
      assert.equal(await barShown(page), false, 'after the farewell, no bar');
      assert.match(await page.locator('#over').innerText(), /TRUXOLEM/);
      assert.equal(await page.locator('#hint').isVisible(), false, 'after the farewell, no hint');
      await page.waitForTimeout(400);  // the bar's fading
      await shoot(page, `phone-${c.name}-over`);
      const again = await page.locator('#again').boundingBox();
      assert.ok(again.width >= kMinTarget && again.height >= kMinTarget);
      await page.touchscreen.tap(again.x + again.width / 2, again.y + again.height / 2);
      await page.waitForFunction(() => window.quexal.shows === 2 && window.quexal.playing);
      assert.deepEqual(problems, []);
      await close();
    });
  }
});

test('the mouse: a move shows the bar, which stays while the pointer rests on it; its '
    + 'buttons do what Space and Escape do', { timeout: 60_000 }, async () => {
  const { page, problems, close } = await openPage('', { viewport: { width: 1280, height: 720 } });
  await firstFrame(page);
  await page.mouse.move(640, 300);
  await page.mouse.move(650, 310);
  assert.equal(await barShown(page), true);
  await page.locator('#next').hover();
  await page.waitForTimeout(3_500);
  assert.equal(await barShown(page), true, 'the bar stays under the pointer');
  await shoot(page, 'desktop-bar');
  await page.locator('#next').click();
  await page.waitForFunction(() => window.quexal.step === 2, null, { timeout: 2_000 });
  // The clicked button keeps no focus: Space goes to the show once.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quexal.step === 3, null, { timeout: 2_000 });
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.quexal.step), 3);
  await page.locator('#end').click();
  await page.waitForFunction(() => !window.quexal.playing, null, { timeout: 3_000 });
  await page.locator('#again').waitFor({ state: 'visible' });
  await page.waitForTimeout(400);  // the bar's fading
  await shoot(page, 'desktop-over');
  assert.deepEqual(problems, []);
  await close();
});

test('a 400 kbit/s link: the name and the progress bar at once, the bar moving until the '
    + 'first frame', { timeout: 60_000 }, async () => {
  const { page, problems, close } = await openPage('?seed=1',
    { viewport: { width: 1280, height: 720 } }, async (p, context) => {
      const cdp = await context.newCDPSession(p);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
        downloadThroughput: kSlowBytesPerS, uploadThroughput: kSlowBytesPerS });
    });
  const seen = [];
  let shot = false;
  for (;;) {
    const s = await page.evaluate(() => ({
      now: performance.now(),
      paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
      name: document.querySelector('#loading h1')?.checkVisibility() ?? false,
      bar: document.getElementById('progress')?.checkVisibility() ?? false,
      value: Number(document.getElementById('progress')?.getAttribute('aria-valuenow') ?? 0),
      first: window.quexal?.firstFrameMs ?? null,
    }));
    seen.push(s);
    if (!shot && s.value > 30) {
      await shoot(page, 'loading-slow');
      shot = true;
    }
    if (s.first !== null) break;
    await page.waitForTimeout(50);
  }
  const first = seen[seen.length - 1];
  const paint = seen.find((s) => s.paint !== null).paint;
  const loading = seen.filter((s) => s.name && s.bar && s.now < first.first);
  const moving = new Set(loading.map((s) => s.value).filter((v) => v > 0 && v < 100));
  console.log(`400 kbit/s: the name and the progress bar on screen ${paint.toFixed(0)} ms after `
    + `the navigation, the first frame ${first.first.toFixed(0)} ms; the bar at `
    + `${moving.size} values in between`);
  assert.ok(paint <= kMaxNameMs, `first paint ${paint} ms`);
  assert.ok(seen[0].name && seen[0].bar, 'the name and the bar in the first paint');
  assert.ok(moving.size >= 3, `the bar moved through ${[...moving]}`);
  assert.deepEqual(problems, []);
  await close();
});

test('a program that cannot load or start says so on the page within 2 s',
  { timeout: 60_000 }, async (t) => {
  const cases = [
    { name: 'wasm-missing', text: /missing.*404/s,
      before: (p) => p.route('**/quexal.wasm', (r) => r.fulfill({ status: 404, body: '' })) },
    { name: 'script-missing', text: /missing.*quexal\.js/s,
      before: (p) => p.route('**/quexal.js', (r) => r.fulfill({ status: 404, body: '' })) },
    { name: 'no-webassembly', text: /no WebAssembly/,
      before: (p) => p.addInitScript(() => { delete window.WebAssembly; }) },
    { name: 'out-of-memory', text: /not enough memory/,
      before: (p) => p.addInitScript(() => {
        WebAssembly.instantiate = () => Promise.reject(new RangeError(
          'WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance'));
      }) },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page, close } = await openPage('', { viewport: { width: 1280, height: 720 } },
        c.before);
      const message = page.locator('#problem');
      await message.waitFor({ state: 'visible', timeout: 2_000 });
      assert.match(await message.innerText(), c.text);
      assert.equal(await page.locator('#loading h1').isVisible(), true, 'the name stays');
      await shoot(page, `problem-${c.name}`);
      await close();
    });
  }
});

// Where a row of screen pixels crosses from one picture pixel of a
// checkerboard to the next: half way between dark and light, to a fraction
// of a pixel from the blended values.
function crossings(values) {
  const found = [];
  for (let i = 0; i + 1 < values.length; ++i) {
    const a = values[i], b = values[i + 1];
    if ((a - 127.5) * (b - 127.5) < 0) found.push(i + 0.5 + (127.5 - a) / (b - a));
  }
  return found;
}

// The crossings against where edges of picture pixels 1..count-1 of size
// `size` from `start` lie.
function edgeErrors(values, start, size, count) {
  const found = crossings(values).filter((x) => x > start + size / 2
    && x < start + size * (count - 0.5));
  const errors = found.map((x) => {
    const k = Math.round((x - start) / size);
    return x - (start + k * size);
  });
  const widths = found.slice(1).map((x, i) => x - found[i]);
  return { found: found.length, worst: Math.max(...errors.map(Math.abs)),
    narrowest: Math.min(...widths), widest: Math.max(...widths) };
}

test('pixels of one size: every picture pixel as wide and as tall as the next, give or take '
    + 'a blended screen pixel at its edges', { timeout: 90_000 }, async (t) => {
  // Drawn by WebGL (SwiftShader's here) and by the 2D canvas.
  const cases = ['webgl', 'canvas'].flatMap((renderer) => [
    { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 },
    { viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 },
    { viewport: { width: 390, height: 844 }, ...kPhone },
  ].map((c) => ({ ...c, renderer })));
  // A checkerboard: every picture pixel differs from its four neighbours.
  const pattern = Buffer.alloc(320 * 200 * 4);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const v = (x + y) % 2 ? 0 : 255;
      pattern.fill(v, (y * 320 + x) * 4, (y * 320 + x) * 4 + 3);
      pattern[(y * 320 + x) * 4 + 3] = 255;
    }
  }
  for (const { renderer, ...c } of cases) {
    const name = `${c.viewport.width}x${c.viewport.height}, ${renderer}`;
    await t.test(name, async () => {
      const { page, problems, close } = await openPage(`?seed=1&renderer=${renderer}`, c);
      await firstFrame(page);
      assert.equal(await page.evaluate(() => window.quexal.renderer), renderer);
      await page.evaluate((b) => window.quexal.drawTestPicture(b), pattern.toString('base64'));
      await page.waitForTimeout(200);
      const area = await page.evaluate(() => window.quexal.area);
      const shot = await page.screenshot({ type: 'png' });
      // The screenshot read back in the page: a row through picture row 74
      // and a column through picture column 118, away from the bar.
      const sx = area.width / 320, sy = area.height / 200;
      const atY = Math.floor(area.y + 74.5 * sy), atX = Math.floor(area.x + 118.5 * sx);
      const { row, column } = await page.evaluate(async ({ png, atX, atY }) => {
        const blob = await (await fetch(`data:image/png;base64,${png}`)).blob();
        const bitmap = await createImageBitmap(blob);
        const c = new OffscreenCanvas(bitmap.width, bitmap.height);
        const g = c.getContext('2d');
        g.drawImage(bitmap, 0, 0);
        const r = g.getImageData(0, atY, bitmap.width, 1).data;
        const k = g.getImageData(atX, 0, 1, bitmap.height).data;
        return { row: Array.from({ length: r.length / 4 }, (_, i) => r[i * 4 + 1]),
          column: Array.from({ length: k.length / 4 }, (_, i) => k[i * 4 + 1]) };
      }, { png: shot.toString('base64'), atX, atY });
      const across = edgeErrors(row, area.x, sx, 320);
      const down = edgeErrors(column, area.y, sy, 200);
      console.log(`${name} (device scale ${c.deviceScaleFactor}): picture ${area.width} x `
        + `${area.height}, crisp x${await page.evaluate(() => window.quexal.multiple)}; pixel `
        + `edges off by at most ${across.worst.toFixed(2)} across, ${down.worst.toFixed(2)} down; `
        + `widths ${across.narrowest.toFixed(2)}..${across.widest.toFixed(2)} (${sx.toFixed(3)}), `
        + `heights ${down.narrowest.toFixed(2)}..${down.widest.toFixed(2)} (${sy.toFixed(3)})`);
      assert.equal(across.found, 319, 'every edge across');
      assert.equal(down.found, 199, 'every edge down');
      for (const e of [across, down]) {
        assert.ok(e.worst < 0.35, `an edge ${e.worst} screen pixels from its place`);
      }
      assert.deepEqual(problems, []);
      await close();
    });
  }
});

test('settings in the address: 100 grabs or 2,000 commas, a seed of garbage: it plays on, '
    + 'one warning a setting at most', { timeout: 60_000 }, async (t) => {
  const hundred = Array.from({ length: 100 }, (_, i) => (i + 1) * 10).join(',');
  const cases = [
    { name: '100 grabs', query: `?seed=1&grab=${hundred}`, warnings: 1, kept: 80, left: 90 },
    { name: '2000 commas', query: `?grab=${','.repeat(2000)}`, warnings: 1 },
    { name: 'a long bad seed', query: `?seed=${'9'.repeat(5000)}`, warnings: 1 },
    { name: 'good settings', query: '?seed=7&grab=100,20', warnings: 0, kept: 100 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page, problems, warnings, close } = await openPage(c.query);
      await page.waitForFunction(() => window.quexal.refresh > 120, null, { timeout: 10_000 });
      const a = await page.evaluate(() => window.quexal.copies);
      await page.waitForTimeout(500);
      assert.ok(await page.evaluate(() => window.quexal.copies) > a + 20, 'the show plays on');
      assert.equal(warnings.length, c.warnings, warnings.join('\n'));
      assert.ok(warnings.every((w) => w.length < 300), 'a warning of one line');
      if (c.kept) assert.notEqual(await page.evaluate((r) => window.quexal.grab(r), c.kept), null);
      if (c.left) assert.equal(await page.evaluate((r) => window.quexal.grab(r), c.left), null);
      assert.deepEqual(problems, []);
      await close();
    });
  }
});

// Width and height of a PNG, from its header.
function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.toString('latin1', 1, 4), 'PNG', `${file} is a PNG`);
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

function get(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (r) => {
      const chunks = [];
      r.on('data', (d) => chunks.push(d));
      r.on('end', () => resolve({ status: r.statusCode, headers: r.headers,
        body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

test('the built folder: tags, a preview that is a frame of the show, icons, manifest, every '
    + 'file precompressed and served so', { timeout: 60_000 }, async () => {
  const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  const meta = (attr, name) => {
    const m = html.match(new RegExp(`<meta ${attr}="${name}" content="([^"]*)"`));
    assert.ok(m, `${attr}=${name} in index.html`);
    return m[1];
  };
  for (const name of ['og:title', 'og:description', 'og:image', 'og:type'])
    assert.ok(meta('property', name).length > 0);
  for (const name of ['description', 'twitter:card', 'twitter:title', 'twitter:image'])
    assert.ok(meta('name', name).length > 0);
  assert.match(meta('property', 'og:image'), /preview\.png$/);
  assert.deepEqual(pngSize(path.join(pageDir, 'preview.png')), { width: 1200, height: 630 });
  assert.match(html, /<link rel="icon"[^>]*href="favicon.png"/);
  assert.match(html, /<link rel="manifest" href="manifest.webmanifest"/);
  assert.doesNotMatch(html, /@[A-Z_]+@/, 'every build-time value filled in');

  const manifest = JSON.parse(fs.readFileSync(path.join(pageDir, 'manifest.webmanifest')));
  assert.equal(manifest.short_name, 'QUEXAL');
  assert.equal(manifest.theme_color, '#000000');
  assert.equal(manifest.orientation, 'landscape');
  for (const icon of manifest.icons) {
    const [w, h] = icon.sizes.split('x').map(Number);
    assert.deepEqual(pngSize(path.join(pageDir, icon.src)), { width: w, height: h });
  }

  for (const name of fs.readdirSync(pageDir).filter((n) => !/\.(gz|br)$/.test(n))) {
    const file = fs.readFileSync(path.join(pageDir, name));
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(pageDir, `${name}.gz`))).equals(file),
      `${name}.gz`);
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(pageDir, `${name}.br`)))
      .equals(file), `${name}.br`);
  }
  const wasm = fs.readFileSync(path.join(pageDir, 'quexal.wasm'));
  for (const [accept, coding] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['identity', undefined]]) {
    const r = await get(new URL('quexal.wasm', pageUrl), { 'Accept-Encoding': accept });
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-type'], 'application/wasm');
    assert.equal(r.headers['content-encoding'], coding, accept);
    assert.equal(r.headers.vary, 'Accept-Encoding');
    const body = coding === 'br' ? zlib.brotliDecompressSync(r.body)
      : coding === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
    assert.ok(body.equals(wasm), `the wasm as sent with ${accept}`);
  }

  // The preview's picture, sampled at the middle of each frame pixel whose
  // neighbours share its colour, against the capture's frame.
  const raw = path.join(scratch, 'preview.raw');
  execFileSync(captureTool, ['--seed', '1', '--raw', raw, '--from',
    `refresh:${kPreviewRefresh}`, '--to', `refresh:${kPreviewRefresh}`], { cwd: scratch });
  const frame = fs.readFileSync(raw);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(new URL('index.html', pageUrl).href);
  const preview = Buffer.from(await page.evaluate(async () => {
    const bitmap = await createImageBitmap(await (await fetch('preview.png')).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return Array.from(g.getImageData(0, 0, bitmap.width, bitmap.height).data);
  }));
  await context.close();
  const widen = (c) => Math.floor(((c & 63) * 255 + 31) / 63);
  let compared = 0, same = 0;
  for (let y = 1; y < 199; ++y) {
    for (let x = 1; x < 319; ++x) {
      const i = frame[y * 320 + x];
      if (frame[y * 320 + x - 1] !== i || frame[y * 320 + x + 1] !== i
        || frame[(y - 1) * 320 + x] !== i || frame[(y + 1) * 320 + x] !== i) continue;
      const px = Math.floor(180 + (x + 0.5) * 840 / 320), py = Math.floor((y + 0.5) * 630 / 200);
      const at = (py * 1200 + px) * 4;
      ++compared;
      if ([0, 1, 2].every((k) => Math.abs(preview[at + k] - widen(frame[64000 + i * 3 + k])) <= 8))
        ++same;
    }
  }
  assert.ok(compared > 10_000 && same / compared > 0.99,
    `the preview is the show's refresh ${kPreviewRefresh}: ${same} of ${compared} pixels`);
});
