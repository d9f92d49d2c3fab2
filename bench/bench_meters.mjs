// One meter refresh of the whole mixer at 149 segments per bar (a 700 px fader), in Debian's
// Chromium, against the 16.7 ms frame. Run: node bench/bench_meters.mjs [samples]
//
// Three loads: "steady" (levels unchanged: nothing to repaint, the usual case between phone
// reports), "moving" (every bar at a new random level each refresh, 33 ms apart, as music
// moves them), and "full swing" (every bar from dark to full: all 28 bars × 149 segments lit at
// once, the worst case). Each sample times the refresh itself and, separately, the refresh followed
// by the style and layout work it causes.
import { launch, openPage, barePage } from '../tests/web/harness.mjs';

const SAMPLES = Number(process.argv[2]) || 200;

// Before the page's scripts: keep the mixer's 33 ms refresh from running on its own, so the
// benchmark calls it exactly when it wants.
function holdMeterTimer() {
  const real = window.setInterval;
  window.__meterTicks = [];
  window.setInterval = function (fn, ms, ...rest) {
    if (ms === 33) { window.__meterTicks.push(fn); return -1; }
    return real.call(this, fn, ms, ...rest);
  };
}

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return { median: q(0.5), p95: q(0.95), min: s[0], max: s[s.length - 1] };
}

const browser = await launch();
const page = await openPage(browser, {
  html: barePage(['common.js', 'i18n.js', 'strip.js', 'mixer.js'], '<div id="host" style="height:900px"></div>'),
  query: '?lang=id', init: holdMeterTimer, viewport: { width: 1920, height: 1000 },
});

const result = await page.evaluate(async (samples) => {
  const host = document.getElementById('host');
  let level = () => -100;
  AM.meterFn = (n, s) => level(n, s);
  function mount() {
    window.__meterTicks = [];
    AM.ST = {};
    AM.mountMixer(host, true, { app: true, remote: true, desktop: true, fdH: 700, wScale: 1 });
    return window.__meterTicks[0];
  }
  let tick = mount();
  tick();                                   // first drawing of every bar
  const bars = host.querySelectorAll('.mt').length;
  const segs = Number(getComputedStyle(host.querySelector('.mt > b')).getPropertyValue('--n'));
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  function time(fn, withLayout) {
    const t0 = performance.now();
    fn();
    if (withLayout) void document.body.offsetHeight;
    return performance.now() - t0;
  }
  const out = {};
  for (const withLayout of [false, true]) {
    const key = withLayout ? 'withLayout' : 'script';
    const steady = [], moving = [], swing = [];
    level = () => -20;
    tick();
    for (let i = 0; i < samples; i++) steady.push(time(tick, withLayout));
    for (let i = 0; i < samples; i++) {
      level = () => -50 + Math.random() * 56;
      await wait(33);
      moving.push(time(tick, withLayout));
    }
    for (let i = 0; i < Math.min(samples, 60); i++) {
      tick = mount();
      level = () => -100;
      tick();
      void document.body.offsetHeight;
      level = () => 6;
      swing.push(time(tick, withLayout));
    }
    out[key] = { steady, moving, swing };
  }
  // The clock's step: the smallest non-zero difference of two readings.
  let step = Infinity;
  for (let i = 0; i < 2000; i++) { const a = performance.now(); let b = a; while (b === a) b = performance.now(); step = Math.min(step, b - a); }
  return { bars, segs, out, step };
}, SAMPLES);

await browser.close();
console.log(`meter refresh, ${result.bars} bars × ${result.segs} segments, Chromium headless; frame budget 16.7 ms; ` +
  `clock resolution ${result.step.toFixed(3)} ms`);
for (const key of ['script', 'withLayout']) {
  for (const load of ['steady', 'moving', 'swing']) {
    const s = stats(result.out[key][load]);
    console.log(`${key === 'script' ? 'refresh only      ' : 'refresh + layout  '} ${load.padEnd(7)} n=${String(result.out[key][load].length).padStart(3)}` +
      `  median ${s.median.toFixed(3)} ms  p95 ${s.p95.toFixed(3)} ms  max ${s.max.toFixed(3)} ms` +
      `  (${(s.p95 / 16.7 * 100).toFixed(1)} % of a frame at p95)`);
  }
}
