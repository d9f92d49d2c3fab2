// One full desktop build of the mixer (both passes) from the default state at 1280 x 820, in Chromium.
// Run: node bench/bench_build.mjs [runs]   (default 60 runs after 5 warm-up builds)
// Prints median, 95th percentile, min and max in milliseconds against the 16.7 ms frame budget, and
// the resolution of the page clock the figures were taken with.
import { launch, openPage, emitHost } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2]) || 60;
const browser = await launch();
const page = await openPage(browser, {
  query: '?lang=en',
  viewport: { width: 1280, height: 820 },
  natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true },
});
await page.waitForLoadState('load');
await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'bench', name: 'Bench', ver: '1.0.7' }));
await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));

const r = await page.evaluate(async (n) => {
  // Layout is part of the cost: each build ends with a forced layout, as the second pass measures.
  const one = () => {
    const t0 = performance.now();
    window.build();
    void document.getElementById('app').offsetHeight;
    return performance.now() - t0;
  };
  for (let i = 0; i < 5; i++) one();
  const times = [];
  for (let i = 0; i < n; i++) {
    times.push(one());
    await new Promise((res) => setTimeout(res, 0));
  }
  let res = Infinity, a = performance.now();
  for (let i = 0; i < 100000 && res > 0.001; i++) {
    const b = performance.now();
    if (b > a) { res = Math.min(res, b - a); a = b; }
  }
  return { times, res, strips: document.querySelectorAll('#app .c').length, zoom: document.getElementById('app').style.zoom };
}, runs);

const t = r.times.slice().sort((x, y) => x - y);
const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
const f = (x) => x.toFixed(2);
console.log(`build (two passes), ${r.strips} strips, zoom ${r.zoom}, ${t.length} runs`);
console.log(`median ${f(pick(0.5))} ms  p95 ${f(pick(0.95))} ms  min ${f(t[0])} ms  max ${f(t[t.length - 1])} ms` +
  `  (frame budget 16.7 ms; clock resolution ${r.res.toFixed(3)} ms)`);
if (page.errors.length) console.log('page errors:', page.errors.map(String));
await browser.close();
