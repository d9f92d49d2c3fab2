// The dock in the real program with the simulated phone: it appears under the mixer, a press on a
// control button or a pad reaches the phone, and the phone's "pl" lights the pad and clears it
// once the pad stops. With TOLVA_SHOTS set to a folder, both dock pages are photographed there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { makeHome, startApp, startPhone, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';

async function shot(app, name) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
  await app.screenshot(path.join(SHOTS, name + '.png'));
}

const cellOf = (i) => `#dg .dc:nth-child(${i + 1})`;
const classOf = (app, i) => app.evaluate(`document.querySelector(${JSON.stringify(cellOf(i))}).className`);

describe('the dock with the simulated phone', () => {
  let home;
  let phone;
  let app;

  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '314159', interval: 0 });
    app = await startApp({ home });
    await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden
      && !document.getElementById('dock').hidden && document.querySelectorAll('#app .c').length >= 14`),
    { what: 'the mixer and the dock' });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  test('the dock appears under the mixer with the phone\'s buttons', async () => {
    // The mixer is rebuilt for the height the dock leaves it.
    const layout = await waitFor(async () => {
      const l = await app.evaluate(`(() => {
        const sh = AM.visualRect(document.querySelector('#app .sh')), dock = document.getElementById('dock').getBoundingClientRect();
        return { sheetBottom: sh.top + sh.height, dockTop: dock.top, dockBottom: dock.bottom, view: innerHeight };
      })()`);
      return l.sheetBottom <= l.dockTop ? l : null;
    }, { what: 'the mixer above the dock' });
    assert.ok(Math.abs(layout.dockBottom - layout.view) < 1, 'the dock sits at the bottom of the window');
    const labels = await app.evaluate(`[...document.querySelectorAll('#dg .dc')].map((c) => c.textContent)`);
    assert.equal(labels.length, 16);
    assert.deepEqual(labels.slice(0, 4), ['Mute\nMic 1', 'Mute\nMic 2', 'Mute\nGuest', 'Reverb']);
    assert.equal(labels[15], '+\nEmpty');
  });

  test('a control button reaches the phone: "Mute Mic 1" mutes the strip and lights the button', async () => {
    assert.equal(await classOf(app, 0), 'dc');
    await app.click(cellOf(0));
    await waitFor(async () => (await classOf(app, 0)) === 'dc mu', { what: 'the mute button lit by the phone' });
    await waitFor(() => app.evaluate(`AM.g('MUTE|Mic 1') === 1`), { what: 'the strip muted in the mirror' });
    await shot(app, 'dock-controls');
  });

  test('a pad press reaches the phone, whose "pl" lights the pad and clears it after it stops', async () => {
    await app.click('#dk1');
    assert.equal(await app.evaluate(`!document.getElementById('dks').hidden`), true);
    const from = (await app.events()).length;
    await app.click(cellOf(2));
    const { payload } = await app.waitEvent('rm', (l) => { const m = JSON.parse(l); return m.t === 'ctl' && (m.pl & 4) !== 0; }, { from });
    assert.equal(JSON.parse(payload).pl, 4, 'only the pressed pad plays');
    await waitFor(async () => (await classOf(app, 2)).includes(' pl'), { what: 'the pad lit' });
    await shot(app, 'dock-pads');
    // The phone's pads play for three seconds.
    await waitFor(async () => !(await classOf(app, 2)).includes(' pl'), { timeoutMs: 8000, what: 'the pad cleared' });
    const ctl = (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload)).filter((m) => m.t === 'ctl');
    assert.equal(ctl[ctl.length - 1].pl, 0);
    assert.ok(ctl.length >= 10, 'the phone reported the dock about ten times a second while the pad played');
  });
});
