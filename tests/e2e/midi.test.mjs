// MIDI control surfaces in the real program: a JACK server of the test's own (dummy back end,
// private name), a controller stand-in on it (tolva-midipeer), the simulated phone. The user's
// way in throughout: the MIDI dialog from the status bar, its port and preset choices, learn.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { BUILD, makeHome, startApp, startPhone, pairManually, waitFor } from './app.mjs';

const PEER = path.join(BUILD, 'tolva-midipeer');
const SERVER = 'tolva-e2e-' + process.pid;
const JACK_ENV = { JACK_DEFAULT_SERVER: SERVER, JACK_NO_AUDIO_RESERVATION: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startJack() {
  const proc = spawn('jackd', ['-n', SERVER, '-r', '-d', 'dummy', '-r', '48000', '-p', '64'],
    { env: { ...process.env, ...JACK_ENV }, stdio: 'ignore' });
  return proc;
}

// The controller: its stdout lines ("ready", "in <ns> <hex>") collected, commands written to it.
async function startPeer() {
  const proc = spawn(PEER, ['surface'], { env: { ...process.env, ...JACK_ENV }, stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = [];
  let rest = '';
  proc.stdout.on('data', (d) => {
    rest += d;
    const parts = rest.split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  const peer = {
    proc, lines,
    say: (cmd) => proc.stdin.write(cmd + '\n'),
    got: (pred) => lines.filter((l) => l.startsWith('in ')).map((l) => l.split(' ').slice(2).map((h) => parseInt(h, 16))).filter(pred),
    stop: () => new Promise((r) => { proc.once('exit', r); proc.stdin.end('quit\n'); }),
  };
  await waitFor(() => lines.includes('ready'), { what: 'the MIDI peer' });
  return peer;
}

// The phone's echo of this computer's change of `key` whose value passes pred (a function
// without outside names: it runs in the page).
function echo(app, key, from, pred, timeoutMs = 1500) {
  const src = `(l) => { const m = JSON.parse(l); return m.t === 'p' && m.k === ${JSON.stringify(key)} && m.o !== undefined && (${pred.toString()})(m.v); }`;
  return app.waitEvent('rm', { toString: () => src }, { from, timeoutMs });
}

// Chooses an option of a select in the dialog as a user does.
const choose = (app, sel, value) => app.evaluate(`(() => { const s = document.querySelector(${JSON.stringify(sel)});
  s.value = ${JSON.stringify(value)}; s.dispatchEvent(new Event('change')); return s.value; })()`);
const status = (app) => app.evaluate(`document.getElementById('mdst').textContent`);

describe('MIDI control surfaces with JACK', () => {
  let jack, peer, home, phone, app, tag;

  before(async () => {
    jack = startJack();
    home = makeHome();
    // The phone makes changes of its own now and then, as a user on the phone would.
    phone = await startPhone({ code: '271828', interval: 0, changes: 400 });
    app = await startApp({ home, env: JACK_ENV });
    tag = await pairManually(app, phone);
    peer = await startPeer();
    await app.click('#mdi');
    await waitFor(async () => (await app.evaluate(`[...document.querySelectorAll('#mdin option')].map((o) => o.value).join()`)).includes('surface:out'),
      { what: 'the peer among the ports', timeoutMs: 15000 });
    await choose(app, '#mdin', 'surface:out');
    await choose(app, '#mdout', 'surface-in:in');
    await waitFor(async () => /Input connected: surface:out/.test(await status(app)), { what: 'the input open', timeoutMs: 15000 });
  });

  after(async () => {
    await peer?.stop().catch(() => {});
    await app?.stop();
    await phone?.stop();
    home?.remove();
    jack?.kill('SIGTERM');
  });

  // Says a command until the phone has echoed the change it makes: a new JACK connection takes
  // effect a cycle or more after it was made.
  async function untilEcho(cmd, key, pred) {
    const from = (await app.events()).length;
    for (let i = 0; i < 20; i++) {
      peer.say(cmd);
      if (await echo(app, key, from, pred).then(() => true, () => false)) return;
    }
    throw new Error('no echo of ' + key);
  }

  async function untilLearnt(cmd, learnt) {
    for (let i = 0; i < 20; i++) {
      peer.say(cmd);
      if (await waitFor(() => app.evaluate(learnt), { timeoutMs: 1000 }).then(() => true, () => false)) return;
    }
    throw new Error('nothing learnt from ' + cmd);
  }

  test('learn binds a fader and a knob; a CC then moves Mic 1 on the phone', async () => {
    await choose(app, '#mdtgt', 'FADER|Mic 1');
    await app.click('#mdlearn');
    await untilLearnt('send B0 07 20', `AM.surface.maps().some((m) => m.t === 'FADER|Mic 1' && m.m.k === 'cc' && m.m.n === 7)`);
    await untilEcho('send B0 07 7F', 'FADER|Mic 1', (v) => v === 6);
    assert.equal(await app.evaluate(`AM.g('FADER|Mic 1')`), 6);

    await choose(app, '#mdtgt', 'PAN|Mic 1');
    await app.click('#mdlearn');
    await untilLearnt('send B0 0A 40', `AM.surface.maps().some((m) => m.t === 'PAN|Mic 1' && m.m.n === 10)`);
    await untilEcho('send B0 0A 00', 'PAN|Mic 1', (v) => v === -100);
  });

  test('pick-up ignores the hardware until it crosses the value the control has', async () => {
    await app.evaluate(`AM.surface.importText(JSON.stringify({ v: 1, preset: 'none', maps: [
      { t: 'PAN|Mic 2', m: { k: 'cc', ch: 0, n: 11 }, mode: 'pickup' },
      { t: 'MUTE|Mic 2', m: { k: 'cc', ch: 0, n: 12 }, mode: 'toggle' }] }))`);
    assert.equal(await app.evaluate(`AM.g('PAN|Mic 2', 0)`), 0);
    peer.say('send B0 0B 0A');
    peer.say('send B0 0B 14');
    // The mute after them is the marker: once the phone echoes it, the two moves were handled.
    await untilEcho('send B0 0C 7F', 'MUTE|Mic 2', () => true);
    peer.say('send B0 0C 00');
    assert.equal(await app.evaluate(`AM.g('PAN|Mic 2', 0)`), 0, 'the knob below the pan changed nothing');
    await untilEcho('send B0 0B 64', 'PAN|Mic 2', (v) => v === Math.round(-100 + 200 * 100 / 127));
  });

  test('a phone change reaches the motor fader while the page holds off its rebuild', async () => {
    await choose(app, '#mdpre', 'mackie');
    const order = await app.evaluate(`[...document.querySelectorAll('#app .c[data-cn]')].map((e) => e.getAttribute('data-cn')).filter((n) => n !== 'Master')`);
    const channels = Object.fromEntries(order.slice(0, 8).map((n, i) => [n, i]).concat([['Master', 8]]));
    // A finger on the page: no rebuild happens until it lets go. Mounts are counted from the press
    // on: a rebuild the phone's own changes asked for just before may still run until then.
    const { x, y } = await app.centreOf('#pname');
    await app.mouse('mousePressed', x, y);
    await app.evaluate(`(() => { window.__mounts = 0; const r = AM.mountMixer;
      AM.mountMixer = function () { window.__mounts++; return r.apply(this, arguments); }; return true; })()`);
    const keys = JSON.stringify(Object.keys(channels).map((n) => 'FADER|' + n));
    const src = `(l) => { const m = JSON.parse(l); return m.t === 'p' && m.o === undefined && ${keys}.includes(m.k); }`;
    // The phone's next change of a fader on the surface; should the loaded machine's JACK drop
    // its feedback, the one after it.
    let from = (await app.events()).length, heard = false;
    for (let i = 0; i < 5 && !heard; i++) {
      const { index, payload } = await app.waitEvent('rm', { toString: () => src }, { from, timeoutMs: 20000 });
      from = index + 1;
      const change = JSON.parse(payload);
      const ch = channels[change.k.slice(6)];
      const want = await app.evaluate(`Math.round(AM.d2p(${Number(change.v)}) * 16383)`);
      heard = await waitFor(() => peer.got((m) => m[0] === (0xE0 | ch) && m[1] === (want & 0x7F) && m[2] === (want >> 7)).length > 0,
        { timeoutMs: 3000 }).then(() => true, () => false);
    }
    assert.ok(heard, 'the motor fader followed the phone');
    assert.equal(await app.evaluate('window.__mounts'), 0, 'the mixer was not rebuilt meanwhile');
    await app.mouse('mouseReleased', x, y);
  });

  test('bank right puts the next eight names on the scribble strips', async () => {
    const scribbles = (since) => peer.lines.slice(since).map((l) => l.split(' ').slice(2).map((h) => parseInt(h, 16)))
      .filter((m) => m[0] === 0xF0 && m[4] === 0x14 && m[5] === 0x12);
    const shows = (m, names) => names.every((n, i) => String.fromCharCode(...m.slice(7, -1)).slice(i * 7, i * 7 + 7).trim() === n.slice(0, 6).trim());
    const chosen = peer.lines.length;
    await choose(app, '#mdpre', 'mackie');
    const order = await app.evaluate(`[...document.querySelectorAll('#app .c[data-cn]')].filter((e) => e.getAttribute('data-cn') !== 'Master').map((e) => AM.dispName(e.getAttribute('data-cn')))`);
    // The preset's own first names go out at once; they are let arrive before the bank moves, so
    // they cannot be taken for the next eight. One the loaded machine's JACK dropped never comes.
    await waitFor(() => scribbles(chosen).some((m) => shows(m, order.slice(0, 8))), { what: 'the first names', timeoutMs: 5000 })
      .catch(() => {});
    const from = peer.lines.length;
    // A press the loaded machine's JACK dropped is pressed again; one that arrived moved the bank.
    // Each press is given 3 s to arrive, so a slow one is not pressed twice.
    const moved = () => waitFor(async () => (await app.evaluate('AM.surface.bank()')) !== 0, { timeoutMs: 3000 }).catch(() => false);
    for (let i = 0; i < 10; i++) {
      peer.say('send 90 2F 7F');
      peer.say('send 90 2F 00');
      if (await moved()) break;
    }
    assert.equal(await app.evaluate('AM.surface.bank()'), 8);
    const sysex = await waitFor(() => scribbles(from)[0], { what: 'the scribble strips', timeoutMs: 15000 });
    const text = String.fromCharCode(...sysex.slice(7, -1));
    const names = order.slice(8, 16);
    names.forEach((n, i) => assert.equal(text.slice(i * 7, i * 7 + 7).trim(), n.slice(0, 6).trim()));
  });

  test('a flood of controller moves is coalesced and the window keeps answering', async () => {
    await choose(app, '#mdpre', 'none');
    await app.evaluate(`AM.surface.importText(JSON.stringify({ v: 1, preset: 'none', maps: [
      { t: 'FADER|Mic 2', m: { k: 'cc', ch: 0, n: 1 }, mode: 'jump' }] }))`);
    const from = (await app.events()).length;
    peer.say('flood 10000 10000 B0 01');
    for (let i = 0; i < 5; i++) { assert.equal(await app.evaluate('1 + 1'), 2); await sleep(200); }
    await untilEcho('send B0 01 7F', 'FADER|Mic 2', (v) => v === 6);
    const echoes = (await app.events()).slice(from).filter((e) => e.name === 'rm' && e.payload.includes('"FADER|Mic 2"')).length;
    assert.ok(echoes < 1000, `the phone heard ${echoes} writes for 10000 moves`);
  });

  test('the controller vanishing and returning is noticed, and it works again', async () => {
    await peer.stop();
    await waitFor(async () => /Waiting for the input surface:out/.test(await status(app)), { what: 'the wait for the input', timeoutMs: 15000 });
    peer = await startPeer();
    await waitFor(async () => /Input connected: surface:out/.test(await status(app)), { what: 'the input back', timeoutMs: 15000 });
    await untilEcho('send B0 01 00', 'FADER|Mic 2', (v) => v === -60);
  });
});

describe('MIDI with no MIDI system', () => {
  let home, phone, app;
  const exportFile = path.join(os.tmpdir(), 'tolva-midi-e2e-' + process.pid + '.json');
  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '141421', interval: 0, changes: 0 });
    app = await startApp({ home, env: { JACK_DEFAULT_SERVER: 'tolva-e2e-none-' + process.pid, TOLVA_TEST_FILE_DIALOG: exportFile } });
    await pairManually(app, phone);
  });
  after(async () => { await app?.stop(); await phone?.stop(); home?.remove(); rmSync(exportFile, { force: true }); });

  test('the dialog says so, offers no port, and nothing else changes', async () => {
    const before = await app.evaluate('JSON.stringify(AM.ST)');
    const from = (await app.events()).length;
    await app.click('#mdi');
    await waitFor(async () => /No MIDI system/.test(await status(app)), { what: 'the dialog\'s word' });
    assert.match(await status(app), /no JACK server is running/);
    assert.equal(await app.evaluate(`document.getElementById('mdin').disabled`), true);
    await app.click('#mdx');
    assert.equal(await app.evaluate('JSON.stringify(AM.ST)'), before);
    assert.deepEqual((await app.events()).slice(from).filter((e) => e.name === 'rm' && e.payload.includes('"o"')), [], 'nothing went to the phone');
    assert.equal(app.proc.exitCode, null);
  });

  test('mappings go to a file and come back from it through the system\'s file dialogs', async () => {
    await app.evaluate(`AM.surface.importText(JSON.stringify({ v: 1, preset: 'none', maps: [
      { t: 'FADER|Mic 1', m: { k: 'cc14', ch: 3, n: 2 }, mode: 'pickup' }] }))`);
    await app.click('#mdi');
    await app.click('#mdexp');
    await waitFor(() => existsSync(exportFile) && readFileSync(exportFile, 'utf8').includes('cc14'), { what: 'the exported file' });
    assert.deepEqual(JSON.parse(readFileSync(exportFile, 'utf8')).maps, [{ t: 'FADER|Mic 1', m: { k: 'cc14', ch: 3, n: 2 }, mode: 'pickup' }]);
    await app.click('#mdclr');
    assert.deepEqual(await app.evaluate('AM.surface.maps()'), []);
    await app.click('#mdimp');
    await waitFor(() => app.evaluate('AM.surface.maps().length === 1'), { what: 'the imported mappings' });
    assert.match(await status(app), /MIDI mappings loaded: 1/);
    await app.click('#mdx');
  });
});
