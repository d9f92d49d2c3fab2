// OSC with a real client no one here wrote: liblo's oscsend and oscdump against the real program
// and the simulated phone over loopback. oscsend sends each message from a new port, so answers
// go to the port its subscription named, where oscdump listens.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

import { pairedSession, endSession, waitFor, freePort, pointOn } from './app.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function oscsend(port, address, types = '', ...values) {
  const args = ['127.0.0.1', String(port), address];
  if (types) args.push(types, ...values.map(String));
  execFileSync('oscsend', args, { stdio: 'ignore' });
}

// Whether a UDP socket of this network namespace is bound to the port (any address, IPv4 or 6).
function udpBound(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  return ['/proc/net/udp', '/proc/net/udp6'].some((f) => {
    try {
      return readFileSync(f, 'utf8').split('\n').slice(1).some((l) => (l.trim().split(/\s+/)[1] || '').endsWith(':' + hex));
    } catch { return false; }
  });
}

// oscdump on a port of its own, once it listens there: an answer sent before would be lost.
// lines() gives what it printed, without the time tag.
export async function oscdump(port) {
  const proc = spawn('oscdump', ['-L', String(port)], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await waitFor(() => udpBound(port), { what: `oscdump listening on port ${port}` });
  } catch (e) { proc.kill('SIGTERM'); throw e; }
  let out = '';
  proc.stdout.setEncoding('utf8');
  proc.stdout.on('data', (d) => { out += d; });
  const lines = () => out.split('\n').filter(Boolean).map((l) => l.replace(/^[0-9a-f]+\.[0-9a-f]+ /, '').trim());
  return {
    lines,
    waitLine: (re, what) => waitFor(() => lines().find((l) => re.test(l)), { what: what || String(re), timeoutMs: 5000 }),
    stop: () => proc.kill('SIGTERM'),
  };
}

const rmEvents = async (app, from) => (await app.events()).slice(from).filter((e) => e.name === 'rm')
  .map((e) => { try { return JSON.parse(e.payload); } catch { return {}; } });

describe('OSC against the real program and the simulated phone', () => {
  let session;
  let dump;
  let port;
  let dumpPort;

  before(async () => {
    session = await pairedSession({ code: '271828', interval: 0 });
    port = await freePort();
    dumpPort = await freePort();
    const answer = await session.app.call('oscConfig', { on: true, port });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    dump = await oscdump(dumpPort);
  });

  after(async () => {
    dump?.stop();
    await endSession(session);
  });

  test('a subscriber is told its subscription, and a fader set by oscsend reaches the phone', async () => {
    const { app, tag } = session;
    oscsend(port, '/tolva/subscribe', 'i', dumpPort);
    await dump.waitLine(/^\/tolva\/subscribe i 10$/, 'the subscription\'s answer');
    // A new subscriber hears every current value once, before anything changes.
    const level = await app.evaluate(`AM.targets.read('FADER|Mic 2').value`);
    await dump.waitLine(new RegExp(`^/tolva/strip/Mic_2/fader/db f ${level.toFixed(1).replace('.', '\\.')}`), 'the snapshot');
    await waitFor(() => app.evaluate(`document.getElementById('osb').textContent === 'OSC :${port}'`),
      { what: 'the server in the status bar' });

    const from = (await app.events()).length;
    oscsend(port, '/tolva/strip/Mic_1/fader/db', 'f', -10);
    const echo = await waitFor(async () => (await rmEvents(app, from)).find((m) => m.t === 'p' && m.k === 'FADER|Mic 1'),
      { what: 'the phone\'s echo of the fader' });
    assert.equal(echo.v, -10);
    assert.equal(echo.o, tag, 'the phone took it as this computer\'s change');

    // By position and normalised by the fader law: 0.8 of the travel is 0 dB.
    oscsend(port, '/tolva/strip/2/fader', 'f', 0.8);
    const second = await waitFor(async () => (await rmEvents(app, from)).find((m) => m.t === 'p' && m.k === 'FADER|Mic 2'),
      { what: 'the echo of the second strip\'s fader' });
    assert.equal(second.v, 0);
  });

  test('a query is answered with the value, and the strip list names every strip', async () => {
    oscsend(port, '/tolva/subscribe', 'i', dumpPort);
    oscsend(port, '/tolva/strip/Mic_1/fader/db');
    await dump.waitLine(/^\/tolva\/strip\/Mic_1\/fader\/db f -10\.0+$/, 'the answer to the query');
    oscsend(port, '/tolva/strip/1/mute');
    await dump.waitLine(/^\/tolva\/strip\/1\/mute i [01]$/, 'the mute answer');
    // An insert slot by its place on the strip: Mic 1's first slot holds its channel strip.
    oscsend(port, '/tolva/strip/Mic_1/insert/1/on');
    await dump.waitLine(/^\/tolva\/strip\/Mic_1\/insert\/1\/on i [01]$/, 'the insert slot answer');
    oscsend(port, '/tolva/strips');
    const list = await dump.waitLine(/^\/tolva\/strips s+ /, 'the strip list');
    assert.match(list, / "Mic_1" "Mic_2" /);
  });

  test('a locked fader ignores OSC like it ignores the mouse', async () => {
    const { app } = session;
    const lock = async () => {
      const { x, y } = await pointOn(app, '#app .c[data-cn="Mic 2"] .flk');
      await app.mouse('mouseMoved', x, y, { button: 'none' });
      await app.mouse('mousePressed', x, y);
      await app.mouse('mouseReleased', x, y);
    };
    await lock();
    await waitFor(() => app.evaluate(`AM.isLocked('Mic 2')`), { what: 'Mic 2 locked' });
    const from = (await app.events()).length;
    oscsend(port, '/tolva/strip/Mic_2/fader/db', 'f', -30);
    oscsend(port, '/tolva/strip/Mic_1/fader/db', 'f', -20);
    await waitFor(async () => (await rmEvents(app, from)).find((m) => m.k === 'FADER|Mic 1' && m.v === -20),
      { what: 'the unlocked fader\'s echo' });
    assert.equal((await rmEvents(app, from)).filter((m) => m.k === 'FADER|Mic 2' && m.o).length, 0,
      'nothing was sent for the locked fader');
    await lock();
  });

  test('switched off, the server answers nothing', async () => {
    const { app } = session;
    const answer = await app.call('oscConfig', { on: false });
    assert.equal(answer.listening, false);
    const before = dump.lines().length;
    oscsend(port, '/tolva/subscribe', 'i', dumpPort);
    oscsend(port, '/tolva/strips');
    await sleep(500);
    assert.deepEqual(dump.lines().slice(before), []);
    await waitFor(() => app.evaluate(`document.getElementById('osb').textContent === 'OSC'`), { what: 'the status bar without OSC' });
  });
});

describe('OSC while the phone changes its own faders', () => {
  let session;
  let dump;
  let port;
  let dumpPort;

  before(async () => {
    session = await pairedSession({ code: '141421', interval: 0, changes: 300 });
    port = await freePort();
    dumpPort = await freePort();
    dump = await oscdump(dumpPort);
  });

  after(async () => {
    dump?.stop();
    await endSession(session);
  });

  test('a change made on the phone reaches the subscriber', async () => {
    const { app } = session;
    await app.call('oscConfig', { on: true, port });
    oscsend(port, '/tolva/subscribe', 'i', dumpPort);
    // The phone's next change is the one to follow once the page knows the server runs and the
    // host has taken the subscriber.
    await waitFor(async () => (await app.evaluate(`document.getElementById('osb').textContent`)) === 'OSC :' + port &&
      (await app.call('oscStatus')).subscribers >= 1, { what: 'the page watching for the subscriber' });
    const from = (await app.events()).length;
    const change = await waitFor(async () => (await rmEvents(app, from)).find((m) => m.t === 'p' && !m.o && /^FADER\|/.test(m.k)),
      { what: 'a change made on the phone', timeoutMs: 5000 });
    const name = change.k.slice('FADER|'.length).replace(/ /g, '_');
    await dump.waitLine(new RegExp(`^/tolva/strip/${name}/fader/db f ${change.v.toFixed(1).replace('.', '\\.')}`),
      `${change.k} at the subscriber`);
  });
});
