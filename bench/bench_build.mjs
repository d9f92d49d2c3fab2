// One full desktop build of the mixer at 1280 x 820, in Chromium: from the default (fresh) state,
// from a state with all six insert slots of every strip filled, from one with every strip's six
// sends filled, and from both together. Each state is built two ways: with a name changed before
// every build, so the measuring pass runs (a new state, a name, a slot: both passes), and as it
// stands, so the measured sizes hold (a resize, a lock or a send: one pass). First, a resize's
// rebuild as the session makes it, with the window going back and forth between two sizes.
// Run: node bench/bench_build.mjs [runs]   (default 60 runs after 5 warm-up builds, per state)
// Prints median, 95th percentile, min and max in milliseconds against the 16.7 ms frame budget, and
// the resolution of the page clock the figures were taken with. Then, from a browser trace, the
// style and layout work that follows each build until the meters have drawn (the frames after the
// build and the first meter refreshes), which the timing above does not see.
import { launch, connectedPage, emitHost } from '../tests/web/harness.mjs';
import { fullInserts, fullSends } from './states.mjs';

const runs = Number(process.argv[2]) || 60;
const browser = await launch();
const page = await connectedPage(browser);
async function measure(label, st) {
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st, byp: {} } }));
  // Levels on every channel, as a playing phone reports them, so the meters light after each build.
  await emitHost(page, 'rm', JSON.stringify({ t: 'm', v: Array(30).fill(-18).join(',') }));

  for (const measured of [true, false]) await measureOne(label, measured);
}

async function measureOne(label, measured) {
  const r = await page.evaluate(async ([n, measured]) => {
    let flip = 0;
    // Layout is part of the cost: each build ends with a forced layout, as the second pass measures.
    const one = () => {
      if (measured) AM.direct('NAME|Mic 1', 'Mic ' + (flip++ % 2 ? 'satu' : 'one'));
      const t0 = performance.now();
      AM.build();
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
    if (measured) AM.direct('NAME|Mic 1', 'Mic 1');
    return { times, res, strips: document.querySelectorAll('#app .c').length, zoom: document.getElementById('app').style.zoom };
  }, [runs, measured]);

  const t = r.times.slice().sort((x, y) => x - y);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  const f = (x) => x.toFixed(2);
  console.log(`${label}: ${measured ? 'build that measures (two passes)' : 'build with the sizes known (one pass)'},` +
    ` ${r.strips} strips, zoom ${r.zoom}, ${t.length} runs`);
  console.log(`median ${f(pick(0.5))} ms  p95 ${f(pick(0.95))} ms  min ${f(t[0])} ms  max ${f(t[t.length - 1])} ms` +
    `  (frame budget 16.7 ms; clock resolution ${r.res.toFixed(3)} ms)`);

  // Style, layout and paint in the 200 ms after a build (marked in the trace by console.timeStamp):
  // the first frame and the first meter drawings; once per state, after the builds of one pass.
  if (measured) return;
  const WORK = new Set(['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint']);
  const after = [];
  for (let i = 0; i < 12; i++) {
    await page.evaluate(() => new Promise((res) => setTimeout(res, 100)));
    await browser.startTracing(page, { categories: ['devtools.timeline'] });
    await page.evaluate(() => { AM.build(); void document.getElementById('app').offsetHeight; console.timeStamp('built'); });
    await page.evaluate(() => new Promise((res) => setTimeout(res, 200)));
    const ev = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
    const mark = ev.find((e) => e.name === 'TimeStamp' && e.args && e.args.data && e.args.data.message === 'built');
    if (!mark) continue;
    after.push(ev.filter((e) => e.ph === 'X' && WORK.has(e.name) && e.ts >= mark.ts).reduce((s, e) => s + e.dur / 1000, 0));
  }
  after.sort((x, y) => x - y);
  if (after.length) {
    console.log(`style, layout and paint in the 200 ms after a build: median ${f(after[Math.ceil(after.length / 2) - 1])} ms` +
      `  max ${f(after[after.length - 1])} ms  (${after.length} builds)`);
  }
}

// A resize's rebuild, from the first pass of the mount to the laid-out mixer, with the window
// going back and forth between two sizes (each crossing a zoom step), as a user drags its edge.
async function resizes(label, st) {
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st, byp: {} } }));
  await page.evaluate(() => {
    window.__rebuilds = [];
    if (window.__timedMount) return;
    const real = AM.mountMixer;
    window.__timedMount = true;
    AM.mountMixer = function (host) {
      const t0 = performance.now(), measuring = host.classList.contains('meas');
      if (!window.__open) window.__open = { t0, passes: 0 };
      window.__open.passes++;
      const out = real.apply(this, arguments);
      if (!measuring) {
        void host.offsetHeight;
        window.__rebuilds.push([performance.now() - window.__open.t0, window.__open.passes]);
        window.__open = null;
      }
      return out;
    };
  });
  const sizes = [{ width: 1360, height: 860 }, { width: 1280, height: 820 }];
  for (let i = 0; i < Math.min(runs, 40) + 3; i++) {
    const before = await page.evaluate(() => window.__rebuilds.length);
    await page.setViewportSize(sizes[i % 2]);
    await page.waitForFunction((n) => window.__rebuilds.length > n, before);
  }
  const r = await page.evaluate(() => window.__rebuilds.slice(3));
  const t = r.map((x) => x[0]).sort((a, b) => a - b), passes = r.map((x) => x[1]);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  console.log(`${label}: a resize's rebuild (1280 x 820 <-> 1360 x 860), ${t.length} resizes, ` +
    `${passes.filter((p) => p === 1).length} of them in one pass`);
  console.log(`median ${pick(0.5).toFixed(2)} ms  p95 ${pick(0.95).toFixed(2)} ms  min ${t[0].toFixed(2)} ms` +
    `  max ${t[t.length - 1].toFixed(2)} ms  (frame budget 16.7 ms)`);
  await page.setViewportSize({ width: 1280, height: 820 });
}

await resizes('default state', {});
await resizes('every strip\'s inserts and sends filled', Object.assign(fullInserts(), fullSends()));
await page.waitForTimeout(500);
await measure('default state', {});
await measure('every strip\'s inserts filled', fullInserts());
await measure('every strip\'s sends filled', fullSends());
await measure('every strip\'s inserts and sends filled', Object.assign(fullInserts(), fullSends()));
if (page.errors.length) console.log('page errors:', page.errors.map(String));
await browser.close();
