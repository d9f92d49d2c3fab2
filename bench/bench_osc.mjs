// OSC through the real program and the simulated phone, over loopback, beside a plain UDP round
// trip between two sockets of this process:
//   1. an OSC fader message to the phone having it: the phone's receipt is seen by its echo at
//      the page (it applies the line, then reports it back with our tag), so the figure is
//      OSC -> host -> page -> host -> phone -> host -> page, an upper bound of the one way;
//   2. a change made on the phone to the OSC message at a subscriber: a dock mute button pressed
//      by OSC makes the phone switch the strip's mute itself and report it as its own change
//      (without our tag); timed from that line reaching the page to the subscriber's socket, and
//      whole, from the press.
// Both cross two processes, so both clocks are the wall clock (performance.timeOrigin + now()).
// Needs a display and a session bus with an unlocked Secret Service, as the end-to-end tests:
//   xvfb-run -a dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//     node bench/bench_osc.mjs [messages]'
// TOLVA_BUILD picks the build folder (default build).
import dgram from 'node:dgram';

import { makeHome, startApp, startPhone, waitFor, freePort, pairManually } from '../tests/e2e/app.mjs';

const runs = Number(process.argv[2]) || 200;
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- a little OSC of our own: the sender side of the bench ----
function oscString(s) {
  const b = Buffer.alloc((Buffer.byteLength(s) + 4) & ~3);
  b.write(s);
  return b;
}
function oscMessage(address, types, values) {
  const args = values.map((v, i) => {
    const b = Buffer.alloc(4);
    if (types[i] === 'f') b.writeFloatBE(v); else b.writeInt32BE(v);
    return b;
  });
  return Buffer.concat([oscString(address), oscString(',' + types), ...args]);
}
function oscAddress(buf) { return buf.toString('latin1', 0, buf.indexOf(0)); }
function oscFloat(buf) {
  const tagsAt = (buf.indexOf(0) + 4) & ~3;
  const argsAt = (buf.indexOf(0, tagsAt) + 4) & ~3;
  return buf.readFloatBE(argsAt);
}

function stats(label, times, anchor) {
  const t = times.slice().sort((a, b) => a - b);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  console.log(`${label}, ${t.length} runs: median ${pick(0.5).toFixed(3)} ms  p99 ${pick(0.99).toFixed(3)} ms  `
    + `min ${t[0].toFixed(3)} ms  max ${t[t.length - 1].toFixed(3)} ms${anchor ? '  ' + anchor : ''}`);
  return pick(0.5);
}

function socket() {
  return new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    s.bind(0, '127.0.0.1', () => resolve(s));
  });
}

// ---- the anchor: a plain UDP round trip on loopback ----
async function plainUdp(n) {
  const a = await socket(), b = await socket();
  b.on('message', (m, r) => b.send(m, r.port, r.address));
  const times = [];
  for (let i = 0; i < n; i++) {
    const t0 = now();
    await new Promise((resolve) => {
      a.once('message', resolve);
      a.send(Buffer.from('ping'), b.address().port, '127.0.0.1');
    });
    times.push(now() - t0);
  }
  a.close();
  b.close();
  return times;
}

const udp = await plainUdp(runs);
const udpMedian = stats('plain UDP round trip on loopback', udp);

const home = makeHome();
const phone = await startPhone({ code: '161803', interval: 0 });
const app = await startApp({ home });
try {
  const tag = await pairManually(app, phone);
  const port = await freePort();
  const answer = await app.call('oscConfig', { on: true, port });
  if (!answer.ok) throw new Error(`the OSC server did not start: ${JSON.stringify(answer)}`);

  // The page keeps the wall-clock time of every line from the phone: echoes of ours by value,
  // changes of the phone's own by key and value.
  await app.evaluate(`(() => {
    window.__oscSeen = { echo: {}, own: {}, command: 0 };
    window.__JUCE__.backend.addEventListener('osc', () => { window.__oscSeen.command = performance.timeOrigin + performance.now(); });
    window.__JUCE__.backend.addEventListener('rm', (line) => {
      const t = performance.timeOrigin + performance.now();
      let m; try { m = JSON.parse(line); } catch (e) { return; }
      if (m.t !== 'p' || typeof m.k !== 'string') return;
      if (m.o === ${JSON.stringify(tag)}) window.__oscSeen.echo[m.k + '=' + m.v] = t;
      else if (!m.o) window.__oscSeen.own[m.k + '=' + m.v] = t;
    });
    return true;
  })()`);

  // 1. OSC message to the phone's echo. The phone moves faders of its own meanwhile; only the
  // echo with our tag counts, and each value sent is waited for afresh.
  const sender = await socket();
  const toPhone = [], toPage = [];
  for (let i = 0; i < runs; i++) {
    const v = Math.round((-40.1 + (i % 300) * 0.1) * 10) / 10;
    const key = `FADER|Mic 1=${v}`;
    await app.evaluate(`(delete window.__oscSeen.echo[${JSON.stringify(key)}], true)`);
    const t0 = now();
    sender.send(oscMessage('/tolva/strip/Mic_1/fader/db', 'f', [v]), port, '127.0.0.1');
    const t1 = await waitFor(() => app.evaluate(`window.__oscSeen.echo[${JSON.stringify(key)}] || 0`),
      { what: `the echo of ${key}`, everyMs: 1 });
    toPhone.push(t1 - t0);
    toPage.push((await app.evaluate('window.__oscSeen.command')) - t0);
  }
  stats('OSC message to its command at the page (the host event)', toPage,
    `(plain UDP round trip ${udpMedian.toFixed(3)} ms; frame 16.7 ms)`);
  stats('OSC message to the phone\'s echo at the page (round trip through the phone)', toPhone,
    `(plain UDP round trip ${udpMedian.toFixed(3)} ms; frame 16.7 ms)`);

  // 2. A change made on the phone to the OSC message at a subscriber.
  const cell = await app.evaluate(`(() => { const d = AM.dock && AM.dock.data(); if (!d) return -1;
    return d.b.findIndex((b) => b.n && !Number(b.k)); })()`);
  if (cell < 0) throw new Error('the simulated phone\'s dock has no mute button');
  const subscriber = await socket();
  let waiting = null;
  subscriber.on('message', (m) => {
    const hit = /^\/tolva\/strip\/([A-Za-z][A-Za-z0-9_]*)\/mute$/.exec(oscAddress(m));
    if (hit && waiting) { const w = waiting; waiting = null; w({ t: now(), key: `MUTE|${hit[1].replace(/_/g, ' ')}` }); }
  });
  subscriber.send(oscMessage('/tolva/subscribe', '', []), port, '127.0.0.1');
  await sleep(300);
  const lineToSubscriber = [], pressToSubscriber = [];
  for (let i = 0; i < runs; i++) {
    if (i % 100 === 99) subscriber.send(oscMessage('/tolva/subscribe', '', []), port, '127.0.0.1');
    await app.evaluate('(window.__oscSeen.own = {}, true)');
    const t0 = now();
    const heardIt = new Promise((resolve) => { waiting = resolve; });
    sender.send(oscMessage(`/tolva/dock/button/${cell + 1}`, 'i', [1]), port, '127.0.0.1');
    const h = await heardIt;
    const own = await app.evaluate('window.__oscSeen.own');
    const line = Object.keys(own).find((k) => k.startsWith(h.key + '='));
    if (line) lineToSubscriber.push(h.t - own[line]);
    pressToSubscriber.push(h.t - t0);
  }
  stats('a change made on the phone, from its line at the page to the OSC message at a subscriber', lineToSubscriber,
    `(plain UDP round trip ${udpMedian.toFixed(3)} ms; frame 16.7 ms)`);
  stats('the same, whole: OSC press of a dock mute button to the mute at the subscriber', pressToSubscriber,
    `(plain UDP round trip ${udpMedian.toFixed(3)} ms; frame 16.7 ms)`);
  sender.close();
  subscriber.close();
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
