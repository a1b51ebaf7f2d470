// The monitor's look on the page at 1920 x 1080: the time for one picture
// (the program's CrtPicture at the picture's size, then putImageData), as
// the page draws it each time the show's frame changes. Run by
// scripts/bench-web-look.sh (QUEXAL_PAGE, ROUNDS, CHROMIUM).
import { launchChromium } from './browser.mjs';

const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
const page = await context.newPage();
await page.goto(new URL('index.html?seed=1&t=15.7', process.env.QUEXAL_PAGE).href);
await page.waitForFunction(() => window.quexal.firstFrameMs !== null);
await page.keyboard.press('c');
await page.keyboard.press('p');
await page.waitForFunction(() => window.quexal.paused && window.quexal.lookDrawn > 0);
const r = await page.evaluate((rounds) => {
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d');
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const started = performance.now();
    const pointer = Module._quexal_look(canvas.width, canvas.height);
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer,
      canvas.width * canvas.height * 4);
    context.putImageData(new ImageData(bytes, canvas.width, canvas.height), 0, 0);
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return { width: canvas.width, height: canvas.height, median: times[times.length >> 1],
    best: times[0] };
}, Number(process.env.ROUNDS || 40));
console.log(`the look at ${r.width} x ${r.height} (a 1920 x 1080 window): ${r.median.toFixed(1)} `
  + `ms a picture (median), best ${r.best.toFixed(1)} ms; target under 4 ms`);
await browser.close();
