// The paste of Mic 1's whole chain onto Guest, timed inside the page: shared by the headless
// benchmark (bench_paste.mjs) and the one in the program's own engine (bench_fader_e2e.mjs).

// Runs in the page, once the mixer is drawn from fullChain(). Each run opens the paste dialog,
// waits for a frame, then presses "Paste": the press runs every write (through the store, the
// change hook and the session to the bridge) and then the mixer's rebuild with its layout, which
// is timed on its own. Resolves with the times per run and the clock's resolution.
export async function pasteRuns({ runs, warm, gapMs }) {
  const host = document.getElementById('app');
  const frame = () => new Promise((res) => requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => res(performance.now());
    ch.port2.postMessage(0);
  }));
  AM.copyChannel('Mic 1');
  document.querySelector('.ckl .ckf .pri').click();
  const build = AM.build, hook = AM.hook;
  let rebuild = 0, sent = 0;
  AM.build = () => { const a = performance.now(); build(); void host.offsetHeight; rebuild = performance.now() - a; };
  AM.hook = (...a) => { sent++; return hook(...a); };
  async function one() {
    AM.pasteChannel('Guest');
    await frame();
    const ok = document.querySelector('.ckl .ckf .pri');
    rebuild = 0; sent = 0;
    const t0 = performance.now();
    ok.click();
    const total = performance.now() - t0;
    const drawn = (await frame()) - t0;
    if (gapMs) await new Promise((res) => setTimeout(res, gapMs));
    return { writes: total - rebuild, rebuild, total, drawn, sent };
  }
  const out = { writes: [], rebuild: [], total: [], drawn: [], sent: 0 };
  try {
    for (let i = 0; i < warm; i++) await one();
    for (let i = 0; i < runs; i++) {
      const x = await one();
      for (const k of ['writes', 'rebuild', 'total', 'drawn']) out[k].push(x[k]);
      out.sent = x.sent;
    }
  } finally {
    AM.build = build;
    AM.hook = hook;
  }
  let res = Infinity, a = performance.now();
  for (let i = 0; i < 100000 && res > 0.001; i++) {
    const b = performance.now();
    if (b > a) { res = Math.min(res, b - a); a = b; }
  }
  out.res = res;
  out.slots = [...document.querySelectorAll('#app .c[data-cn="Guest"] .ig .ib')].filter((b) => !b.hidden).length;
  return out;
}

// Median, 95th and 99th percentile of each timing, against the 16.7 ms frame.
export function report(where, r) {
  const f = (x) => x.toFixed(2);
  console.log(`paste of Mic 1's full channel strip chain onto Guest, ${where}: ${r.sent} messages per paste, ` +
    `${r.writes.length} runs  (frame budget 16.7 ms; clock resolution ${r.res.toFixed(3)} ms)`);
  const labels = { writes: 'every write and its message', rebuild: 'the rebuild that follows (with layout)',
    total: 'the press on Paste, both together', drawn: 'to the next frame' };
  for (const k of Object.keys(labels)) {
    const t = r[k].slice().sort((x, y) => x - y);
    const q = (p) => t[Math.min(t.length - 1, Math.ceil(p * t.length) - 1)];
    console.log(`${labels[k]}: median ${f(q(0.5))} ms  p95 ${f(q(0.95))} ms  p99 ${f(q(0.99))} ms  max ${f(t[t.length - 1])} ms`);
  }
}
