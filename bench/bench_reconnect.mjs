// From the phone reachable again to the mixer back on screen, in the real program, over repeated
// drops: the simulated phone is killed (SIGKILL) mid-session and started again with its pairing
// file as soon as the connect screen shows the reason; the page retries by itself. Each drop names
// the backoff step (the wait before the attempt that came back) and splits the figure into the
// wait left on the countdown and the attempt itself (connect, handshake, proof, state, mixer built
// and the next frame drawn).
// Needs a display and a session bus with an unlocked Secret Service, and the program's fixed UDP
// port to itself, as the end-to-end tests:
//   unshare -n bash -c 'ip link set lo up; source <(sed -n "/^with_desktop_session()/,/^}/p" tolva.sh);
//     with_desktop_session node bench/bench_reconnect.mjs [drops] [failed attempts first]'
// TOLVA_BUILD picks the build folder (default build).
import net from 'node:net';
import path from 'node:path';
import { makeHome, startApp, startPhone, freePort, waitFor } from '../tests/e2e/app.mjs';

const drops = Number(process.argv[2]) || 10;
// How many attempts find nobody before the phone starts again (0: it starts during the first wait).
const failures = Number(process.argv[3]) || 0;
const UID = 'be4c0123456789abcdef0123456789ab';

// In the page: epoch times of the attempt going out and of the first frame with the mixer back,
// and the countdowns shown since the drop.
const WATCH = `(() => {
  const w = window.__rcw = { attempt: 0, back: 0, waits: [], counting: false };
  const rct = document.getElementById('rct'), on = document.getElementById('on');
  new MutationObserver(() => {
    const t = rct.textContent, m = /(?:dalam|in) (\\d+) s/.exec(t);
    // A countdown's first second names its step; the attempt ends it.
    if (m && !w.counting) { w.waits.push(Number(m[1])); w.counting = true; }
    if (t === 'Menyambung ulang...' || t === 'Reconnecting...') { w.attempt = Date.now(); w.counting = false; }
  }).observe(rct, { childList: true, characterData: true, subtree: true });
  new MutationObserver(() => {
    if (on.hidden || w.back) return;
    requestAnimationFrame(() => { w.back = Date.now(); });
  }).observe(on, { attributes: true, attributeFilter: ['hidden'] });
  return true;
})()`;

const stats = (xs) => {
  const t = xs.slice().sort((a, b) => a - b);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  const mean = t.reduce((a, b) => a + b, 0) / t.length;
  const sd = Math.sqrt(t.reduce((a, b) => a + (b - mean) ** 2, 0) / t.length);
  return `median ${pick(0.5).toFixed(0)} ms  p95 ${pick(0.95).toFixed(0)} ms  min ${t[0].toFixed(0)}  max ${t[t.length - 1].toFixed(0)}  cv ${(sd / mean).toFixed(2)}`;
};

// The anchor: a plain TCP connect on loopback, what any reconnect costs at the least.
async function rawConnect(port, n = 50) {
  const times = [];
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    await new Promise((resolve, reject) => {
      const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(); });
      s.once('error', reject);
    });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.ceil(n / 2) - 1];
}

const home = makeHome();
const pairing = path.join(home.dir, 'phone-pairings.json');
const port = await freePort();
const phoneOpts = { uid: UID, listen: '127.0.0.1', port, interval: 250, state: pairing };
let phone = await startPhone({ ...phoneOpts, code: '141421' });
const app = await startApp({ home });
const rows = [];
try {
  await app.call('rmConnect', '127.0.0.1', port, phone.code);
  await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
    { what: 'the mixer' });
  // The page's own connect screen must know the phone it was connected to: pick it as a user would.
  await app.evaluate(`document.getElementById('dc').click(), true`);
  await waitFor(() => app.evaluate(`document.querySelectorAll('#dl .dev').length === 1`), { what: 'the phone listed' });
  await app.click('#dl .dev');
  await app.click('#nx');
  await app.click('#ok');
  await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
    { what: 'the mixer by the stored pairing' });

  const anchor = await rawConnect(port);
  for (let i = 0; i < drops; i++) {
    await app.evaluate(WATCH);
    const gone = new Promise((resolve) => phone.proc.once('exit', resolve));
    phone.proc.kill('SIGKILL');
    await gone;
    await waitFor(() => app.evaluate(`!document.getElementById('rcl').hidden && window.__rcw.waits.length > ${failures}`),
      { what: 'the countdown', timeoutMs: 120000, everyMs: 5 });
    phone = await startPhone(phoneOpts);
    const reachable = Date.now();
    await waitFor(() => app.evaluate('window.__rcw.back'), { what: 'the mixer back', timeoutMs: 60000, everyMs: 5 });
    const w = await app.evaluate('window.__rcw');
    const step = w.waits.length ? w.waits[w.waits.length - 1] : 0;
    rows.push({ total: w.back - reachable, wait: Math.max(0, w.attempt - reachable), attempt: w.back - w.attempt, step,
      stepNo: w.waits.length });
    // Settle: meters flowing again before the next drop.
    await new Promise((r) => setTimeout(r, 500));
  }

  console.log(`command: node bench/bench_reconnect.mjs ${drops} ${failures}  (real program, simulated phone on loopback, SIGKILL and restart)`);
  for (const [i, r] of rows.entries()) {
    console.log(`drop ${i + 1}: back in ${r.total} ms (step ${r.stepNo}, a ${r.step} s wait; ${r.wait} ms of it waiting, ${r.attempt} ms the attempt)`);
  }
  console.log(`phone reachable -> mixer on screen, ${rows.length} drops: ${stats(rows.map((r) => r.total))}`);
  console.log(`  of which the attempt (rmConnect -> first frame with the mixer): ${stats(rows.map((r) => r.attempt))}`);
  console.log(`anchor: plain TCP connect on loopback, median ${anchor.toFixed(2)} ms; the 16.7 ms frame; clock resolution 1 ms (epoch ms in page and bench)`);
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
