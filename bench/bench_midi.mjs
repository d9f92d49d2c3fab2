// MIDI control surfaces in the real program, beside JACK's own period (64 frames at 48 kHz:
// 1.33 ms): a controller move to the page and on to the phone's echo, a mirror change to the
// MIDI feedback heard by the controller, and a 14-bit fader streaming at 1 kHz (writes to the
// phone per second, the host process's CPU load). A JACK server of its own (dummy back end), the
// controller stand-in tolva-midipeer, the simulated phone. Needs a display and a session bus with
// an unlocked Secret Service, as the end-to-end tests:
//   xvfb-run -a dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//     node bench/bench_midi.mjs [moves]'
// TOLVA_BUILD picks the build folder (default build). Clocks: the peer stamps with the system's
// monotonic clock, as node's hrtime does; the page's clock is tied to it by the closest of 30
// round trips over the DevTools protocol (its error is printed).
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { BUILD, makeHome, startApp, startPhone, pairManually, waitFor } from '../tests/e2e/app.mjs';

const moves = Number(process.argv[2]) || 200;
const SERVER = 'tolva-bench-' + process.pid;
const ENV = { ...process.env, JACK_DEFAULT_SERVER: SERVER, JACK_NO_AUDIO_RESERVATION: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowNs = () => Number(process.hrtime.bigint());

const jack = spawn('jackd', ['-n', SERVER, '-r', '-d', 'dummy', '-r', '48000', '-p', '64'], { env: ENV, stdio: 'ignore' });
// The server is up once jack_lsp can list its ports.
const jackUp = () => new Promise((r) => { const p = spawn('jack_lsp', [], { env: ENV, stdio: 'ignore' }); p.on('exit', (c) => r(c === 0)); });
await waitFor(jackUp, { what: 'the JACK server', everyMs: 100 });
const peerProc = spawn(path.join(BUILD, 'tolva-midipeer'), ['surface'], { env: ENV, stdio: ['pipe', 'pipe', 'ignore'] });
const peerLines = [];
let rest = '';
peerProc.stdout.on('data', (d) => { rest += d; const p = rest.split('\n'); rest = p.pop(); peerLines.push(...p); });
const say = (c) => peerProc.stdin.write(c + '\n');

const home = makeHome();
const phone = await startPhone({ code: '161803', interval: 0, changes: 0 });
const app = await startApp({ home, env: { JACK_DEFAULT_SERVER: SERVER, JACK_NO_AUDIO_RESERVATION: '1' } });

function stats(ms) {
  const t = ms.slice().sort((a, b) => a - b);
  const q = (x) => t[Math.min(t.length - 1, Math.ceil(x * t.length) - 1)];
  return `median ${q(0.5).toFixed(2)} ms  p99 ${q(0.99).toFixed(2)} ms  min ${t[0].toFixed(2)} ms  (${t.length} samples)`;
}

// Page clock (performance.now, ms) minus the monotonic clock (ms), from the tightest round trip.
async function pageOffset() {
  let best = null;
  for (let i = 0; i < 30; i++) {
    const a = nowNs();
    const p = await app.evaluate('performance.now()');
    const b = nowNs();
    if (!best || b - a < best.rt) best = { rt: b - a, off: p - (a + b) / 2e6 };
  }
  return best;
}

function cpuSeconds(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100; // utime + stime, in clock ticks of 1/100 s
}

try {
  await waitFor(() => peerLines.includes('ready'), { what: 'the peer' });
  const tag = await pairManually(app, phone);
  await app.click('#mdi');
  await waitFor(async () => (await app.evaluate(`[...document.querySelectorAll('#mdin option')].map((o) => o.value).join()`)).includes('surface:out'),
    { what: 'the peer among the ports', timeoutMs: 15000 });
  await app.evaluate(`(() => { for (const [s, v] of [['#mdin', 'surface:out'], ['#mdout', 'surface-in:in']]) {
    const e = document.querySelector(s); e.value = v; e.dispatchEvent(new Event('change')); } return true; })()`);
  await app.evaluate(`AM.surface.importText(JSON.stringify({ v: 1, preset: 'none', maps: [
    { t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'jump' },
    { t: 'FADER|Mic 2', m: { k: 'bend', ch: 1 }, mode: 'jump' },
    { t: 'FADER|Guest', m: { k: 'cc14', ch: 2, n: 1 }, mode: 'jump' }] })), document.getElementById('mdx').click(), true`);
  await sleep(1500);
  // In the page: the arrival of each controller value, and the phone's echo of each fader write.
  await app.evaluate(`(() => { const b = window.__JUCE__.backend; window.__midiAt = {}; window.__echoAt = {}; window.__echoes = [];
    b.addEventListener('midi', (e) => { if (e && e.t === 'in') for (const m of e.m) if (m[0] === 0xB0 && m[1] === 7) window.__midiAt[m[2]] = performance.now(); });
    b.addEventListener('rm', (l) => { if (l.indexOf('"o":') < 0) return; const m = JSON.parse(l);
      if (m.t === 'p') { window.__echoes.push([m.k, performance.now()]); if (m.k === 'FADER|Mic 1') window.__echoAt[m.v] = performance.now(); } });
    return true; })()`);
  const { rt, off } = await pageOffset();

  // 1. A controller move: to the page's MIDI event, and to the phone's echo of the fader write.
  const toPage = [], toEcho = [];
  let lost = 0;
  for (let i = 0; i < moves; i++) {
    const v = 40 + (i % 80); // distinct levels, none at the bottom
    const db = await app.evaluate(`Math.round(AM.p2d(${v} / 127) * 10) / 10`);
    // A message JACK dropped (the dummy back end under load) is sent again; only the attempt
    // that arrived counts.
    let r = null, t0 = 0;
    for (let attempt = 0; attempt < 5 && !r; attempt++) {
      const from = peerLines.length;
      say('send B0 07 ' + v.toString(16));
      const sent = await waitFor(() => peerLines.slice(from).find((l) => l.startsWith('sent ')), { what: 'sent' });
      t0 = Number(sent.split(' ')[1]) / 1e6 + off;
      r = await waitFor(() => app.evaluate(`(window.__echoAt[${db}] !== undefined && window.__midiAt[${v}] !== undefined) ? [window.__midiAt[${v}], window.__echoAt[${db}]] : null`),
        { what: 'the echo of ' + v, timeoutMs: 1000 }).catch(() => null);
    }
    if (!r) { lost++; continue; }
    toPage.push(r[0] - t0);
    toEcho.push(r[1] - t0);
    await app.evaluate(`(delete window.__midiAt[${v}], delete window.__echoAt[${db}], true)`);
    await sleep(20);
  }

  // 2. A change in the mirror (written as the session writes a phone's change) to the motor
  // fader's pitch bend heard by the controller.
  const feedback = [];
  let lostOut = 0;
  for (let i = 0; i < moves; i++) {
    const db = -40 + (i % 80) * 0.5;
    const from = peerLines.length;
    const t0 = await app.evaluate(`(() => { AM.ST['FADER|Mic 2'] = ${db}; const t = performance.now(); AM.targets.changed(); return t; })()`);
    const want = await app.evaluate(`Math.round(AM.d2p(${db}) * 16383)`);
    const hex = [0xE1, want & 0x7f, want >> 7].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    const got = await waitFor(() => peerLines.slice(from).find((l) => l.startsWith('in ') && l.endsWith(hex)), { what: 'the bend ' + hex, timeoutMs: 2000 }).catch(() => null);
    if (!got) { lostOut++; continue; }
    feedback.push(Number(got.split(' ')[1]) / 1e6 + off - t0);
    await sleep(20);
  }

  // 3. A 14-bit fader streaming at 1 kHz for 3 s.
  await app.evaluate('(window.__echoes = [], true)');
  const pid = app.proc.pid;
  const idle0 = cpuSeconds(pid); await sleep(3000); const idle = (cpuSeconds(pid) - idle0) / 3;
  const from = peerLines.length;
  const c0 = cpuSeconds(pid), w0 = Date.now();
  say('bend14 3000 1000 2 1');
  await waitFor(() => peerLines.slice(from).some((l) => l.startsWith('sent ')), { what: 'the stream', timeoutMs: 10000 });
  const busy = (cpuSeconds(pid) - c0) / ((Date.now() - w0) / 1000);
  await sleep(500);
  const writes = (await app.evaluate('window.__echoes')).filter((e) => e[0] === 'FADER|Guest');
  const span = (writes[writes.length - 1][1] - writes[0][1]) / 1000;

  console.log('command: node bench/bench_midi.mjs ' + moves + ' (JACK dummy back end, 48 kHz, 64 frames: period 1.33 ms)');
  console.log(`page clock tied to the monotonic clock within ±${(rt / 2e6).toFixed(2)} ms`);
  console.log('controller CC -> the page\'s MIDI event (JACK, RtMidi, batch, message thread, bridge): ' + stats(toPage));
  console.log('controller CC -> the phone\'s echo of the fader write at the page (adds page -> host -> phone -> host -> page): ' + stats(toEcho));
  console.log('mirror change -> pitch bend heard by the controller (page, bridge, RtMidi, JACK): ' + stats(feedback));
  console.log(`controller moves lost and sent again: ${lost} of ${moves} never arrived`);
  console.log(`feedback messages the controller never heard: ${lostOut} of ${moves}`);
  console.log('goal: within one period plus 2 ms (3.33 ms) at p99 for the MIDI legs');
  console.log(`14-bit fader at 1 kHz for 3 s: ${writes.length} writes to the phone, ${(writes.length / span).toFixed(1)} per second `
    + `(at most one per 16 ms batch: 62.5/s); host process CPU ${(busy * 100).toFixed(1)} % of a core while streaming, ${(idle * 100).toFixed(1)} % idle`);
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
  peerProc.stdin.end('quit\n');
  jack.kill('SIGTERM');
}
