// The manual viewer's first opening, in Chromium at 1280 x 820: building the viewer from the
// manual (some 38 000 characters of markup per language), filling the chapter picker and laying the body out, and then
// until the next frame has been drawn. Each run is a freshly loaded page, since the viewer is built
// once per page.
// Run: node bench/bench_manual.mjs [runs]   (default 40 runs per language after 3 warm-up loads)
// Needs a build (the manual is generated into the build's web folder; TOLVA_BUILD names the build).
// Prints median, 95th percentile, min and max in milliseconds against the 16.7 ms frame budget, and
// the resolution of the page clock the figures were taken with.
import { launch, openPage } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2]) || 40;
const browser = await launch();

async function measure(lang) {
  const page = await openPage(browser, {
    query: '?lang=' + lang,
    viewport: { width: 1280, height: 820 },
    natives: { rmPhones: '() => []', rmInfo: '() => (' + JSON.stringify({ lang }) + ')' },
  });
  const built = [], framed = [];
  let res = Infinity, size = 0;
  for (let i = 0; i < runs + 3; i++) {
    await page.reload();
    await page.waitForLoadState('load');
    const r = await page.evaluate(() => new Promise((done) => {
      const t0 = performance.now();
      AM.openManual(document.getElementById('mnc'));
      void document.getElementById('mnb').offsetHeight; // the layout the picker's scroll relies on
      const t1 = performance.now();
      // The frame that shows the viewer: after the next animation frame has been produced.
      requestAnimationFrame(() => setTimeout(() => {
        const t2 = performance.now();
        let step = Infinity, a = performance.now();
        for (let k = 0; k < 100000 && step > 0.001; k++) {
          const b = performance.now();
          if (b > a) { step = Math.min(step, b - a); a = b; }
        }
        done({ built: t1 - t0, framed: t2 - t0, step, size: document.getElementById('mnb').innerHTML.length,
          heads: document.querySelectorAll('#mns option').length - 1 });
      }, 0));
    }));
    if (r.heads < 1) throw new Error('the manual did not load (no chapters); build first');
    if (i < 3) continue;
    built.push(r.built);
    framed.push(r.framed);
    res = Math.min(res, r.step);
    size = r.size;
  }
  await page.context().close();
  return { built, framed, res, size };
}

const f = (x) => x.toFixed(2);
function report(label, xs, res) {
  const t = xs.slice().sort((a, b) => a - b);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  console.log(`  ${label}: median ${f(pick(0.5))} ms  p95 ${f(pick(0.95))} ms  min ${f(t[0])} ms  max ${f(t[t.length - 1])} ms` +
    `  (frame budget 16.7 ms; clock resolution ${res.toFixed(3)} ms)`);
}

console.log(`command: node bench/bench_manual.mjs ${runs}`);
for (const lang of ['en', 'id']) {
  const r = await measure(lang);
  console.log(`manual viewer, first opening, ${lang}: ${r.size} characters of manual, ${r.built.length} fresh pages`);
  report('built and laid out', r.built, r.res);
  report('until the next frame', r.framed, r.res);
}
await browser.close();
