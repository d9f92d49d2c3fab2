// Channel copy and paste in the real program with the simulated phone: Mic 1's chain copied through
// the strip menu and its copy dialog, pasted onto Guest, and every key the paste writes applied by
// the phone and echoed back in the order it was sent. With TOLVA_SHOTS set to a folder, screenshots
// of the copy and the paste dialog go there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { endSession, pairedSession, pointOn, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';
const frame = (app) => app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');

describe('channel copy and paste with the simulated phone', () => {
  let home;
  let phone;
  let app;
  let tag = '';

  before(async () => { ({ home, phone, app, tag } = await pairedSession()); });
  after(() => endSession({ home, phone, app }));

  // A real click on the button or row of `scope` whose own text (a row's after its tick box)
  // starts with `text`.
  async function press(scope, text) {
    const ok = await app.evaluate(`(() => { document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
      const el = [...document.querySelectorAll(${JSON.stringify(scope)})].find((b) => b.lastChild && b.lastChild.textContent.startsWith(${JSON.stringify(text)}));
      if (el) el.setAttribute('data-e2e', ''); return !!el; })()`);
    assert.ok(ok, `${scope} "${text}"`);
    const p = await pointOn(app, '[data-e2e]');
    await app.mouse('mouseMoved', p.x, p.y, { button: 'none' });
    await app.mouse('mousePressed', p.x, p.y);
    await app.mouse('mouseReleased', p.x, p.y);
  }
  async function openMenu(n) {
    await app.evaluate(`(document.querySelector('#app .c[data-cn="${n}"] .nm > b').focus({ preventScroll: true }), true)`);
    await app.key('Enter');
    await waitFor(() => app.evaluate(`!!document.querySelector('.sml .smx')`), { what: `the strip menu of ${n}` });
  }
  const dialog = () => app.evaluate(`(() => { const box = document.querySelector('.ckl .ckx'); if (!box) return null;
    const r = box.getBoundingClientRect();
    return { title: box.querySelector('.ckt').textContent, width: Math.round(r.width), centred: Math.abs(r.left + r.right - innerWidth) < 2,
      rows: [...box.querySelectorAll('.ckr')].map((x) => x.lastChild.textContent + (x.getAttribute('aria-checked') === 'true' ? '' : ' (off)')),
      buttons: [...box.querySelectorAll('.ckf button')].map((b) => b.textContent),
      focus: document.activeElement.classList.contains('ckr') && document.activeElement === box.querySelector('.ckr') }; })()`);

  test('Mic 1\'s chain pasted onto Guest: every key written reaches the phone and comes back as its echo', async () => {
    await openMenu('Mic 1');
    await press('.sml button', 'Copy channel');
    const copyDialog = await waitFor(dialog, { what: 'the copy dialog' });
    assert.deepEqual(copyDialog, { title: 'Copy Vokal: choose what to copy', width: 280, centred: true,
      rows: ['Inserts and their parameters (2)', 'Fader', 'Pan (Mono / Stereo pan)', 'Send'], buttons: ['Cancel', 'Copy'], focus: true });
    // The colour is no part of this copy: untick nothing, tick one off and on again by a real click.
    await press('.ckl .ckr', 'Fader');
    assert.equal((await dialog()).rows[1], 'Fader (off)');
    await press('.ckl .ckr', 'Fader');
    if (SHOTS) { await frame(app); await app.screenshot(path.join(SHOTS, 'copy-dialog.png')); }
    await press('.ckl .ckf button', 'Copy');
    assert.equal(await app.evaluate(`JSON.parse(localStorage.getItem('tolva_chclip')).src`), 'Mic 1');

    await openMenu('Guest');
    await press('.sml button', 'Paste from Mic 1');
    const pasteDialog = await waitFor(dialog, { what: 'the paste dialog' });
    assert.equal(pasteDialog.title, 'Paste to Guest (from Mic 1)');
    assert.deepEqual(pasteDialog.buttons, ['Cancel', 'Paste']);
    if (SHOTS) { await frame(app); await app.screenshot(path.join(SHOTS, 'paste-dialog.png')); }

    // What the page hands to the phone, recorded beside the session's own sending.
    await app.evaluate(`(() => { const send = AM.hook; window.__pasted = [];
      AM.hook = (...a) => { window.__pasted.push(a); return send(...a); }; return true; })()`);
    const from = (await app.events()).length;
    await press('.ckl .ckf button', 'Paste');
    const written = await app.evaluate('window.__pasted');
    const want = written.map(([kind, a, b, c]) => (kind === 'p' ? { t: 'p', k: a, v: b, o: tag }
      : kind === 'set' ? { t: 'set', pl: a, n: b, v: c, o: tag } : { t: 'byp', id: a, v: !!b, o: tag }));
    const got = await waitFor(async () => {
      const mine = (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload))
        .filter((m) => m.o === tag);
      return mine.length >= want.length ? mine : null;
    }, { what: `${want.length} echoes` });
    assert.deepEqual(got, want);

    const keys = written.filter((w) => w[0] === 'p').map((w) => w[1]);
    assert.deepEqual(keys.filter((k) => k.startsWith('SLOT|')), [0, 1, 2, 3, 4, 5].map((q) => 'SLOT|Guest|' + q));
    assert.deepEqual(written.filter((w) => w[1].startsWith('SLOT|')).map((w) => w[2]), ['Channel Strip', 'EQ 2', '-', '-', '-', '-']);
    assert.ok(written.some((w) => w[0] === 'set' && w[1] === 'EQ 7@Guest'), 'the channel strip\'s EQ lands on EQ 7');
    assert.ok(written.some((w) => w[0] === 'set' && w[1] === 'EQ 2@Guest' && w[2] === 'B2 Gain' && w[3] === 2.5));
    assert.ok(['FADER|Guest', 'PAN|Guest', 'SSL|Guest|0', 'SEND|Guest|Reverb'].every((k) => keys.includes(k)));
    // The page drew the new chain and keeps it through its own echoes.
    const slots = await app.evaluate(`[...document.querySelectorAll('#app .c[data-cn="Guest"] .ig .ib')].filter((b) => !b.hidden)
      .map((b) => b.getAttribute('aria-label'))`);
    assert.deepEqual(slots, ['Channel Strip Guest', 'EQ 2 Guest', 'Guest slot 3 empty, add a plug-in']);
    assert.equal(await app.evaluate(`AM.ST['EQ 2@Guest|B2 Gain']`), 2.5);
    // Mic 1's two sends stand in Guest's send column with Mic 1's levels.
    const sends = await app.evaluate(`(() => { const c = document.querySelector('#app .c[data-cn="Guest"] .sg');
      return [[...c.querySelectorAll('.sd')].map((b) => b.textContent), [...c.querySelectorAll('.sk')].map((k) => k.getAttribute('aria-valuetext'))]; })()`);
    assert.deepEqual(sends, [['Reverb', 'Delay', 'None'], ['\u221212 dB', '\u221220 dB']]);
  });
});
