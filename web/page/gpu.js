// The picture drawn by the GPU through WebGL: the frame's 320 x 200 RGBA
// (through the DAC, from the program) as a texture, enlarged crisp by a
// whole multiple and smoothed once to the area in one linear fetch a screen
// pixel (the fetch lands where the crisp enlargement's two neighbours
// would: on a source pixel's centre inside it, between two across its
// edge); with the VGA monitor's look, the same three layers as the
// program's reference: that picture multiplied by the overlay of lines and
// mask (3 columns repeated), plus the glow (160 x 100 from the program)
// smoothed to the area. The GPU's linear filter weighs in its own steps, so
// the picture may differ from the reference's by a level or two; layers are
// rounded to bytes as the reference rounds them. Used by page.js; where the
// browser has no WebGL, createGpuPicture gives null and the page draws on a
// 2D canvas instead.
'use strict';

const kGpuVertex = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

// Screen rows count down from the top, as the textures' rows do.
const kGpuFragment = `
precision highp float;
uniform sampler2D frame;     // 320 x 200 RGBA, linear
uniform vec2 area;           // the area's size in screen pixels
uniform vec2 multiple;       // the crisp enlargement's, each way
#ifdef LOOK
uniform sampler2D overlay;   // 3 x the area's height RGBA, nearest
uniform sampler2D glow;      // 160 x 100 RGBA, linear
#endif

// Where screen pixel i of n samples a source of s pixels enlarged m times
// crisp, then smoothed linearly to n: in the source's texture coordinates.
float sampleAt(float i, float s, float m, float n) {
  float u = clamp((i + 0.5) * s * m / n - 0.5, 0.0, s * m - 1.0);
  float left = floor(u);
  float a = floor((left + 0.5) / m);
  float b = floor((min(left + 1.0, s * m - 1.0) + 0.5) / m);
  return (a + 0.5 + (a == b ? 0.0 : u - left)) / s;
}
vec3 bytes(vec4 texel) { return floor(texel.rgb * 255.0 + 0.5); }

void main() {
  vec2 at = vec2(floor(gl_FragCoord.x), area.y - 1.0 - floor(gl_FragCoord.y));
  vec3 picture = bytes(texture2D(frame, vec2(sampleAt(at.x, 320.0, multiple.x, area.x),
                                             sampleAt(at.y, 200.0, multiple.y, area.y))));
#ifdef LOOK
  vec3 lines = bytes(texture2D(overlay, vec2((mod(at.x, 3.0) + 0.5) / 3.0,
                                             (at.y + 0.5) / area.y)));
  vec3 p = picture * lines + 128.0;
  picture = floor((p + floor(p / 256.0)) / 256.0);
  picture = min(picture + bytes(texture2D(glow, (at + 0.5) / area)), 255.0);
#endif
  gl_FragColor = vec4(picture / 255.0, 1.0);
}`;

// Renderers that draw on the processor: there a shader costs more than the
// page's 2D canvas (at 1440 x 1080 on one core, SwiftShader takes about 70 ms
// for the picture, the canvas about 15).
const kSoftwareGl = /SwiftShader|llvmpipe|softpipe|Software|Microsoft Basic Render/i;

// A WebGL picture in canvas (WebGL 2 where there is, else 1), or null where
// the browser has none, or (unless software is true) where its WebGL draws
// on the processor. While the GPU is lost nothing is drawn; onRestored is
// called once it is back and set up again (the page then draws anew).
function createGpuPicture(canvas, onRestored, software) {
  const options = { alpha: false, antialias: false, depth: false, stencil: false,
    premultipliedAlpha: false, preserveDrawingBuffer: false,
    failIfMajorPerformanceCaveat: !software };
  const probe = document.createElement('canvas');
  let gl = null;
  for (const kind of ['webgl2', 'webgl']) {
    try {
      gl = probe.getContext(kind, options);
    } catch (e) {
      gl = null;
    }
    if (!gl) continue;
    const about = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(about ? about.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    if (!software && kSoftwareGl.test(name)) return null;
    gl = canvas.getContext(kind, options);
    if (gl) break;
  }
  if (!gl) return null;
  const fences = typeof WebGL2RenderingContext === 'function'
    && gl instanceof WebGL2RenderingContext;
  let fence = null;  // the last picture's, until the GPU has drawn it

  let programs = null, textures = null, corners = null;
  let size = null;  // { width, height, look } of the layers uploaded last
  let lost = false;

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
      throw new Error(`the picture's shader: ${gl.getShaderInfoLog(shader)}`);
    return shader;
  }
  function link(defines) {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kGpuVertex));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, defines + kGpuFragment));
    gl.bindAttribLocation(program, 0, 'corner');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      throw new Error(`the picture's shader: ${gl.getProgramInfoLog(program)}`);
    gl.useProgram(program);
    ['frame', 'overlay', 'glow'].forEach((name, unit) => {
      const at = gl.getUniformLocation(program, name);
      if (at) gl.uniform1i(at, unit);
    });
    return { program, area: gl.getUniformLocation(program, 'area'),
      multiple: gl.getUniformLocation(program, 'multiple') };
  }
  function texture(filter) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, filter],
      [gl.TEXTURE_MAG_FILTER, filter], [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
      [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    return t;
  }
  function setUp() {
    programs = { sharp: link(''), look: link('#define LOOK\n') };
    textures = [gl.LINEAR, gl.NEAREST, gl.LINEAR].map(texture);  // frame, overlay, glow
    corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    // One triangle over the whole viewport.
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    size = null;
  }
  function upload(unit, format, width, height, pixels) {
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, textures[unit]);
    gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, pixels);
  }
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();  // asks for it back
    lost = true;
    fence = null;
  });
  canvas.addEventListener('webglcontextrestored', () => {
    lost = false;
    setUp();
    onRestored();
  });
  setUp();

  const largest = gl.getParameter(gl.MAX_TEXTURE_SIZE);
  return {
    // Whether layers for an area width x height can be had here.
    fits: (width, height) => width <= largest && height <= largest,
    // Whether setSize must be given new layers for this area and look.
    needsSize: (width, height, look) =>
      !size || size.width !== width || size.height !== height || size.look !== look,
    // The layers fixed for an area: { columnMultiple, rowMultiple }, and
    // with the look the overlay (RGBA, 3 x height).
    setSize(width, height, look, layers) {
      if (lost) return;
      if (look) upload(1, gl.RGBA, 3, height, layers.overlay);
      size = { width, height, look, columns: layers.columnMultiple, rows: layers.rowMultiple };
    },
    // A frame: { picture } 320 x 200 RGBA, and with the look { glow } 160 x
    // 100 RGBA. False when the GPU is lost.
    draw(frame) {
      if (lost || !size || gl.isContextLost()) return false;
      const { program, area, multiple } = size.look ? programs.look : programs.sharp;
      gl.useProgram(program);
      upload(0, gl.RGBA, 320, 200, frame.picture);
      if (size.look) upload(2, gl.RGBA, 160, 100, frame.glow);
      gl.uniform2f(area, size.width, size.height);
      gl.uniform2f(multiple, size.columns, size.rows);
      gl.viewport(0, 0, size.width, size.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      if (fences) {
        if (fence) gl.deleteSync(fence);
        fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl.flush();
      }
      return true;
    },
    // Whether the GPU is still drawing the last picture (known with WebGL 2
    // only): the next waits, so that a slow GPU drops frames instead of
    // holding up the thread the show runs on.
    busy() {
      if (!fence || lost) return false;
      if (gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) return true;
      gl.deleteSync(fence);
      fence = null;
      return false;
    },
    context: gl,  // for measuring
    // Waits for the GPU to finish what it was given (for measuring).
    finish() {
      const pixel = new Uint8Array(4);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    },
  };
}
