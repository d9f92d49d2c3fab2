// Effect pictures and the touch EQ in Debian's Chromium, against the 16.7 ms frame:
//   - the Harmonizer's live picture, one 150 ms tick as the open editor runs it (markup, parse,
//     the English phrase pass of the inserted text, style and layout);
//   - mounting the EQ touch graph on its own, and one drag step on it (two store writes, curve
//     and handles redrawn, the editor's knobs repainted);
//   - mounting the vocal strip panel, and one refresh of its level display.
//   node bench/bench_pictures.mjs [runs]
import { launch, openPage, barePage } from '../tests/web/harness.mjs';

const RUNS = Number(process.argv[2]) || 300;
const browser = await launch();
const results = {};
for (const lang of ['en', 'id']) {
  const page = await openPage(browser, { html: barePage(['common.js', 'i18n.js', 'strip.js'],
    '<div id="host" style="width:720px"></div>'), query: '?lang=' + lang });
  results[lang] = await page.evaluate(async (RUNS) => {
    AM.noDenoiseGraph = true;
    const host = document.getElementById('host');
    // The phrase observer's callback is a microtask queued by the insertion: awaiting one more
    // microtask lets it run inside the measurement, without a timer's idle wait.
    const tick = () => new Promise((r) => queueMicrotask(r));
    function stats(xs) {
      const s = xs.slice().sort((a, b) => a - b), q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
      return { median: q(0.5), p95: q(0.95), max: s[s.length - 1], n: s.length };
    }
    // fn may be async when part of the cost runs in a microtask (the phrase observer).
    async function time(fn) {
      const xs = [];
      for (let i = 0; i < 20; i++) await fn(i);
      for (let i = 0; i < RUNS; i++) {
        const t0 = performance.now();
        await fn(i);
        host.getBoundingClientRect();
        xs.push(performance.now() - t0);
      }
      return stats(xs);
    }
    let res = Infinity;
    for (let i = 0; i < 20000; i++) { const a = performance.now(), b = performance.now(); if (b > a) res = Math.min(res, b - a); }
    const out = { resolution_ms: res };
    const fresh = () => { AM.ST = {}; AM._init = {}; AM.H = {}; AM.BYP = {}; };

    // The live picture exactly as the editor redraws it, at a new note on every tick.
    fresh();
    AM.mountEditor(host, 'Harm');
    const gph = host.querySelector('.gph');
    const V = (n) => Number(AM.V('Harm', n));
    const realNow = Date.now;
    let t = 0;
    Date.now = () => t;
    out['Harm live picture tick'] = await time(async () => {
      t += 750;
      gph.innerHTML = AM.G.Harm(V, 0);
      await tick();
    });
    Date.now = realNow;

    const bare = document.createElement('div');
    out['EQ touch graph mount'] = await time(() => { fresh(); host.textContent = ''; host.appendChild(bare); bare.textContent = ''; AM.mountEq(bare, { id: 'EQ@Mic 1' }); });

    // One pointer move on a band handle inside the open EQ editor.
    fresh();
    host.textContent = '';
    AM.mountEditor(host, 'EQ@Mic 1');
    const svg = host.querySelector('svg.eqg'), r = svg.getBoundingClientRect();
    const px = (f) => r.left + (26 + 320 * Math.log(f / 20) / Math.log(1000)) * r.width / 360;
    const py = (g) => r.top + (93 - g / 18 * 79) * r.height / 190;
    let x = px(800), y = py(0), dir = 1;
    svg.dispatchEvent(new PointerEvent('pointerdown', { pointerId: 9, pointerType: 'mouse', button: 0, buttons: 1, clientX: x, clientY: y, bubbles: true }));
    out['EQ graph drag step'] = await time(() => {
      if (x > px(8000)) dir = -1; else if (x < px(200)) dir = 1;
      x += dir * 3; y = py(6 * Math.sin(x / 40));
      svg.dispatchEvent(new PointerEvent('pointermove', { pointerId: 9, pointerType: 'mouse', buttons: 1, clientX: x, clientY: y, bubbles: true }));
    });
    svg.dispatchEvent(new PointerEvent('pointerup', { pointerId: 9, pointerType: 'mouse', button: 0, clientX: x, clientY: y, bubbles: true }));

    out['vocal strip mount'] = await time(async () => { fresh(); AM.mountStrip(host, { strip: 'Mic 1' }); await tick(); });

    // One level refresh: the panel's own 160 ms callback, taken from the timer it starts and
    // called directly, at a level that moves through the gate.
    const si = window.setInterval;
    let refresh = null;
    window.setInterval = (fn, ms, ...a) => { if (ms === 160) refresh = fn; return si(fn, ms, ...a); };
    fresh();
    AM.mountStrip(host, { strip: 'Mic 1' });
    window.setInterval = si;
    let lvl = -100;
    AM.meterFn = () => lvl;
    out['vocal strip level refresh'] = await time(() => { lvl = lvl > -10 ? -100 : lvl + 7; refresh(); });
    return out;
  }, RUNS);
  await page.context().close();
}
await browser.close();

const FRAME = 16.7;
for (const [lang, r] of Object.entries(results)) {
  console.log(`pictures and strip (${lang}), ${RUNS} runs each, performance.now resolution ${r.resolution_ms.toFixed(3)} ms`);
  for (const [k, v] of Object.entries(r)) {
    if (!v || v.median === undefined) continue;
    console.log(`  ${k.padEnd(40)} median ${v.median.toFixed(3)} ms  p95 ${v.p95.toFixed(3)} ms  max ${v.max.toFixed(3)} ms  n ${v.n}  ` +
      `(${(100 * v.p95 / FRAME).toFixed(1)} % of a ${FRAME} ms frame at p95)`);
  }
}
