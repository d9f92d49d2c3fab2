// Strip names, the strip menu and the lock in the real program with the simulated phone: the hold
// on a name opens the menu, a rename and a lock reach the phone and come back as its echoes.
// With TOLVA_SHOTS set to a folder, screenshots of the strip menu and the name dialog go there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { endSession, pairedSession, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frame = (app) => app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');

// The centre of what the user sees of an element (the mixer is zoomed), checked against what the
// page finds under that point.
async function pointOn(app, selector) {
  const p = await app.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(selector)});
    const r = AM.visualRect(el), x = r.left + r.width / 2, y = r.top + r.height / 2;
    const at = document.elementFromPoint(x, y);
    return { x, y, hit: !!at && (at === el || el.contains(at)) }; })()`);
  assert.ok(p.hit, `the point ${p.x},${p.y} lies on ${selector}`);
  return p;
}

describe('strip names and the strip menu with the simulated phone', () => {
  let home;
  let phone;
  let app;
  let tag = '';

  // The phone's reports of one key from event index `from` on.
  async function echoes(key, from) {
    return (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload))
      .filter((m) => m.t === 'p' && m.k === key);
  }
  async function echoed(key, value, from) {
    const got = await waitFor(async () => {
      const mine = await echoes(key, from);
      return mine.length ? mine : null;
    }, { what: `the echo of ${key}` });
    assert.deepEqual(got, [{ t: 'p', k: key, v: value, o: tag }], key);
  }
  const header = '#app .c[data-cn="Mic 1"] .nm > b';

  before(async () => { ({ home, phone, app, tag } = await pairedSession()); });
  after(() => endSession({ home, phone, app }));

  test('holding Mic 1\'s name and letting go opens its menu; a rename reaches the phone and is shown as text', async () => {
    const { x, y } = await pointOn(app, header);
    await app.mouse('mouseMoved', x, y, { button: 'none' });
    await app.mouse('mousePressed', x, y);
    // Held until the page lifts the strip (450 ms on its clock), however late a busy machine runs it.
    await waitFor(() => app.evaluate(`document.querySelector('#app .c[data-cn="Mic 1"]').classList.contains('lift')`),
      { what: 'Mic 1 lifted' });
    await app.mouse('mouseReleased', x, y);
    const menu = await waitFor(() => app.evaluate(`(() => { const m = document.querySelector('.sml .smx'); if (!m) return null;
      const r = m.getBoundingClientRect();
      return { title: m.querySelector('.smt').textContent, width: Math.round(r.width), centred: Math.abs(r.left + r.right - innerWidth) < 2,
        rows: [...m.querySelectorAll('button.smb')].map((b) => b.textContent), swatches: m.querySelectorAll('.sws').length,
        focus: document.activeElement.textContent }; })()`), { what: 'the strip menu' });
    assert.deepEqual(menu, { title: 'Mic 1', width: 260, centred: true,
      rows: ['◀ Move left', 'Move right ▶', 'Rename', 'Default name', 'Copy channel', 'Fader', 'Mute', 'Pan', 'No colour', 'Close'], swatches: 8,
      focus: '◀ Move left' });
    // A colour for the picture: straight into the mirror, nothing reaches the phone.
    const from = (await app.events()).length;
    await app.click('.sml .sws[aria-label="Green"]');
    if (SHOTS) { await frame(app); await app.screenshot(path.join(SHOTS, 'strip-menu.png')); }

    await app.evaluate(`[...document.querySelectorAll('.sml button')].find((b) => b.textContent === 'Rename').click(), true`);
    const dlg = await waitFor(() => app.evaluate(`(() => { const f = document.querySelector('.ndl .ndf'); if (!f) return null;
      const box = f.closest('.ndx').getBoundingClientRect();
      return { value: f.value, focused: document.activeElement === f, width: Math.round(box.width), height: Math.round(f.getBoundingClientRect().height),
        buttons: [...document.querySelectorAll('.ndl button')].map((b) => b.textContent),
        label: f.getAttribute('aria-label'), dialog: document.querySelector('.ndl [role="dialog"]').getAttribute('aria-label') }; })()`),
    { what: 'the name dialog' });
    assert.deepEqual(dlg, { value: 'Vokal', focused: true, width: 240, height: 36, buttons: ['Cancel', 'Save'], label: 'New name', dialog: 'Rename' });
    await app.evaluate(`(() => { const f = document.querySelector('.ndl .ndf'); f.select(); return true; })()`);
    if (SHOTS) {
      // The picture shows a name a user would type; the markup below is this test's own.
      await app.type('Lead Vocal');
      await frame(app);
      await app.screenshot(path.join(SHOTS, 'name-dialog.png'));
      await app.evaluate(`(() => { const f = document.querySelector('.ndl .ndf'); f.select(); return true; })()`);
    }
    await app.type('Vox <i>1</i>');
    await app.key('Enter');
    await echoed('NAME|Mic 1', 'Vox <i>1</i>', from);
    assert.deepEqual(await echoes('COL|Mic 1', from), [], 'the colour stays on this computer');
    await waitFor(() => app.evaluate(`document.querySelector(${JSON.stringify(header)}).textContent === 'Vox <i>1</i>'`),
      { what: 'the new name in the header' });
    assert.equal(await app.evaluate(`document.querySelector(${JSON.stringify(header)}).children.length`), 0, 'no markup in the header');
  });

  test('an empty name brings the channel number, and the lock reaches the phone as LOCK|Mic 1', async () => {
    const from = (await app.events()).length;
    await app.evaluate(`(AM.renameChan('Mic 1'), true)`);
    await app.evaluate(`(() => { const f = document.querySelector('.ndl .ndf'); f.select(); return true; })()`);
    await app.key('Backspace');
    await app.key('Enter');
    await echoed('NAME|Mic 1', '', from);
    await echoed('CHR|Mic 1', 1, from);
    await waitFor(() => app.evaluate(`document.querySelector(${JSON.stringify(header)}).textContent === 'Channel 1'`),
      { what: 'Channel 1 in the header' });

    const lock = await pointOn(app, '#app .c[data-cn="Mic 1"] .flk');
    await app.mouse('mouseMoved', lock.x, lock.y, { button: 'none' });
    await app.mouse('mousePressed', lock.x, lock.y);
    await app.mouse('mouseReleased', lock.x, lock.y);
    await echoed('LOCK|Mic 1', 1, from);
    assert.deepEqual(await app.evaluate(`AM.ST.LOCKS`), ['Mic 1']);
    await app.evaluate(`(document.querySelector('#app .c[data-cn="Mic 1"] .trk').focus(), true)`);
    await app.key('ArrowUp');
    await sleep(300);
    assert.deepEqual(await echoes('FADER|Mic 1', from), [], 'a locked fader ignores keys');
  });
});
