// Effect editor speed in Debian's Chromium: mounting the heaviest editors and one knob-drag step
// (store write, control repaint, picture redraw, layout), against the 16.7 ms frame.
//   node bench/bench_editor.mjs [runs]
import { launch, openPage, barePage } from '../tests/web/harness.mjs';

const RUNS = Number(process.argv[2]) || 300;
const browser = await launch();
const page = await openPage(browser, { html: barePage(['common.js', 'i18n.js', 'strip.js'],
  '<div id="host" style="width:720px"></div>'), query: '?lang=id' });

const result = await page.evaluate((RUNS) => {
  AM.noDenoiseGraph = true;
  const host = document.getElementById('host');
  function stats(xs) {
    const s = xs.slice().sort((a, b) => a - b), q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
    return { median: q(0.5), p95: q(0.95), min: s[0], max: s[s.length - 1], n: s.length };
  }
  function time(fn) {
    const xs = [];
    for (let i = 0; i < 20; i++) fn(i);          // warm up
    for (let i = 0; i < RUNS; i++) {
      const t0 = performance.now();
      fn(i);
      host.getBoundingClientRect();              // style and layout belong to the cost
      xs.push(performance.now() - t0);
    }
    return stats(xs);
  }
  // The clock's step: the smallest non-zero difference between two readings.
  let res = Infinity;
  for (let i = 0; i < 20000; i++) { const a = performance.now(), b = performance.now(); if (b > a) res = Math.min(res, b - a); }

  const out = { resolution_ms: res, have: { mountEq: typeof AM.mountEq === 'function', G: !!AM.G, mountStrip: typeof AM.mountStrip === 'function' } };
  const fresh = () => { AM.ST = {}; AM._init = {}; AM.H = {}; };
  out['mount EQ@Mic 1'] = time(() => { fresh(); AM.mountEditor(host, 'EQ@Mic 1'); });
  out['mount Harm'] = time(() => { fresh(); AM.mountEditor(host, 'Harm'); });
  out['mount Harm@Mic 1'] = time(() => { fresh(); AM.mountEditor(host, 'Harm@Mic 1'); });
  if (typeof AM.mountStrip === 'function') out['mount vocal strip Mic 1'] = time(() => { fresh(); AM.mountStrip(host, { strip: 'Mic 1' }); });

  // One drag step: a pointer move on a mounted knob, as the page receives it.
  function dragStep(id, name) {
    fresh();
    AM.mountEditor(host, id);
    const svg = host.querySelector('svg[aria-label="' + name + '"]');
    const r = svg.getBoundingClientRect(), x = r.left + r.width / 2;
    let y = r.top + r.height / 2, dir = -1;
    svg.dispatchEvent(new PointerEvent('pointerdown', { pointerId: 7, pointerType: 'mouse', button: 0, buttons: 1, clientX: x, clientY: y, bubbles: true }));
    const s = time(() => {
      if (y < r.top - 200) dir = 1; else if (y > r.top + 200) dir = -1;
      y += dir * 3;
      svg.dispatchEvent(new PointerEvent('pointermove', { pointerId: 7, pointerType: 'mouse', buttons: 1, clientX: x, clientY: y, bubbles: true }));
    });
    svg.dispatchEvent(new PointerEvent('pointerup', { pointerId: 7, pointerType: 'mouse', button: 0, clientX: x, clientY: y, bubbles: true }));
    return s;
  }
  out['drag step Comp@Mic 1 Threshold'] = dragStep('Comp@Mic 1', 'Threshold');
  out['drag step Harm V1 Level'] = dragStep('Harm', 'V1 Level');
  // The EQ's drag step repaints the touch graph when it is there.
  out['drag step EQ@Mic 1 HP Freq'] = dragStep('EQ@Mic 1', 'HP Freq');

  // The Harmonizer's live picture, once per 150 ms tick.
  if (AM.G && AM.G.Harm) {
    fresh();
    const gph = document.createElement('div');
    host.textContent = '';
    host.appendChild(gph);
    const V = (n) => Number(AM.V('Harm', n));
    out['Harm live picture tick'] = time(() => { gph.innerHTML = AM.G.Harm(V, 0); });
  }
  return out;
}, RUNS);

await browser.close();
const FRAME = 16.7;
console.log(`effect editor, ${RUNS} runs each, performance.now resolution ${result.resolution_ms.toFixed(3)} ms`);
console.log(`present: touch EQ ${result.have.mountEq}, pictures ${result.have.G}, vocal strip ${result.have.mountStrip}`);
for (const [k, v] of Object.entries(result)) {
  if (!v || v.median === undefined) continue;
  console.log(`${k.padEnd(34)} median ${v.median.toFixed(3)} ms  p95 ${v.p95.toFixed(3)} ms  max ${v.max.toFixed(3)} ms  ` +
    `(${(100 * v.p95 / FRAME).toFixed(1)} % of a ${FRAME} ms frame at p95)`);
}
