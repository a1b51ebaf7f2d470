// What the page's picture costs in headless Chromium, whose WebGL here is
// SwiftShader's (on the processor), for each of the page's renderers
// (?renderer=webgl, ?renderer=canvas; RENDERERS picks). Run by
// scripts/bench-web-look.sh (QUEXAL_PAGE, ROUNDS, SPAN, RENDERERS, CHROMIUM).
// Prints:
// - the frame time at 1920 x 1080 (a 1440 x 1080 picture), paused on the
//   title: the page's drawing of one frame until the picture is complete
//   (on the GPU: through a one-pixel read back, which waits for it), sharp
//   and with the monitor's look, the median and the best of ROUNDS; and the
//   whole browser's processor time a picture, drawn anew at each animation
//   frame (the page's own frame time leaves out the browser's compositing);
// - on the GPU, the frame's texture sent alone, as RGBA and as indices
//   with the colours;
// - the page's own time for each picture while the show plays for SPAN
//   seconds from its start at 1920 x 1080, sharp and with the look;
// - the whole browser's share of one core (every process of it, from
//   /proc), playing the show for SPAN seconds from its start at 960 x 720 (the
//   window's default size), sharp and with the look, and paused.
import fs from 'node:fs';
import { launchChromium } from './browser.mjs';

const rounds = Number(process.env.ROUNDS || 40);
const seconds = Number(process.env.SPAN || 8);
const pageUrl = (query) => new URL(`index.html${query}`, process.env.QUEXAL_PAGE).href;

// The processes of the browser: pid and every descendant.
function processTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  const all = [];
  for (const queue = [pid]; queue.length;) {
    const p = queue.pop();
    all.push(p);
    queue.push(...(children.get(p) || []));
  }
  return all;
}

// Nanoseconds on a core of all threads of these processes so far.
function cpuNs(pids) {
  let sum = 0;
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const task of tasks) {
      try {
        sum += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      } catch (e) {
        // gone meanwhile
      }
    }
  }
  return sum;
}

async function open(browser, viewport, query, renderer) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.goto(pageUrl(`${query}&renderer=${renderer}`));
  await page.waitForFunction(() => window.quexal.firstFrameMs !== null);
  await page.addScriptTag({ content: kWholePicture });
  return { context, page };
}

// In the page: the whole picture drawn again, as if the frame had changed
// everywhere (the 2D canvas's look otherwise draws only the rows that did).
const kWholePicture = `window.wholePicture = () => {
  if (typeof lookOnCanvas !== 'undefined') lookOnCanvas = false;
  present();
};`;

// The median and best ms of drawing the frame on screen, ROUNDS times.
async function frameTimes(page) {
  return page.evaluate((rounds) => {
    const times = [];
    for (let i = 0; i < rounds; ++i) {
      const started = performance.now();
      wholePicture();
      if (gpu) gpu.finish();
      times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    return { median: times[times.length >> 1], best: times[0] };
  }, rounds);
}

const show = (r) => `${r.median.toFixed(2)} ms (best ${r.best.toFixed(2)})`;

// The page's own time for each picture it draws while the show plays for
// SPAN seconds from its start (only what changed since the last picture is
// drawn again): the median, the 95th percentile and the longest.
async function playingFrameTimes(browser, viewport, renderer, look) {
  const { context, page } = await open(browser, viewport, '?seed=1', renderer);
  if (look) await page.keyboard.press('c');
  await page.waitForTimeout(1000);
  const r = await page.evaluate((seconds) => new Promise((done) => {
    const times = [];
    const plain = window.present;
    window.present = () => {
      const started = performance.now();
      plain();
      if (gpu) gpu.finish();
      times.push(performance.now() - started);
    };
    setTimeout(() => {
      window.present = plain;
      times.sort((a, b) => a - b);
      done({ median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)],
        longest: times[times.length - 1], count: times.length });
    }, seconds * 1000);
  }), seconds);
  await context.close();
  return r;
}
const showPlaying = (r) => `median ${r.median.toFixed(2)} ms, 95 % under ${r.p95.toFixed(2)}, `
  + `longest ${r.longest.toFixed(2)} (${r.count} pictures)`;

// What a picture costs the whole browser (every process, from /proc): the
// page drawing the frame anew at each of ROUNDS animation frames, against
// the same frames drawing nothing; ms of processor time a picture. The
// browser's compositing, which the page's own frame time does not see,
// counted in.
async function pictureCost(page) {
  const all = processTree(process.pid).filter((p) => p !== process.pid);
  const frames = (draw) => page.evaluate(({ rounds, draw }) => new Promise((done) => {
    let n = 0;
    const next = () => {
      if (draw) wholePicture();
      if (++n <= rounds) requestAnimationFrame(next);
      else done();
    };
    requestAnimationFrame(next);
  }), { rounds, draw });
  const cost = async (draw) => {
    const ns = cpuNs(all);
    await frames(draw);
    return (cpuNs(all) - ns) / rounds / 1e6;
  };
  const idle = await cost(false);
  const drawing = await cost(true);
  return { drawing, idle };
}
const showCost = (c) => `${c.drawing.toFixed(2)} ms a picture of the browser's processor time `
  + `(${c.idle.toFixed(2)} drawing nothing)`;

async function measure(renderer) {
  const browser = await launchChromium();
  let { context, page } = await open(browser, { width: 1920, height: 1080 }, '?seed=1&t=15.7',
    renderer);
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.quexal.paused);
  const sharp = await frameTimes(page);
  const sharpCost = await pictureCost(page);
  await page.keyboard.press('c');
  await page.waitForFunction(() => window.quexal.lookDrawn > 0);
  const look = await frameTimes(page);
  const lookCost = await pictureCost(page);
  console.log(`${renderer}, frame time at 1920 x 1080: sharp ${show(sharp)}, with the `
    + `look ${show(look)}`);
  console.log(`  sharp: ${showCost(sharpCost)}`);
  console.log(`  with the look: ${showCost(lookCost)}`);
  if (renderer === 'webgl') {
    // What sending the frame costs alone: 320 x 200 RGBA (what the page
    // sends), against 320 x 200 indices and the 256 colours (which the GPU
    // would then have to look up in a pass of its own before it smooths).
    const upload = await page.evaluate((rounds) => {
      const gl = gpu.context;
      const t = gl.createTexture();
      gl.activeTexture(gl.TEXTURE7);
      gl.bindTexture(gl.TEXTURE_2D, t);
      const rgba = new Uint8Array(256000), indices = new Uint8Array(64000);
      const colours = new Uint8Array(1024);
      const time = (send) => {
        const times = [];
        for (let i = 0; i < rounds; ++i) {
          rgba[i] = indices[i] = i;
          const started = performance.now();
          send();
          gpu.finish();
          times.push(performance.now() - started);
        }
        times.sort((a, b) => a - b);
        return { median: times[times.length >> 1], best: times[0] };
      };
      const r = {
        rgba: time(() => gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 320, 200, 0, gl.RGBA,
          gl.UNSIGNED_BYTE, rgba)),
        indexed: time(() => {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, 320, 200, 0, gl.LUMINANCE,
            gl.UNSIGNED_BYTE, indices);
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, colours);
        }),
      };
      gl.deleteTexture(t);
      gl.activeTexture(gl.TEXTURE0);
      return r;
    }, rounds);
    console.log(`  sending the frame alone: as RGBA ${show(upload.rgba)}, as indices and `
      + `colours ${show(upload.indexed)}`);
  }
  await context.close();

  for (const on of [false, true]) {
    const r = await playingFrameTimes(browser, { width: 1920, height: 1080 }, renderer, on);
    console.log(`  frame time playing at 1920 x 1080${on ? ', the look' : ', sharp'}: `
      + `${showPlaying(r)}`);
  }

  for (const on of [false, true]) {
    ({ context, page } = await open(browser, { width: 960, height: 720 }, '?seed=1', renderer));
    if (on) await page.keyboard.press('c');
    await page.waitForTimeout(1000);
    const all = processTree(process.pid).filter((p) => p !== process.pid);
    const [ns0, t0, d0] = [cpuNs(all), process.hrtime.bigint(),
      await page.evaluate(() => window.quexal.drawn)];
    await page.waitForTimeout(seconds * 1000);
    const [ns1, t1, d1] = [cpuNs(all), process.hrtime.bigint(),
      await page.evaluate(() => window.quexal.drawn)];
    const wall = Number(t1 - t0);
    console.log(`  playing at 960 x 720${on ? ', the look' : ''}: ${(100 * (ns1 - ns0) / wall)
      .toFixed(2)} % of a core, ${((d1 - d0) * 1e9 / wall).toFixed(1)} pictures drawn a second`);
    if (on) {
      await page.keyboard.press('p');
      await page.waitForTimeout(1000);
      const [p0, w0] = [cpuNs(all), process.hrtime.bigint()];
      await page.waitForTimeout(seconds * 1000);
      console.log(`  paused: ${(100 * (cpuNs(all) - p0) / Number(process.hrtime.bigint() - w0))
        .toFixed(2)} % of a core`);
    }
    await context.close();
  }
  await browser.close();
}

for (const renderer of (process.env.RENDERERS || 'webgl,canvas').split(',')) await measure(renderer);
