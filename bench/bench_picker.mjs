// From a press on a strip's "+" to the plug-in list drawn, in Chromium with the page's own mixer
// at 1280 x 820: the press, the list built with its 27 rows and search field, style and layout,
// up to the next frame (the animation-frame callback, then a task after it, when the frame has
// been handed over for drawing). Against the 16.7 ms frame.
// Run: node bench/bench_picker.mjs [runs]   (default 200 runs after 10 warm-up ones)
import { launch, connectedPage, emitHost } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2]) || 200;
const browser = await launch();
const page = await connectedPage(browser);
await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));

const r = await page.evaluate(async (n) => {
  const plus = document.querySelector('#app .c[data-cn="Guest"] .ib.emp');
  const frame = () => new Promise((res) => requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => res(performance.now());
    ch.port2.postMessage(0);
  }));
  async function one() {
    await frame();
    const t0 = performance.now();
    plus.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    const box = document.querySelector('.pk');
    void box.offsetHeight;
    const built = performance.now() - t0;
    const drawn = (await frame()) - t0;
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return { built, drawn, rows: box.querySelectorAll('.pki').length };
  }
  for (let i = 0; i < 10; i++) await one();
  const built = [], drawn = [];
  let rows = 0;
  for (let i = 0; i < n; i++) { const x = await one(); built.push(x.built); drawn.push(x.drawn); rows = x.rows; }
  let res = Infinity, a = performance.now();
  for (let i = 0; i < 100000 && res > 0.001; i++) {
    const b = performance.now();
    if (b > a) { res = Math.min(res, b - a); a = b; }
  }
  return { built, drawn, rows, res, open: !!document.querySelector('.pk') };
}, runs);

const f = (x) => x.toFixed(2);
function line(label, xs) {
  const t = xs.slice().sort((x, y) => x - y);
  const q = (p) => t[Math.min(t.length - 1, Math.ceil(p * t.length) - 1)];
  console.log(`${label}: median ${f(q(0.5))} ms  p95 ${f(q(0.95))} ms  p99 ${f(q(0.99))} ms  max ${f(t[t.length - 1])} ms`);
}
console.log(`press on "+" to the plug-in list (${r.rows} rows), ${runs} runs  (frame budget 16.7 ms; clock resolution ${r.res.toFixed(3)} ms)`);
line('built and laid out', r.built);
line('to the next frame', r.drawn);
if (r.open) console.log('the last list stayed open: Escape did not close it');
if (page.errors.length) console.log('page errors:', page.errors.map(String));
await browser.close();
