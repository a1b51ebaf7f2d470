// The page around the show: downloads the program with a progress bar (or
// says plainly why it cannot), draws the show's frames into the canvas on
// the browser's animation frames, passes keys on as the PC's BIOS gives
// them, and offers a control bar for touch and mouse, full screen and a
// replay, and the player: play/pause, a timeline with the steps as chapters,
// the player's keys and a link to the moment on screen; and the VGA monitor's
// look (C or the bar's control, remembered for the next visit). The address takes
// ?seed=N (a reproducible show), &t=T (where it opens: seconds, m:ss.s or
// step:N, read by the program), &renderer=webgl or canvas (what draws the
// picture: gpu.js, or a 2D canvas) and, for tests, &grab=R1,R2,... (up to
// kMostGrabs refreshes kept; see window.quexal.grab).
'use strict';

const kMostGrabs = 8;      // each kept refresh takes 320 KB of the module's memory
const kBarShownMs = 3000;  // the control bar after the last tap or mouse move
const kWidth = 320;
const kHeight = 200;
const kRefreshHz = 70.086;

const params = new URLSearchParams(location.search);
const screenArea = document.getElementById('screen');
const canvas = document.getElementById('canvas');
// The GPU draws the picture where the browser has WebGL on a GPU; else a 2D
// canvas. ?renderer=webgl takes WebGL even where it draws on the processor,
// ?renderer=canvas the 2D canvas.
const renderer = params.get('renderer');
if (renderer !== null && renderer !== 'webgl' && renderer !== 'canvas')
  console.warn(`quexal: renderer ${quoted(renderer)} left out (webgl or canvas)`);
const gpu = renderer === 'canvas' ? null
  : createGpuPicture(canvas, () => present(), renderer === 'webgl');
const context = gpu ? null : canvas.getContext('2d', { alpha: false });
const loading = document.getElementById('loading');
const progress = document.getElementById('progress');
const problem = document.getElementById('problem');
const controls = document.getElementById('controls');
const nextButton = document.getElementById('next');
const endButton = document.getElementById('end');
const fullscreenButton = document.getElementById('fullscreen');
const lookButton = document.getElementById('look');
const player = document.getElementById('player');
const playButton = document.getElementById('play');
const timeText = document.getElementById('time');
const timeline = document.getElementById('timeline');
const played = document.getElementById('played');
const knob = document.getElementById('knob');
const linkButton = document.getElementById('link');
const linkField = document.getElementById('link-field');
const over = document.getElementById('over');
const again = document.getElementById('again');
const hint = document.getElementById('hint');
const touchScreen = matchMedia('(pointer: coarse)');
const portrait = matchMedia('(orientation: portrait)');

// For tests: where the show stands (updated at every animation frame;
// pending: a frame of the show waits to be drawn).
const quexal = {
  step: 0, scene: '', refresh: 0, loop: -1, copies: 0, graphics: false, playing: false,
  shows: 0, drawn: 0, pending: false, firstFrameMs: null, ready: false, computeUs: 0,
  slowestUs: 0,
  // The player: the last seek's time to its frame (µs), seeks so far, the
  // viewer's pause, the show's seed, and its outline (refreshes in all, the
  // first refresh of each step 1..19 or null), worked out when the player is
  // first shown or used (outlines counts them).
  seekUs: 0, seeks: 0, paused: false, seed: 0, outlines: 0, length: 0, stepStarts: [],
  // Where the picture lies in device pixels, and the crisp multiple it is
  // enlarged by before the smooth step down to that size.
  area: { x: 0, y: 0, width: 0, height: 0 }, multiple: 1,
  // What draws the picture: 'webgl', or 'canvas' where the browser has no WebGL.
  renderer: gpu ? 'webgl' : 'canvas',
  // The VGA monitor's look: on or off, and how long its last picture held
  // the page's thread (ms; with WebGL until the browser had rendered it),
  // frames drawn with it.
  look: false, lookMs: 0, lookDrawn: 0,
  // The look's picture of what the screen shows now, the area's size, RGBA
  // base64 (null before the program starts): what the canvas should hold.
  lookPicture() {
    const pointer = quexal.ready ? Module._quexal_look(canvas.width, canvas.height) : 0;
    if (!pointer) return null;
    return base64(Module.HEAPU8.subarray(pointer, pointer + canvas.width * canvas.height * 4));
  },
  // The same sharp: the frame through the DAC enlarged crisp and smoothed to
  // the area, as the window's processor path draws it.
  sharpPicture() {
    const pointer = quexal.ready ? Module._quexal_sharp(canvas.width, canvas.height) : 0;
    if (!pointer) return null;
    return base64(Module.HEAPU8.subarray(pointer, pointer + canvas.width * canvas.height * 4));
  },
  // A kept refresh, base64: what 'raw' gives the capture tool's 64000 indices
  // and 768 DAC bytes, 'rgba' the 256000 bytes the canvas draws for them.
  grab(refresh, what = 'raw') {
    const pointer = Module._quexal_grab(refresh, what === 'raw' ? 0 : 1);
    if (!pointer) return null;
    return base64(Module.HEAPU8.subarray(pointer, pointer + (what === 'raw' ? 64768 : 256000)));
  },
  // What the screen shows now, as the capture tool writes a refresh raw (base64).
  screen() {
    const pointer = Module._quexal_screen();
    return pointer ? base64(Module.HEAPU8.subarray(pointer, pointer + 64768)) : null;
  },
  // Draws 320 x 200 RGBA (base64) the way the show's frames are drawn, in
  // their place from now on: a test pattern for the scaling.
  drawTestPicture(base64) {
    const bytes = Uint8ClampedArray.from(atob(base64), (c) => c.charCodeAt(0));
    testPicture = new ImageData(bytes, kWidth, kHeight);
    if (!gpu) sourceContext.putImageData(testPicture, 0, 0);
    present();
  },
};
window.quexal = quexal;

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// A parameter's value in a warning: short, whatever the address holds.
function quoted(text) {
  return JSON.stringify(text.length > 40 ? `${text.slice(0, 40)}...` : text);
}

// The program's arguments from the address. A value the page cannot use is
// left out with one warning for the parameter, however long it is.
function programArguments() {
  const args = [];
  const seed = params.get('seed');
  if (seed !== null) {
    if (/^\d{1,10}$/.test(seed) && Number(seed) <= 0xffffffff) args.push('--seed', seed);
    else console.warn(`quexal: seed ${quoted(seed)} left out (0..4294967295): a new show`);
  }
  const grab = params.get('grab');
  if (grab !== null) {
    const items = grab.split(',');
    const refreshes = items.filter((r) => /^\d{1,9}$/.test(r));
    const kept = [...new Set(refreshes)].slice(0, kMostGrabs);
    const bad = items.length - refreshes.length;
    if (bad > 0 || kept.length < new Set(refreshes).size) {
      console.warn(`quexal: grab ${quoted(grab)}: ${bad} of ${items.length} entries not a `
        + `refresh number, ${kept.length} refreshes kept (at most ${kMostGrabs})`);
    }
    if (kept.length > 0) args.push('--grab', kept.join(','));
  }
  const t = params.get('t');
  if (t !== null) {
    if (t.length <= 40) args.push('--at', t);
    else console.warn(`quexal: t ${quoted(t)} left out: longer than any time`);
  }
  return args;
}

// The first seconds: the name, the download and how to watch, until the
// first frame; then a plain message if the program cannot load or start.
function showProblem(html) {
  loading.hidden = false;
  progress.hidden = true;
  document.getElementById('howto').hidden = true;
  problem.innerHTML = html;
  problem.hidden = false;
  controls.classList.add('idle');
}
const kReload = ' <a href="" style="color: inherit">Reload</a> to try again.';
// Text from outside the page (a server's reason, an error's message) as HTML.
const escaped = (text) => String(text).replace(/[<>&"]/g, (c) => `&#${c.charCodeAt(0)};`);

function showProgress(received, total) {
  progress.classList.toggle('unknown', !(total > 0));
  if (!(total > 0)) return;
  const percent = Math.min(100, Math.round(received * 100 / total));
  progress.firstElementChild.style.width = `${percent}%`;
  progress.setAttribute('aria-valuenow', String(percent));
}

// The program's WebAssembly, counted as it arrives against its size as
// built (the page's script tag holds it: a compressed response's length is
// not the size of what it gives).
// built: the file's size as the build wrote it down, or 0.
async function download(url, built) {
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error(`<b>The show could not be downloaded:</b> the connection failed.${kReload}`);
  }
  if (!response.ok) {
    throw new Error(`<b>The show's program is missing:</b> the site answered ${response.status} `
      + `${escaped(response.statusText || '')} for ${url}.`);
  }
  const length = Number(response.headers.get('content-length'));
  const total = built > 0 ? built : response.headers.get('content-encoding') ? 0 : length;
  if (!response.body) return response.arrayBuffer();
  const reader = response.body.getReader();
  const chunks = [];
  let received = 0;
  showProgress(0, total);
  for (;;) {
    let part;
    try {
      part = await reader.read();
    } catch (e) {
      throw new Error(`<b>The download of the show broke off</b> after ${received} bytes.${kReload}`);
    }
    if (part.done) break;
    chunks.push(part.value);
    received += part.value.length;
    showProgress(received, total);
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

function startProblem(e) {
  if (e instanceof RangeError || /memory/i.test(String(e && e.message))) {
    return '<b>There is not enough memory for the show</b> (it takes about 16 MB). Closing '
      + `other tabs may help.${kReload}`;
  }
  if (e instanceof Error && e.message.startsWith('<b>')) return e.message;
  return `<b>The show could not start:</b> ${escaped(e && e.message || e)}`;
}

const pageScript = document.currentScript;
var Module = {
  arguments: programArguments(),
  instantiateWasm(imports, receiveInstance) {
    wasmBytes
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receiveInstance(result.instance, result.module))
      .catch((e) => showProblem(startProblem(e)));
    return {};
  },
  onRuntimeInitialized() {
    quexal.ready = true;
    wantDraw();
  },
  // The show tells the page when it has yielded with something new.
  onShowChange() { wantDraw(); },
  onAbort(what) {
    showProblem(/OOM/.test(String(what))
      ? startProblem(new RangeError('OOM'))
      : `<b>The show stopped</b> on an error (${escaped(what)}).${kReload}`);
  },
  printErr(text) { console.warn(text); },
  // The show is over: play again and the credits, nothing else.
  onShowOver(resume) {
    hideBar();
    over.hidden = false;
    showHint();
    again.focus();
    again.onclick = () => {
      over.hidden = true;
      again.onclick = null;
      showHint();
      resume();
    };
  },
};

// Whether the browser runs WebAssembly's 128-bit vector instructions, which
// quexal.wasm uses (a seek replays the show about twice as fast with them):
// the smallest module with one, a function that makes a v128 constant and
// drops it, validates only where they are run. quexal-nosimd.wasm is the same
// program without them.
function hasVectorInstructions() {
  const module = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
    0x01, 0x04, 0x01, 0x60, 0x00, 0x00,  // one type: () -> ()
    0x03, 0x02, 0x01, 0x00,  // one function of it
    0x0a, 0x17, 0x01, 0x15, 0x00,  // its code, 21 bytes, no locals:
    0xfd, 0x0c, ...new Array(16).fill(0),  // v128.const 0
    0x1a, 0x0b]);  // drop, end
  try {
    return WebAssembly.validate(module);
  } catch (e) {
    return false;
  }
}

let wasmBytes = null;
if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
  showProblem('<b>This browser cannot play the show:</b> it has no WebAssembly, or it is turned '
    + 'off. A current Firefox, Chrome, Safari or Edge plays it.');
} else {
  const name = hasVectorInstructions() ? 'quexal' : 'quexal-nosimd';
  const built = Number(name === 'quexal' ? pageScript.dataset.wasmBytes
    : pageScript.dataset.wasmNosimdBytes);
  wasmBytes = download(`${name}.wasm`, built);
  wasmBytes.catch((e) => showProblem(startProblem(e)));
  const program = document.createElement('script');
  program.src = `${name}.js`;
  program.onerror = () => showProblem(`<b>The show's program is missing:</b> ${name}.js could `
    + `not be loaded from this site.${kReload}`);
  document.body.appendChild(program);
}

// The picture as the window draws it: the frame enlarged crisp by the
// smallest whole multiple m that covers the 4:3 area on both axes, then one
// smooth step down to the area, in device pixels, so that every picture
// pixel comes out the same size, give or take a blended screen pixel at its
// edges.
const source = document.createElement('canvas');
source.width = kWidth;
source.height = kHeight;
const sourceContext = source.getContext('2d', { alpha: false });
const crisp = document.createElement('canvas');
const crispContext = crisp.getContext('2d', { alpha: false });
let testPicture = null;

// The largest 4:3 area in width x height, centred: the shape a VGA monitor
// gave 320 x 200.
function pictureAreaIn(width, height) {
  let w = width, h = Math.floor(width * 3 / 4);
  if (h > height) {
    h = height;
    w = Math.floor(height * 4 / 3);
  }
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
}

function upscaleMultiple(width, height) {
  return Math.max(Math.ceil(width / kWidth), Math.ceil(height / kHeight), 1);
}

function layout() {
  // The area in whole CSS pixels, then in device pixels: a size or a corner
  // that is a fraction of a CSS pixel would be rounded by the browser's
  // layout, and the canvas stretched by a row or a column.
  const ratio = window.devicePixelRatio || 1;
  const css = pictureAreaIn(screenArea.clientWidth, screenArea.clientHeight);
  const area = { x: Math.round(css.x * ratio), y: Math.round(css.y * ratio),
    width: Math.max(Math.round(css.width * ratio), 1),
    height: Math.max(Math.round(css.height * ratio), 1) };
  quexal.area = area;
  quexal.multiple = upscaleMultiple(area.width, area.height);
  canvas.width = area.width;  // which clears the canvas
  canvas.height = area.height;
  lookOnCanvas = false;
  canvas.style.left = `${css.x}px`;
  canvas.style.top = `${css.y}px`;
  canvas.style.width = `${css.width}px`;
  canvas.style.height = `${css.height}px`;
  crisp.width = kWidth * quexal.multiple;
  crisp.height = kHeight * quexal.multiple;
  hint.style.top = `${css.y + css.height}px`;
  showHint();
  present();
}

// The program's picture at the area's size, drawn one to one: with the look,
// or sharp (also where the look does not fit in the program's memory). A
// test picture (or a picture the program has no memory for) is
// put into the source canvas and scaled into the visible one by the
// browser, which here costs twice as much. On the GPU, the frame's layers
// drawn by it.
function present() {
  if (gpu) {
    presentOnGpu();
    return;
  }
  if (quexal.ready && !testPicture && ((quexal.look && drawLook()) || drawSharp())) return;
  if (quexal.ready && !testPicture) {
    const at = Module._quexal_gpu_frame(0) >> 2;
    if (at) {
      sourceContext.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer,
        Module.HEAPU32[at], kWidth * kHeight * 4), kWidth, kHeight), 0, 0);
    }
  }
  lookOnCanvas = false;
  crispContext.imageSmoothingEnabled = false;
  crispContext.drawImage(source, 0, 0, crisp.width, crisp.height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'low';  // bilinear, as a GPU samples a texture
  context.drawImage(crisp, 0, 0, canvas.width, canvas.height);
}

// The layers fixed for the area, asked of the program when the area or the
// look changed; false when it has none (no memory for the look at the size,
// which it says on the console: the picture is then drawn sharp).
function gpuSize(look) {
  const { width, height } = canvas;
  if (!gpu.needsSize(width, height, look)) return true;
  if (!gpu.fits(width, height)) {
    console.warn(`quexal: the picture at ${width} x ${height} is larger than this GPU draws`);
    return false;
  }
  const started = performance.now();
  const at = Module._quexal_gpu_size(width, height, look ? 1 : 0) >> 2;
  setUpMs += performance.now() - started;
  if (!at) return false;
  const h = Module.HEAPU32;
  gpu.setSize(width, height, look, { columnMultiple: h[at], rowMultiple: h[at + 1],
    overlay: look && Module.HEAPU8.subarray(h[at + 2], h[at + 2] + height * 3 * 4) });
  return true;
}

let setUpMs = 0;  // the time the layers of a new area took, not counted as drawing

function presentOnGpu() {
  if (!quexal.ready) return;
  const look = quexal.look && !testPicture && gpuSize(true);
  if (!look && !gpuSize(false)) return;
  if (testPicture) {
    gpu.draw({ picture: new Uint8Array(testPicture.data.buffer) });
    return;
  }
  const at = Module._quexal_gpu_frame(look ? 1 : 0) >> 2;
  if (!at) return;
  const h = Module.HEAPU32, bytes = (i, n) => Module.HEAPU8.subarray(h[at + i], h[at + i] + n);
  const drawn = gpu.draw({ picture: bytes(0, kWidth * kHeight * 4),
    glow: look && bytes(1, 160 * 100 * 4) });
  if (drawn && look) ++quexal.lookDrawn;
}

// A picture holds the thread the show runs on for as long as it takes: on
// the 2D canvas the look's, tens of ms for a large one; with WebGL, where
// the browser composes the page on the processor, the copy of the canvas it
// makes after the page's turn. The next picture is drawn no sooner than
// kLookShare - 1 times that later, leaving the show at least that share of
// the thread, so that it keeps its pace and frames are dropped instead.
const kLookShare = 2;
let lookDueAt = 0;

// The 2D canvas's: false when the program has no such picture (no memory
// for it at the size).
let lookOnCanvas = false;  // the look's picture, as the program last gave it
function drawSharp() {
  lookOnCanvas = false;
  const pointer = Module._quexal_sharp(canvas.width, canvas.height);
  if (!pointer) return false;
  context.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer,
    canvas.width * canvas.height * 4), canvas.width, canvas.height), 0, 0);
  return true;
}

// The look's rows that changed since the canvas last got them, or all of
// them where it holds something else.
function drawLook() {
  const started = performance.now();
  const { width, height } = canvas;
  const at = Module._quexal_look_rows(width, height, lookOnCanvas ? 0 : 1) >> 2;
  if (!at) return false;
  const first = Module.HEAP32[at], count = Module.HEAP32[at + 1];
  if (count > 0) {
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, Module.HEAPU32[at + 2],
      width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0, 0, first, width, count);
  }
  lookOnCanvas = true;
  const now = performance.now();
  quexal.lookMs = now - started;
  lookDueAt = now + (kLookShare - 1) * quexal.lookMs;
  ++quexal.lookDrawn;
  return true;
}

const kLookKey = 'quexal.look';
function storedLook() {
  try {
    return localStorage.getItem(kLookKey) === 'on';
  } catch (e) {
    return false;  // storage refused (a private window, a sandbox): off
  }
}
function setLook(on, remember = true) {
  quexal.look = on;
  lookButton.setAttribute('aria-pressed', String(on));
  if (remember) {
    try {
      localStorage.setItem(kLookKey, on ? 'on' : 'off');
    } catch (e) {
      // not remembered; the look changes all the same
    }
  }
  present();
}

let frameWaiting = false;  // a frame of the show not drawn yet

function readState() {
  const at = Module._quexal_state() >> 2;
  if (!at) return;  // before the program's start
  const h = Module.HEAP32;
  const wasPlaying = quexal.playing;
  quexal.step = h[at];
  quexal.loop = h[at + 1];
  quexal.refresh = h[at + 2] >>> 0;
  quexal.copies = h[at + 3] >>> 0;
  quexal.graphics = h[at + 4] !== 0;
  quexal.playing = h[at + 5] !== 0;
  quexal.shows = h[at + 6];
  quexal.scene = Module.UTF8ToString(h[at + 7] >>> 0);
  quexal.computeUs = Module.HEAPF64[(at >> 1) + 4];
  quexal.slowestUs = Module.HEAPF64[(at >> 1) + 5];
  quexal.seekUs = Module.HEAPF64[(at >> 1) + 6];
  quexal.seeks = h[at + 14];
  const wasPaused = quexal.paused;
  quexal.paused = h[at + 15] !== 0;
  quexal.seed = h[at + 16] >>> 0;
  quexal.outlines = h[at + 17];
  readOutline();
  if (quexal.playing !== wasPlaying) {
    nextButton.disabled = endButton.disabled = !quexal.playing;
    for (const b of [playButton, linkButton]) b.disabled = !quexal.playing;
  }
  if (quexal.paused !== wasPaused) showPause();
  showMoment();
}

// Draws only when the screen may have changed (a frame copied, a palette
// set, a new refresh), and after a resize or a look toggle (present()). The
// animation frames are asked for only when the show has told of a change,
// or while a frame waits: paused, or with the show over, the page rests.
let drawAsked = false;
function wantDraw() {
  if (drawAsked || !quexal.ready) return;
  drawAsked = true;
  requestAnimationFrame(draw);
}

function draw() {
  drawAsked = false;
  const changed = Module._quexal_gpu_changed() !== 0;
  readState();
  if (testPicture) return;
  if (changed) frameWaiting = true;
  quexal.pending = frameWaiting;
  if (frameWaiting && (performance.now() < lookDueAt || (gpu && gpu.busy()))) {
    wantDraw();  // on a later frame
    return;
  }
  if (!frameWaiting) return;
  frameWaiting = quexal.pending = false;
  const started = performance.now();
  setUpMs = 0;
  present();
  if (gpu) {
    afterRendering(() => {
      const ms = performance.now() - started - setUpMs;
      lookDueAt = started + kLookShare * ms;
      if (quexal.look) quexal.lookMs = ms;
    });
  }
  ++quexal.drawn;
  if (quexal.graphics && quexal.firstFrameMs === null) {
    quexal.firstFrameMs = performance.now();
    loading.hidden = true;
    showHint();
  }
}

// Calls back once the browser has done with this frame's rendering: the
// first task after it.
const renderingDone = new MessageChannel();
let renderingCallback = null;
renderingDone.port1.onmessage = () => renderingCallback?.();
function afterRendering(callback) {
  renderingCallback = callback;
  renderingDone.port2.postMessage(0);
}

// Portrait on a phone: the picture takes the width, and a line below it
// suggests turning.
function showHint() {
  hint.hidden = !(portrait.matches && touchScreen.matches && quexal.firstFrameMs !== null
    && over.hidden);
}

// Full screen through the standard API or Safari's prefixed one; where
// neither exists (iPhone Safari) the button stays hidden and F does nothing.
const fullscreen = screenArea.requestFullscreen
  ? { enter: () => screenArea.requestFullscreen(), leave: () => document.exitFullscreen(),
      element: () => document.fullscreenElement, change: 'fullscreenchange' }
  : screenArea.webkitRequestFullscreen
    ? { enter: () => screenArea.webkitRequestFullscreen(),
        leave: () => document.webkitExitFullscreen(),
        element: () => document.webkitFullscreenElement, change: 'webkitfullscreenchange' }
    : null;
fullscreenButton.hidden = !fullscreen
  || document.fullscreenEnabled === false || document.webkitFullscreenEnabled === false;

function toggleFullscreen() {
  if (fullscreenButton.hidden) return;
  if (fullscreen.element()) {
    Promise.resolve(fullscreen.leave()).catch(() => {});
    return;
  }
  // A phone turns to landscape where the browser allows the lock.
  Promise.resolve(fullscreen.enter())
    .then(() => touchScreen.matches && screen.orientation?.lock?.('landscape'))
    .catch(() => {});
}
// How to watch, in the words of the screen in hand.
document.getElementById('howto').textContent = touchScreen.matches
  ? `Tap the picture for next scene, end${fullscreenButton.hidden ? '' : ' and full screen'}`
  : `Space: next scene · Esc: end${fullscreenButton.hidden ? '' : ' · F: full screen'}`;
if (fullscreen) {
  document.addEventListener(fullscreen.change, () => {
    fullscreenButton.textContent = fullscreen.element() ? 'leave full screen' : 'full screen';
  });
}

// The control bar: shown by a tap or a mouse move, hidden again after
// kBarShownMs unless the mouse rests on it. A tap on the picture does
// nothing else; the bar's buttons do what Space and Escape do.
let barTimer = 0;
// A touch while the bar is hidden only shows it, even where a button then
// appears under the finger: the click that follows is dropped.
let tapOnHiddenBar = false;
function showBar() {
  if (!quexal.playing) return;
  wantOutline();
  controls.classList.remove('idle');
  clearTimeout(barTimer);
  barTimer = setTimeout(() => {
    // Paused or dragging, the bar stays.
    if (quexal.paused || dragging || (controls.matches(':hover') && !touchScreen.matches)) showBar();
    else hideBar();
  }, kBarShownMs);
}
function hideBar() {
  clearTimeout(barTimer);
  controls.classList.add('idle');
}
screenArea.addEventListener('pointerdown', (e) => {
  tapOnHiddenBar = controls.classList.contains('idle');
  showBar();
}, { capture: true });
// After the buttons' own handlers: a click ends the touch it came from.
screenArea.addEventListener('click', () => { tapOnHiddenBar = false; });
screenArea.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') showBar(); });

function barButton(button, action) {
  button.addEventListener('click', () => {
    if (tapOnHiddenBar) return;
    action();
    button.blur();  // keys go to the show, not to the button
    showBar();
  });
}
barButton(playButton, () => setPaused(!quexal.paused));
barButton(linkButton, copyLink);
barButton(nextButton, () => { if (quexal.playing) Module._quexal_key(32); });
barButton(endButton, () => { if (quexal.playing) Module._quexal_key(27); });
barButton(fullscreenButton, toggleFullscreen);
barButton(lookButton, () => setLook(!quexal.look));
setLook(storedLook(), false);

window.addEventListener('resize', layout);
portrait.addEventListener('change', layout);
layout();

// The PC's extended keys: scan code with bit 7 set.
const extendedScan = {
  F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
  F10: 0x44, F11: 0x57, F12: 0x58, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b,
  ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
};
// Keys that would scroll or move the focus instead.
const keptFromBrowser = new Set([' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
  'PageUp', 'PageDown', 'Home', 'End', 'Tab', 'Backspace']);

// The code ReadKey gives for a key, as a US keyboard's BIOS queues it; null
// for modifiers alone, Alt combinations and keys the PC did not have.
function biosCode(e) {
  if (e.altKey || e.metaKey) return null;
  const key = e.key;
  if (key in extendedScan) return extendedScan[key] | 0x80;
  switch (key) {
    case 'Escape': return 27;
    case 'Enter': return e.ctrlKey ? 10 : 13;
    case 'Backspace': return e.ctrlKey ? 127 : 8;
    case 'Tab': return e.ctrlKey ? null : e.shiftKey ? 0x0f | 0x80 : 9;
  }
  if (key.length !== 1) return null;
  const c = key.charCodeAt(0);
  if (c < 0x20 || c > 0x7e) return null;
  if (e.ctrlKey) {
    const lower = key.toLowerCase();
    return lower >= 'a' && lower <= 'z' ? lower.charCodeAt(0) - 0x60 : null;
  }
  return c;
}

document.addEventListener('keydown', (e) => {
  // F belongs to the page, as Alt+Enter to the window: it never reaches the demo.
  if ((e.key === 'f' || e.key === 'F') && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (!e.repeat) toggleFullscreen();
    e.preventDefault();
    return;
  }
  // C too, as in the window: the monitor's look.
  if ((e.key === 'c' || e.key === 'C') && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (!e.repeat) setLook(!quexal.look);
    e.preventDefault();
    return;
  }
  if (!quexal.playing) return;  // the replay control takes Enter and Space
  if (e.target === linkField) return;  // the link's field takes its own keys
  // The player's keys, as in the window: they never reach the demo either.
  if (!e.ctrlKey && !e.altKey && !e.metaKey) {
    const pause = e.key === 'p' || e.key === 'P' || e.key === 'Pause';
    const command = playerKeys[e.key];
    if (pause || command !== undefined) {
      e.preventDefault();
      wantOutline();
      if (pause && !e.repeat) setPaused(!quexal.paused);
      if (command !== undefined) Module._quexal_command(command);
      return;
    }
  }
  const code = biosCode(e);
  if (code === null) return;
  if (keptFromBrowser.has(e.key)) e.preventDefault();
  if (controls.contains(document.activeElement)) document.activeElement.blur();
  Module._quexal_key(code);
});

// The player. Its commands are a PlayerCommand's values; the program plays
// the show again from refresh 0 to any moment sought, as the window does.
const kCommand = { stepForward: 0, stepBack: 1, forward: 2, back: 3, nextStep: 4,
  previousStep: 5, restart: 6 };
const playerKeys = { '.': kCommand.stepForward, ',': kCommand.stepBack,
  ArrowRight: kCommand.forward, ArrowLeft: kCommand.back, PageDown: kCommand.nextStep,
  PageUp: kCommand.previousStep, Home: kCommand.restart };
// Released this close to a chapter's mark (CSS px), the timeline goes to its start.
const kSnapPx = 10;

function setPaused(paused) {
  if (!quexal.playing) return;
  Module._quexal_pause(paused ? 1 : 0);
  readState();
  showBar();
}

function showPause() {
  playButton.innerHTML = quexal.paused ? '&#9654;' : '&#10074;&#10074;';
  playButton.setAttribute('aria-label', quexal.paused ? 'play' : 'pause');
  playButton.title = quexal.paused ? 'Play (P)' : 'Pause (P)';
}

// m:ss.s of a refresh's start.
function clock(refresh) {
  const tenths = Math.floor(refresh * 10 / kRefreshHz);
  const s = Math.floor(tenths / 10) % 60;
  return `${Math.floor(tenths / 600)}:${s < 10 ? '0' : ''}${s}.${tenths % 10}`;
}
// The outline takes a whole play of the show, which stops it for a moment:
// only once the viewer first shows the bar or uses the player.
let outlineWanted = false;
function wantOutline() {
  if (outlineWanted || !quexal.ready) return;
  outlineWanted = true;
  Module._quexal_want_outline();
}

let outlineOf = -1;  // the module's outline as read, by its count
function readOutline() {
  if (outlineOf === quexal.outlines) return;
  const at = Module._quexal_outline() >> 2;
  if (!at) return;
  const h = Module.HEAPU32;
  outlineOf = quexal.outlines;
  quexal.length = h[at];
  quexal.stepStarts = [];
  for (let s = 1; s <= 19; ++s) quexal.stepStarts.push(h[at + s] === 0xffffffff ? null : h[at + s]);
  for (const mark of timeline.querySelectorAll('.chapter')) mark.remove();
  quexal.stepStarts.slice(0, 18).forEach((start, i) => {
    if (start === null || !quexal.length) return;
    const mark = document.createElement('div');
    mark.className = 'chapter';
    mark.title = `step ${i + 1}`;
    mark.style.left = `${start * 100 / quexal.length}%`;
    timeline.insertBefore(mark, knob);
  });
  player.hidden = !(quexal.length > 0);
  timeline.setAttribute('aria-valuemax', String(quexal.length - 1));
}

let dragAt = null;  // the refresh under the finger while dragging
function showMoment() {
  if (!quexal.length) return;
  const refresh = dragAt ?? quexal.refresh;
  const step = quexal.stepStarts.filter((s) => s !== null && s <= refresh).length;
  const fraction = Math.min(1, refresh / Math.max(quexal.length - 1, 1));
  played.style.width = `${fraction * 100}%`;
  knob.style.left = `${fraction * 100}%`;
  const text = `${clock(refresh)} / ${clock(quexal.length)}`;
  if (timeText.textContent !== text) {
    timeText.textContent = text;
    timeText.title = step > 18 ? 'the farewell' : `step ${step} of 18`;
    timeline.setAttribute('aria-valuenow', String(refresh));
    timeline.setAttribute('aria-valuetext', `${clock(refresh)}, step ${Math.min(step, 18)}`);
  }
}

// The refresh at a point of the timeline; near a chapter's mark, its start.
function refreshAt(clientX) {
  const box = timeline.getBoundingClientRect();
  const x = Math.min(Math.max(clientX - box.left, 0), box.width);
  let nearest = null, nearestPx = kSnapPx;
  for (const start of quexal.stepStarts.slice(0, 18)) {
    const px = start === null ? Infinity : Math.abs(start / quexal.length * box.width - x);
    if (px <= nearestPx) [nearest, nearestPx] = [start, px];
  }
  if (nearest !== null) return nearest;
  return Math.min(Math.round(x / box.width * quexal.length), quexal.length - 1);
}
let dragging = false;
timeline.addEventListener('pointerdown', (e) => {
  if (!quexal.playing || !quexal.length || tapOnHiddenBar) return;
  dragging = true;
  timeline.setPointerCapture(e.pointerId);
  dragAt = refreshAt(e.clientX);
  showMoment();
});
timeline.addEventListener('pointermove', (e) => {
  if (!dragging) return;
  dragAt = refreshAt(e.clientX);
  showMoment();
});
function endDrag(e) {
  if (!dragging) return;
  dragging = false;
  const refresh = e.type === 'pointerup' ? refreshAt(e.clientX) : null;
  dragAt = null;
  if (refresh !== null) Module._quexal_seek(refresh);
  showBar();
}
timeline.addEventListener('pointerup', endDrag);
timeline.addEventListener('pointercancel', endDrag);

// The address of the moment on screen: its seed and a time in seconds that
// names this very refresh (to the millisecond: a refresh lasts 14.3 ms).
function momentLink() {
  const ms = Math.ceil(quexal.refresh * 1e6 / 70086);
  const url = new URL(location.href);
  url.search = '';
  url.hash = '';
  url.searchParams.set('seed', String(quexal.seed));
  url.searchParams.set('t', String(ms / 1000));
  return url.href;
}

function copyLink() {
  const link = momentLink();
  const field = () => {
    linkField.value = link;
    linkField.hidden = false;
    linkField.focus();
    linkField.select();
  };
  if (!navigator.clipboard || !window.isSecureContext) {
    field();
    return;
  }
  navigator.clipboard.writeText(link).then(() => {
    linkField.hidden = true;
    linkButton.textContent = 'copied';
    setTimeout(() => { linkButton.textContent = 'link'; }, 1500);
  }, field);
}
linkField.addEventListener('blur', () => { linkField.hidden = true; });
