// The capture tool's default video played in Debian's Chromium: a <video>
// element loads the .mp4, plays it to its end with no error, and shows the
// picture at its size.
//
//   QUEXAL_CAPTURE  a native quexal-capture
//   CHROMIUM        the browser (default: chromium on PATH)
//   QUEXAL_LOOK     a folder for a screenshot of the video playing (optional)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { useBrowser } from './browser.mjs';

const captureTool = process.env.QUEXAL_CAPTURE && path.resolve(process.env.QUEXAL_CAPTURE);
const look = process.env.QUEXAL_LOOK || '';
assert.ok(captureTool, 'QUEXAL_CAPTURE names a native quexal-capture');

let browser;
const scratch = useBrowser('quexal-video-', (b) => { browser = b; }, ['--autoplay-policy=no-user-gesture-required']);

test('Chromium plays the default video to its end', async () => {
  // The title and the start of the 3D scene: 6 s, crossing a scene's change.
  execFileSync(captureTool, ['--to', 'refresh:420', '--video', 'show.mp4'], { cwd: scratch, stdio: 'pipe' });
  fs.writeFileSync(path.join(scratch, 'index.html'),
    '<!doctype html><video id="v" src="show.mp4" muted playsinline></video>');
  const page = await browser.newPage({ viewport: { width: 1700, height: 1300 } });
  await page.goto('file://' + path.join(scratch, 'index.html'));
  const result = await page.evaluate(() => new Promise((resolve) => {
    const v = document.getElementById('v');
    const seen = { error: null, ended: false };
    v.addEventListener('error', () => { seen.error = v.error ? v.error.code + ' ' + v.error.message : 'error'; resolve(seen); });
    v.addEventListener('ended', () => {
      seen.ended = true;
      seen.width = v.videoWidth;
      seen.height = v.videoHeight;
      seen.duration = v.duration;
      seen.time = v.currentTime;
      const q = v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality() : null;
      seen.frames = q ? q.totalVideoFrames : -1;
      resolve(seen);
    });
    setTimeout(() => resolve(seen), 30000);
    v.play().catch((e) => { seen.error = String(e); resolve(seen); });
  }));
  if (look) await page.screenshot({ path: path.join(look, 'video-end.png') });
  await page.close();
  console.log(`video: ${JSON.stringify(result)}`);
  assert.equal(result.error, null);
  assert.ok(result.ended, 'the video reached its end');
  assert.equal(result.width, 1600);
  assert.equal(result.height, 1200);
  // 421 refreshes are 6.007 s: 361 frames at 60 a second.
  assert.ok(Math.abs(result.duration - 361 / 60) < 0.05, `duration ${result.duration}`);
  assert.ok(result.frames >= 300, `${result.frames} frames decoded`);
});
