// Draws the show into the canvas on the browser's animation frames, passes
// keys on as the PC's BIOS gives them, and offers full screen and a replay.
// The address takes ?seed=N (a reproducible show) and, for tests,
// &grab=R1,R2,... (refreshes kept; see window.quexal.grab).
'use strict';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d', { alpha: false });
const screenArea = document.getElementById('screen');
const again = document.getElementById('again');
const fullscreenButton = document.getElementById('fullscreen');

// For tests: where the show stands (updated at every animation frame).
const quexal = {
  step: 0, scene: '', refresh: 0, loop: -1, copies: 0, graphics: false, playing: false,
  shows: 0, drawn: 0, firstFrameMs: null, ready: false, computeUs: 0, slowestUs: 0,
  // A kept refresh, base64: what 'raw' gives the capture tool's 64000 indices
  // and 768 DAC bytes, 'rgba' the 256000 bytes the canvas draws for them.
  grab(refresh, what = 'raw') {
    const pointer = Module._quexal_grab(refresh, what === 'raw' ? 0 : 1);
    if (!pointer) return null;
    const bytes = Module.HEAPU8.subarray(pointer, pointer + (what === 'raw' ? 64768 : 256000));
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};
window.quexal = quexal;

const args = [];
if (params.has('seed')) args.push('--seed', params.get('seed'));
if (params.has('grab')) args.push('--grab', params.get('grab'));

var Module = {
  arguments: args,
  onRuntimeInitialized() {
    quexal.ready = true;
    requestAnimationFrame(draw);
  },
  // The show is over: the control plays it again.
  onShowOver(resume) {
    again.hidden = false;
    again.focus();
    again.onclick = () => {
      again.hidden = true;
      again.onclick = null;
      resume();
    };
  },
};

let image = null;

function readState() {
  const at = Module._quexal_state() >> 2;
  if (!at) return;  // before the program's start
  const h = Module.HEAP32;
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
}

function draw() {
  requestAnimationFrame(draw);
  const pointer = Module._quexal_picture();
  readState();
  if (!pointer) return;
  // The module's memory never grows, so the view stays valid.
  if (!image || image.data.byteOffset !== pointer)
    image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, 256000), 320, 200);
  context.putImageData(image, 0, 0);
  ++quexal.drawn;
  if (quexal.graphics && quexal.firstFrameMs === null) quexal.firstFrameMs = performance.now();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (screenArea.requestFullscreen) screenArea.requestFullscreen().catch(() => {});
}
fullscreenButton.addEventListener('click', () => {
  toggleFullscreen();
  fullscreenButton.blur();
});
// The button keeps off the picture unless the pointer moves.
let idleTimer = 0;
function showButton() {
  fullscreenButton.classList.remove('idle');
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => fullscreenButton.classList.add('idle'), 2000);
}
document.addEventListener('pointermove', showButton);
showButton();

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
  if (!quexal.playing) return;  // the replay control takes Enter and Space
  const code = biosCode(e);
  if (code === null) return;
  if (keptFromBrowser.has(e.key)) e.preventDefault();
  if (document.activeElement === fullscreenButton) fullscreenButton.blur();
  Module._quexal_key(code);
});
