// MIDI control surfaces on the page: mappings moving the mixer through the mirror, learn,
// pick-up, relative encoders, feedback at once and without echo, locks, the Mackie preset, the
// stored and imported mappings, and the dialog with no MIDI system. The real page in Chromium,
// a fake host bridge standing in for the MIDI edge, the page's timers on a controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, calls } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const READY = { ready: true, api: 'jack', systems: [{ api: 'jack', ok: true, why: '' }], ins: ['nano:out'], outs: ['nano:in'],
  in: { name: 'nano:out', open: true }, out: { name: 'nano:in', open: true } };
const NONE = { ready: false, api: '', systems: [{ api: 'alsa', ok: false, why: 'tidak ada perangkat sequencer ALSA' },
  { api: 'jack', ok: false, why: 'server JACK tidak berjalan' }], ins: [], outs: [], in: { name: '', open: false }, out: { name: '', open: false } };

async function session({ st = {}, maps, preset = 'none', state = READY } = {}) {
  const stored = maps ? { tolva_midi: JSON.stringify({ v: 1, preset, maps, in: 'nano:out', out: 'nano:in' }) } : undefined;
  const page = await openPage(browser, {
    query: '?lang=id',
    storage: stored,
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'id', computer: 'pc', ver: '1.0.7', last: '' }), rmSend: () => true,
      midiState: '() => (' + JSON.stringify(state) + ')', midiOpen: () => true, midiSend: () => true },
  });
  await page.waitForLoadState('load');
  await page.clock.install({ time: Date.parse('2025-03-01T10:00:00Z') });
  await page.clock.pauseAt(Date.parse('2025-03-01T10:00:01Z'));
  await line(page, { t: 'welcome', tag: 'pc-1', name: 'HP', ver: '1.0.7' });
  await line(page, { t: 'state', s: { st, byp: {} } });
  await page.clock.runFor(100);
  await page.evaluate(() => { window.__calls.length = 0; });
  return page;
}
const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const midiIn = (page, ...m) => emitHost(page, 'midi', { t: 'in', m, dropped: 0 });
const sentP = async (page) => (await calls(page, 'rmSend')).map((c) => JSON.parse(c.params[0])).filter((m) => m.t === 'p');
const midiOut = async (page) => (await calls(page, 'midiSend')).flatMap((c) => c.params);
const g = (page, k, d) => page.evaluate(([k, d]) => AM.g(k, d), [k, d]);
const clear = (page) => page.evaluate(() => { window.__calls.length = 0; });

test('a controller moves a mapped fader, pan and mute: each a user change sent to the phone', async () => {
  const page = await session({ maps: [
    { t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'jump' },
    { t: 'PAN|Mic 1', m: { k: 'cc', ch: 0, n: 10 }, mode: 'jump' },
    { t: 'MUTE|Mic 1', m: { k: 'note', ch: 0, n: 16 }, mode: 'toggle' },
    { t: 'FADER|Mic 2', m: { k: 'cc14', ch: 1, n: 1 }, mode: 'jump' },
  ] });
  await midiIn(page, [0xB0, 7, 127], [0xB0, 10, 0], [0x90, 16, 127], [0x80, 16, 0], [0xB1, 1, 64], [0xB1, 33, 0]);
  assert.equal(await g(page, 'FADER|Mic 1'), 6);
  assert.equal(await g(page, 'PAN|Mic 1'), -100);
  assert.equal(await g(page, 'MUTE|Mic 1'), 1);
  const mid = await page.evaluate(() => Math.round(AM.p2d(8192 / 16383) * 10) / 10);
  assert.equal(await g(page, 'FADER|Mic 2'), mid, 'a 14-bit pair gives one fine value');
  const keys = (await sentP(page)).map((m) => m.k);
  assert.deepEqual(keys, ['FADER|Mic 1', 'PAN|Mic 1', 'MUTE|Mic 1', 'FADER|Mic 2'], 'one write per target per batch');
  assert.equal(await page.$eval('#app .c[data-cn="Mic 1"] .vb', (e) => e.textContent), '6.0 dB', 'the drawn fader follows at once');
});

test('a locked fader ignores the controller; its mute does not', async () => {
  const page = await session({ st: { LOCKS: ['Mic 1'], 'FADER|Mic 1': -10 }, maps: [
    { t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'jump' },
    { t: 'MUTE|Mic 1', m: { k: 'cc', ch: 0, n: 8 }, mode: 'toggle' }] });
  await midiIn(page, [0xB0, 7, 100], [0xB0, 8, 127]);
  assert.equal(await g(page, 'FADER|Mic 1'), -10);
  assert.deepEqual((await sentP(page)).map((m) => m.k), ['MUTE|Mic 1']);
});

test('pick-up ignores the hardware until it reaches the current value, then follows', async () => {
  const page = await session({ st: { 'PAN|Mic 1': 0 }, maps: [{ t: 'PAN|Mic 1', m: { k: 'cc', ch: 0, n: 16 }, mode: 'pickup' }] });
  await midiIn(page, [0xB0, 16, 10]);
  await midiIn(page, [0xB0, 16, 40]);
  assert.equal(await g(page, 'PAN|Mic 1'), 0, 'below the value: nothing');
  await midiIn(page, [0xB0, 16, 90]); // crosses 0 (64)
  assert.equal(await g(page, 'PAN|Mic 1'), Math.round(-100 + 200 * 90 / 127));
  await midiIn(page, [0xB0, 16, 20]);
  assert.equal(await g(page, 'PAN|Mic 1'), Math.round(-100 + 200 * 20 / 127), 'caught: it follows both ways');
  // The phone moves the pan: the knob must catch it again.
  await line(page, { t: 'p', k: 'PAN|Mic 1', v: 50 });
  await midiIn(page, [0xB0, 16, 30]);
  assert.equal(await g(page, 'PAN|Mic 1'), 50);
});

test('relative encoders in their three forms step the target both ways', async () => {
  const cases = [['rel2', 3, 125], ['relbin', 67, 61], ['relsm', 3, 0x43]];
  for (const [mode, up, down] of cases) {
    const page = await session({ st: { 'PAN|Mic 1': 0 }, maps: [{ t: 'PAN|Mic 1', m: { k: 'cc', ch: 0, n: 20 }, mode }] });
    await midiIn(page, [0xB0, 20, up]);
    const after = await g(page, 'PAN|Mic 1');
    assert.ok(after > 0, mode + ' up');
    await midiIn(page, [0xB0, 20, down], [0xB0, 20, down]);
    assert.ok(await g(page, 'PAN|Mic 1') < 0, mode + ' down twice goes past the start');
    await page.close();
  }
});

test('a phone change reaches the controller at once, before any rebuild; the controller\'s own move is not sent back', async () => {
  const page = await session({ maps: [{ t: 'FADER|Mic 1', m: { k: 'bend', ch: 0 }, mode: 'jump' }] });
  await clear(page);
  await line(page, { t: 'p', k: 'FADER|Mic 1', v: 0 });
  const b = await page.evaluate(() => Math.round(AM.d2p(0) * 16383));
  assert.deepEqual(await midiOut(page), [[[0xE0, b & 0x7F, b >> 7]]], 'sent with no time passing');
  await clear(page);
  await midiIn(page, [0xE0, 0, 100]);
  await page.clock.runFor(1000);
  assert.deepEqual(await midiOut(page), [], 'no echo of the move itself');
  assert.equal((await sentP(page)).length, 1);
});

test('a mapped control in motion holds off the rebuild like a finger on the page', async () => {
  const page = await session({ maps: [{ t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'jump' }] });
  await page.evaluate(() => { window.__m = 0; const r = AM.mountMixer; AM.mountMixer = function () { window.__m++; return r.apply(this, arguments); }; });
  // A colour needs a new mount (a fader, mute or pan from the phone is drawn in place).
  await line(page, { t: 'p', k: 'COL|Mic 2', v: '#a070e0' });
  for (let i = 0; i < 5; i++) { await midiIn(page, [0xB0, 7, 60 + i]); await page.clock.runFor(150); }
  assert.equal(await page.evaluate(() => window.__m), 0, 'no rebuild while the fader moves');
  await page.clock.runFor(800);
  assert.ok(await page.evaluate(() => window.__m) > 0, 'rebuilt once it rests');
});

test('learn binds the next message to the control, from the dialog; the mapping is kept', async () => {
  const page = await session({ maps: [] });
  await page.click('#mdi');
  await page.selectOption('#mdtgt', 'PAN|Mic 2');
  await page.click('#mdlearn');
  await midiIn(page, [0xB0, 21, 64]);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tolva_midi')));
  assert.deepEqual(stored.maps, [{ t: 'PAN|Mic 2', m: { k: 'cc', ch: 0, n: 21 }, mode: 'jump' }]);
  assert.match(await page.textContent('#mdtab'), /CC 21 ch 1/);
  await midiIn(page, [0xB0, 21, 127]);
  assert.equal(await g(page, 'PAN|Mic 2'), 100);
  await page.click('#mdx');
});

test('a stored value that is not our mappings counts as none; a bad file is refused and changes nothing', async () => {
  const page = await session({ maps: [{ t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'jump' }] });
  const bad = [
    '{"v":1,"maps":[{"t":"FADER|Nobody","m":{"k":"cc","ch":0,"n":7},"mode":"jump"}]}',
    '{"v":1,"maps":[{"t":"FADER|Mic 1","m":{"k":"cc","ch":16,"n":7},"mode":"jump"}]}',
    '{"v":1,"maps":[{"t":"FADER|Mic 1","m":{"k":"note","ch":0,"n":7},"mode":"pickup"}]}',
    '{"v":1,"maps":{}}', '[]', 'not json', '{"v":2,"maps":[]}',
  ];
  for (const text of bad) {
    assert.equal(await page.evaluate((t) => AM.surface.check((() => { try { return JSON.parse(t); } catch (e) { return null; } })()), text), null, text);
    assert.equal(await page.evaluate((t) => AM.surface.importText(t), text), false);
  }
  assert.equal((await page.evaluate(() => AM.surface.maps())).length, 1, 'the mapping stays');
  const damaged = await openPage(browser, { storage: { tolva_midi: '{"v":1,"maps":[{"t":1}]}' } });
  await damaged.waitForLoadState('load');
  assert.deepEqual(await damaged.evaluate(() => AM.surface.maps()), []);
  assert.deepEqual(damaged.errors, []);
});

test('Mackie Control: faders by pitch bend with touch, mutes with lights, V-Pots for pan, banks of eight names', async () => {
  const page = await session({ preset: 'mackie', maps: [] });
  await page.evaluate(() => { window.__calls.length = 0; });
  // Bank right: the next eight strips and their names on the scribble strips.
  await midiIn(page, [0x90, 0x2F, 127], [0x90, 0x2F, 0]);
  const order = await page.evaluate(() => [...document.querySelectorAll('#app .c[data-cn]')].map((e) => e.getAttribute('data-cn')).filter((n) => n !== 'Master'));
  const names = await page.evaluate((o) => o.slice(8, 16).map((n) => AM.dispName(n)), order);
  const sysex = (await midiOut(page)).flat().find((m) => m[0] === 0xF0);
  assert.deepEqual(sysex.slice(0, 7), [0xF0, 0, 0, 0x66, 0x14, 0x12, 0]);
  const text = String.fromCharCode(...sysex.slice(7, -1));
  names.forEach((n, i) => assert.equal(text.slice(i * 7, i * 7 + 7).trim(), n.slice(0, 6).trim()));
  const first = order[8];

  await clear(page);
  await midiIn(page, [0x90, 0x68, 127]); // touch channel 1
  await midiIn(page, [0xE0, 127, 127]);
  assert.equal(await g(page, 'FADER|' + first), 6);
  await line(page, { t: 'p', k: 'FADER|' + first, v: -20 });
  assert.equal((await midiOut(page)).flat().filter((m) => m[0] === 0xE0).length, 0, 'no motor move under the finger');
  await midiIn(page, [0x90, 0x68, 0]);
  const b = await page.evaluate(() => Math.round(AM.d2p(-20) * 16383));
  assert.deepEqual((await midiOut(page)).flat().filter((m) => m[0] === 0xE0), [[0xE0, b & 0x7F, b >> 7]], 'released: the motor goes to the value');

  await clear(page);
  await midiIn(page, [0x90, 0x10, 127]);
  assert.equal(await g(page, 'MUTE|' + first), 1);
  assert.deepEqual((await midiOut(page)).flat().filter((m) => m[0] === 0x90 && m[1] === 0x10), [[0x90, 0x10, 127]], 'the mute light');
  await midiIn(page, [0xB0, 0x10, 0x45]); // V-Pot counter-clockwise, speed 5
  assert.ok(await g(page, 'PAN|' + first, 0) < 0);
});

test('with no MIDI system the dialog says so, offers no ports, and the mixer is untouched', async () => {
  const page = await session({ state: NONE });
  const before = await page.evaluate(() => JSON.stringify(AM.ST));
  await page.click('#mdi');
  const st = await page.textContent('#mdst');
  assert.match(st, /Tidak ada sistem MIDI/);
  assert.match(st, /server JACK tidak berjalan/);
  assert.equal(await page.$eval('#mdin', (e) => e.disabled), true);
  assert.equal(await page.evaluate(() => JSON.stringify(AM.ST)), before);
  assert.deepEqual((await calls(page)).filter((c) => c.name === 'rmSend' || c.name === 'midiOpen'), []);
  assert.deepEqual(page.errors, []);
});

test('"Pelajari MIDI" in a strip\'s menu and a send\'s menu binds the next message to that control', async () => {
  const page = await session({ maps: [], st: { 'SET|sendDb': 1, 'SSL|Mic 1|0': 'Echo', 'SEND|Mic 1|Echo': -28 } });
  await page.evaluate(() => AM.openStripMenu('Mic 2'));
  await page.click('.sml-l + .smr button:has-text("Mute")');
  assert.equal(await page.$eval('#mdlg', (e) => e.hidden), false, 'the dialog shows what it waits for');
  await midiIn(page, [0x90, 40, 100]);
  await midiIn(page, [0x90, 40, 0]);
  assert.deepEqual(await page.evaluate(() => AM.surface.maps()), [{ t: 'MUTE|Mic 2', m: { k: 'note', ch: 0, n: 40 }, mode: 'toggle' }]);
  assert.equal(await g(page, 'MUTE|Mic 2'), undefined, 'the learning press itself moves nothing');
  await midiIn(page, [0x90, 40, 100]);
  assert.equal(await g(page, 'MUTE|Mic 2'), 1);
  await page.click('#mdx');

  await page.click('#app .c[data-cn="Mic 1"] .sk[data-sk="0"]', { button: 'right' });
  await page.click('.pk [role="menuitem"]:has-text("Pelajari MIDI")');
  await midiIn(page, [0xB2, 5, 0]);
  assert.deepEqual((await page.evaluate(() => AM.surface.maps()))[1], { t: 'SEND|Mic 1|Echo', m: { k: 'cc', ch: 2, n: 5 }, mode: 'jump' });
});

test('"Pelajari MIDI" in an insert\'s menu binds a button to the insert\'s on state', async () => {
  const page = await session({ maps: [] });
  const slot = await page.evaluate(() => {
    const b = [...document.querySelectorAll('#app .c[data-cn="Mic 1"] .ig .ib')].find((x) => !x.hidden && !x.classList.contains('emp'));
    return b ? (b.focus(), b.textContent) : null;
  });
  assert.ok(slot, 'Mic 1 shows an insert');
  await page.keyboard.press('Delete');
  await page.click('.pk [role="menuitem"]:has-text("Pelajari MIDI")');
  await midiIn(page, [0x91, 9, 127]);
  const maps = await page.evaluate(() => AM.surface.maps());
  assert.equal(maps.length, 1);
  assert.match(maps[0].t, /^INS\|Mic 1\|/);
  assert.deepEqual([maps[0].m, maps[0].mode], [{ k: 'note', ch: 1, n: 9 }, 'toggle']);
  const was = await page.evaluate((k) => AM.targets.read(k).value, maps[0].t);
  await midiIn(page, [0x81, 9, 0]);
  await midiIn(page, [0x91, 9, 127]);
  assert.equal(await page.evaluate((k) => AM.targets.read(k).value, maps[0].t), 1 - was, 'the press switched the insert');
  assert.deepEqual((await sentP(page)).map((m) => m.k), [maps[0].t]);
});
