// The dock's repaint for one "ctl" from the phone, as it arrives ten times a second while pads
// play: from the host event through the parse and the in-place paint (and, separately, with the
// translation observer's turn and the style and layout work it causes), in Debian's Chromium,
// against the 16.7 ms frame. Run: node bench/bench_dock.mjs [samples]
// The repaint alone is timed over batches of reports (the page clock reads in 0.1 ms steps); with
// layout, each report is timed on its own frame.
//
// Three loads on the pads page: "same" (the report unchanged: nothing to write, the usual case),
// "playing" (one pad starts and another stops each report: two cells change class), and
// "renamed" (every pad's name and colour new: all sixteen cells rewritten, the worst case).
import { launch, openPage } from '../tests/web/harness.mjs';

const SAMPLES = Number(process.argv[2]) || 300;
const BATCH = 20;

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return { median: q(0.5), p95: q(0.95), p99: q(0.99), max: s[s.length - 1] };
}

const browser = await launch();
const page = await openPage(browser, {
  natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true },
  viewport: { width: 1280, height: 820 },
});
await page.waitForLoadState('load');

const result = await page.evaluate(async ([samples, BATCH]) => {
  const emit = (msg) => window.__hostEmit('rm', JSON.stringify(msg));
  const COLOURS = ['#c05050', '#5090c0', '#c0a040', '#60b060', '#a060c0', '#4a8a8a', '#c07030', '#8a7a50'];
  const buttons = Array.from({ length: 16 }, (_, i) => (i < 7 ? { n: 'Mute\nMic ' + i, on: i % 2, k: i > 3 ? 1 : 0 } : { n: '' }));
  const pads = (tag) => Array.from({ length: 16 }, (_, i) => (i < 12
    ? { n: 'Pad sound ' + i + tag, h: true, c: COLOURS[(i + tag.length) % COLOURS.length] } : { n: '', h: false, c: '' }));
  emit({ t: 'welcome', tag: 'pc', name: 'Bench', ver: '1.0.0' });
  emit({ t: 'state', s: { st: {}, byp: {} } });
  emit({ t: 'ctl', b: buttons, p: pads(''), pl: 0 });
  document.getElementById('dk1').click();
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  await frame();

  const loads = {
    same: () => ({ t: 'ctl', b: buttons, p: pads(''), pl: 5 }),
    playing: (i) => ({ t: 'ctl', b: buttons, p: pads(''), pl: (1 << (i % 12)) | (1 << ((i + 5) % 12)) }),
    renamed: (i) => ({ t: 'ctl', b: buttons, p: pads(i % 2 ? 'x' : 'yy'), pl: 0 }),
  };
  const out = {};
  for (const withLayout of [false, true]) {
    const key = withLayout ? 'withLayout' : 'script';
    out[key] = {};
    for (const [name, make] of Object.entries(loads)) {
      const xs = [];
      for (let i = 0; i < samples; i++) {
        await frame();
        if (withLayout) {
          const msg = make(i);
          const t0 = performance.now();
          emit(msg);
          await null;                        // the translation observer's turn
          void document.body.offsetHeight;
          xs.push(performance.now() - t0);
        } else {
          // The clock reads in 0.1 ms steps: a batch of BATCH reports, each one a change.
          const msgs = Array.from({ length: BATCH }, (_, j) => make(i * BATCH + j));
          const t0 = performance.now();
          for (const m of msgs) emit(m);
          xs.push((performance.now() - t0) / BATCH);
        }
      }
      out[key][name] = xs;
    }
  }
  let step = Infinity;
  for (let i = 0; i < 2000; i++) { const a = performance.now(); let b = a; while (b === a) b = performance.now(); step = Math.min(step, b - a); }
  return { out, step, cells: document.querySelectorAll('#dg .dc').length };
}, [SAMPLES, BATCH]);

await browser.close();
console.log(`command: node bench/bench_dock.mjs ${SAMPLES}`);
console.log(`dock repaint per "ctl", ${result.cells} cells, pads page, Chromium headless; frame budget 16.7 ms; ` +
  `clock resolution ${result.step.toFixed(3)} ms (repaint only: per report of a batch of ${BATCH}, so ${(result.step / BATCH).toFixed(3)} ms)`);
for (const key of ['script', 'withLayout']) {
  for (const load of ['same', 'playing', 'renamed']) {
    const s = stats(result.out[key][load]);
    console.log(`${key === 'script' ? 'repaint only      ' : 'repaint + layout  '} ${load.padEnd(7)} n=${String(result.out[key][load].length).padStart(3)}` +
      `  median ${s.median.toFixed(3)} ms  p95 ${s.p95.toFixed(3)} ms  p99 ${s.p99.toFixed(3)} ms  max ${s.max.toFixed(3)} ms` +
      `  (${(s.p95 / 16.7 * 100).toFixed(2)} % of a frame at p95)`);
  }
}
