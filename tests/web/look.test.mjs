// The VGA monitor's look on the page, in Debian's Chromium: with the look on,
// a screenshot of the picture is the look's reference (CrtPicture, computed
// by the page's own program at the picture's size) of the capture's frame,
// and sharp the window's picture of it (PictureScaler), drawn by WebGL
// (taken here where it is SwiftShader's, with ?renderer=webgl) and by the 2D
// canvas the page falls back on; C and the bar's control
// toggle it, the choice outlives a reload, and C never reaches the demo; and
// the show keeps its pace with the look on, with either renderer. Run by
// scripts/test-web.sh (QUEXAL_PAGE, QUEXAL_CAPTURE, CHROMIUM, QUEXAL_LOOK as
// for page.test.mjs). It prints how far the screenshots are from the
// reference, and the pace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, useBrowser } from './browser.mjs';

const pageUrl = process.env.QUEXAL_PAGE;
const captureTool = process.env.QUEXAL_CAPTURE && path.resolve(process.env.QUEXAL_CAPTURE);
const look = process.env.QUEXAL_LOOK || '';
assert.ok(pageUrl, 'QUEXAL_PAGE names the served page');
assert.ok(captureTool, 'QUEXAL_CAPTURE names a native quexal-capture');

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const kMinTarget = 44;  // CSS pixels a finger needs
const kFrameBytes = 64768;
// The screenshot against the reference, channel by channel over the whole
// picture: off by at most kMostOff levels of 255, and on average by less
// than kMeanOff. The 2D canvas draws the reference one to one (what is left
// is the browser's colour handling); WebGL's linear filter weighs the
// picture's and the glow's neighbours in steps of its own (SwiftShader: off
// by at most 2, 0.011 on average).
const kMostOff = 2;
const kMeanOff = 0.25;
// Both renderers: WebGL (even SwiftShader's) and the 2D canvas.
const kRenderers = ['webgl', 'canvas'];

let browser;
const scratch = useBrowser('quexal-look-', (b) => { browser = b; });

async function openPage(context, query) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(new URL(`index.html${query}`, pageUrl).href);
  await page.waitForFunction(() => window.quexal.firstFrameMs !== null);
  return { page, problems };
}

// The capture tool runs in the scratch folder, where no gfx folder replaces
// the built-in pictures, which the page has alone.
function captureRaw(refresh) {
  const file = path.join(scratch, 'frame.raw');
  execFileSync(captureTool, ['--seed', '1', '--raw', file, '--from', `refresh:${refresh}`,
    '--to', `refresh:${refresh}`], { cwd: scratch, stdio: 'pipe' });
  return fs.readFileSync(file);
}

async function assertCaptureFrame(page, what) {
  const refresh = await page.evaluate(() => window.quexal.refresh);
  const actual = Buffer.from(await page.evaluate(() => window.quexal.screen()), 'base64');
  const expected = captureRaw(refresh);
  assert.equal(actual.length, kFrameBytes, `${what}: a whole frame`);
  assert.ok(actual.equals(expected), `${what}: the page's frame at ${refresh} is the capture's`);
}

// How far a screenshot's picture (area in device pixels) is from its
// reference, with the look or sharp, channel by channel: the largest and
// the mean difference.
async function offReference(page, shot, area, look) {
  const { pixels, most, sum } = await page.evaluate(async ({ png, area, look }) => {
    const picture = look ? window.quexal.lookPicture() : window.quexal.sharpPicture();
    const reference = Uint8Array.from(atob(picture), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(
      await (await fetch(`data:image/png;base64,${png}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const shown = g.getImageData(area.x, area.y, area.width, area.height).data;
    let most = 0, sum = 0;
    for (let i = 0; i < reference.length; i += 4) {
      for (let k = 0; k < 3; ++k) {
        const off = Math.abs(shown[i + k] - reference[i + k]);
        if (off > most) most = off;
        sum += off;
      }
    }
    return { pixels: reference.length / 4, most, sum };
  }, { png: shot.toString('base64'), area, look });
  return { pixels, most, mean: sum / (pixels * 3) };
}

async function pause(page) {
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.quexal.paused);
  await page.waitForTimeout(300);
  await page.waitForFunction(() => !window.quexal.pending);  // the last frame drawn
}

const lookShown = (page) => page.evaluate(() => ({
  look: window.quexal.look,
  pressed: document.getElementById('look').getAttribute('aria-pressed'),
  stored: localStorage.getItem('quexal.look'),
  drawn: window.quexal.lookDrawn,
}));

test('the picture on screen is its reference of the capture\'s frame, with the look and sharp',
  { timeout: 240_000 }, async (t) => {
  const sizes = [
    { name: '1920x1080', viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 },
    { name: 'phone', viewport: { width: 390, height: 844 }, ...kPhone },
    { name: 'phone-landscape', viewport: { width: 844, height: 390 }, ...kPhone },
    // Played on with the look: each picture after the first draws only the
    // rows that changed, and all of them after the resize.
    { name: 'played, resized', viewport: { width: 800, height: 600 }, deviceScaleFactor: 1,
      playedMs: 1500, resizedTo: { width: 960, height: 720 } },
  ];
  const cases = [true, false].flatMap((on) => kRenderers.flatMap((renderer) => sizes.map(
    (s) => ({ ...s, renderer, on, name: `${s.name}, ${renderer}${on ? '' : ', sharp'}` }))));
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { name, renderer, on, playedMs, resizedTo, ...options } = c;
      const context = await browser.newContext(options);
      const { page, problems } = await openPage(context, `?seed=1&t=15.7&renderer=${renderer}`);
      assert.equal(await page.evaluate(() => window.quexal.renderer), renderer);
      if (on) {
        await page.keyboard.press('c');
        await page.waitForFunction(() => window.quexal.look && window.quexal.lookDrawn > 0);
      }
      if (playedMs) {
        await page.waitForTimeout(playedMs);
        await page.setViewportSize(resizedTo);
        await page.waitForTimeout(playedMs);
      }
      await pause(page);
      assert.equal(await page.evaluate(() => window.quexal.look), on);
      await assertCaptureFrame(page, name);
      // Paused, the bar stays over the picture: the picture alone is compared.
      await page.evaluate(() => {
        document.getElementById('controls').style.visibility = 'hidden';
      });
      await page.waitForTimeout(100);
      const area = await page.evaluate(() => window.quexal.area);
      const shot = await page.screenshot({ type: 'png' });
      if (look) {
        fs.writeFileSync(path.join(look, `look-${name.replaceAll(', ', '-')}.png`), shot);
      }
      const { pixels, most, mean } = await offReference(page, shot, area, on);
      assert.equal(pixels, area.width * area.height, 'the reference at the picture\'s size');
      console.log(`${name}: picture ${area.width} x ${area.height}, the screenshot off the `
        + `${on ? 'look\'s ' : 'sharp '}reference by at most ${most}, on average ${mean.toFixed(3)} levels a channel`);
      assert.ok(most <= kMostOff, `${name}: a channel off by ${most}`);
      assert.ok(mean < kMeanOff, `${name}: channels off by ${mean} on average`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

test('C and the bar\'s control toggle the look, remembered for the next visit; C never reaches '
    + 'the demo', { timeout: 120_000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  // The bonus track ends its drawing on any key that reaches the show.
  let { page, problems } = await openPage(context, '?seed=1&t=step:18');
  assert.deepEqual(await lookShown(page), { look: false, pressed: 'false', stored: null,
    drawn: 0 }, 'off on a first visit');
  const start = await page.evaluate(() => window.quexal.refresh);
  for (let i = 0; i < 3; ++i) await page.keyboard.press('c');
  const on = await lookShown(page);
  assert.equal(on.look, true);
  assert.equal(on.pressed, 'true');
  assert.equal(on.stored, 'on');
  await page.waitForFunction((s) => window.quexal.refresh > s + 200, start);
  await pause(page);
  await assertCaptureFrame(page, 'after C three times in the bonus track');
  assert.deepEqual(problems, []);

  ({ page, problems } = await openPage(context, '?seed=1'));
  await page.waitForFunction(() => window.quexal.lookDrawn > 0);
  assert.equal((await lookShown(page)).pressed, 'true', 'on after a reload');
  await page.mouse.move(400, 300);
  const button = page.locator('#look');
  await button.waitFor({ state: 'visible' });
  const box = await button.boundingBox();
  assert.ok(box.width >= kMinTarget && box.height >= kMinTarget, `the control ${box.width} x `
    + `${box.height}`);
  await button.click();
  const off = await lookShown(page);
  assert.equal(off.look, false);
  assert.equal(off.stored, 'off');
  assert.deepEqual(problems, []);

  ({ page, problems } = await openPage(context, '?seed=1'));
  await page.waitForTimeout(300);
  assert.deepEqual(await lookShown(page), { look: false, pressed: 'false', stored: 'off',
    drawn: 0 }, 'off after a reload');
  assert.deepEqual(problems, []);
  await context.close();
});

// On the 2D canvas a picture with the look takes tens of milliseconds of the
// thread the show runs on, and on SwiftShader's WebGL as long of the
// processor; either way the page draws fewer of them rather than let the
// show fall behind.
for (const renderer of kRenderers) {
  test(`with the look on at 1920 x 1080 the show keeps its pace (${renderer})`,
    { timeout: 60_000 }, async () => {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const { page, problems } = await openPage(context, `?seed=1&t=step:4&renderer=${renderer}`);
    await page.keyboard.press('c');
    await page.waitForFunction(() => window.quexal.lookDrawn > 0);
    // The look's first picture at a size sets it up: the show is a little
    // behind after it, and catches up.
    await page.waitForTimeout(1_000);
    const now = () => page.evaluate(() => ({ at: performance.now(),
      refresh: window.quexal.refresh, copies: window.quexal.copies,
      drawn: window.quexal.lookDrawn, ms: window.quexal.lookMs }));
    const a = await now();
    await page.waitForTimeout(5_000);
    const b = await now();
    const seconds = (b.at - a.at) / 1000;
    const rate = (key) => (b[key] - a[key]) / seconds;
    console.log(`with the look (${renderer}): ${rate('refresh').toFixed(2)} refreshes, `
      + `${rate('copies').toFixed(2)} frames copied, ${rate('drawn').toFixed(1)} pictures with `
      + `the look a second (the last took ${b.ms.toFixed(1)} ms of the page's thread)`);
    assert.ok(Math.abs(rate('refresh') - 70.086) < 1.5, `refresh rate ${rate('refresh')}`);
    assert.ok(Math.abs(rate('copies') - 70.086) < 1.5, `frame rate ${rate('copies')}`);
    assert.ok(rate('drawn') > 0, 'pictures with the look drawn');
    assert.deepEqual(problems, []);
    await context.close();
  });
}
