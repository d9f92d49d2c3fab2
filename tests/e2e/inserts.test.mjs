// Insert slots in the real program with the simulated phone: the phone's inserts drawn on the
// strips, a plug-in added from the plug-in list under a real pointer, its editor opened by a tap,
// a knob turned, and every change applied and echoed by the phone. With TOLVA_SHOTS set to a
// folder, a screenshot of the plug-in list is written there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { endSession, pairedSession, pointOn, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';

describe('insert slots with the simulated phone', () => {
  let home;
  let phone;
  let app;
  let tag = '';

  before(async () => { ({ home, phone, app, tag } = await pairedSession()); });
  after(() => endSession({ home, phone, app }));

  // The editor panel slides in and out (a CSS transition): a point on the page is taken once it
  // stands still, however slowly a busy machine draws the slide.
  const settledPanel = () => waitFor(() => app.evaluate(`document.querySelector('#app .ov').getAnimations().length === 0`),
    { what: 'the panel at rest' });

  // The rm lines since `from` that echo our own writes of one kind.
  async function echoes(from, pred) {
    return (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload))
      .filter((m) => m.o === tag && pred(m));
  }

  test('the phone\'s inserts stand on the strips, in English', async () => {
    const r = await app.evaluate(`(() => { const o = {};
      for (const n of ['Mic 1', 'Guest', 'Pad', 'Reverb', 'Master']) o[n] = [...document.querySelectorAll('#app .c[data-cn="' + n + '"] .ig .ib')]
        .filter((b) => !b.hidden).map((b) => b.getAttribute('aria-label') + (b.classList.contains('on') || b.classList.contains('emp') ? '' : ' (off)'));
      return o; })()`);
    assert.deepEqual(r, {
      'Mic 1': ['Channel Strip Vokal', 'EQ 2 Vokal', 'Vokal slot 3 empty, add a plug-in'],
      'Guest': ['Comp Guest', 'Guest slot 2 empty, add a plug-in'],
      'Pad': ['Music ducking Pad', 'Pad slot 2 empty, add a plug-in'],
      'Reverb': ['Reverb Reverb', 'EQ Reverb (off)', 'Reverb slot 3 empty, add a plug-in'],
      'Master': ['EQ Master', 'Multiband Master', 'Limiter Master', 'Master slot 4 empty, add a plug-in'],
    });
    const lit = await app.evaluate(`(() => { const cs = getComputedStyle(document.querySelector('#app .c[data-cn="Guest"] .ib.on'));
      return [cs.color, cs.borderTopColor, cs.height]; })()`);
    assert.deepEqual(lit.slice(0, 2), ['rgb(255, 255, 255)', 'rgb(112, 160, 224)']);
  });

  test('a plug-in added from the list, its editor opened by a tap and a knob turned: the phone applies and echoes each', async () => {
    const from = (await app.events()).length;
    const plus = await pointOn(app, '#app .c[data-cn="Guest"] .ib.emp:not([hidden])');
    await app.mouse('mouseMoved', plus.x, plus.y, { button: 'none' });
    await app.mouse('mousePressed', plus.x, plus.y);
    await app.mouse('mouseReleased', plus.x, plus.y);
    await waitFor(() => app.evaluate(`!!document.querySelector('.pk') && document.activeElement.classList.contains('pki')`),
      { what: 'the plug-in list with its first row focused' });
    const look = await app.evaluate(`(() => { const cs = getComputedStyle(document.querySelector('.pk'));
      return [document.querySelector('.pk').getBoundingClientRect().width, cs.borderTopColor, cs.borderTopLeftRadius,
        getComputedStyle(document.querySelector('.pkb')).backgroundColor, document.querySelector('.pk .pkt').textContent]; })()`);
    assert.deepEqual(look, [240, 'rgb(112, 160, 224)', '10px', 'rgba(0, 0, 0, 0.5)', 'Choose a plug-in for Guest · slot']);
    if (SHOTS) await app.screenshot(path.join(SHOTS, 'picker.png'));

    await app.evaluate(`document.querySelector('.pk .pki[title="Reverb"]').scrollIntoView({ block: 'center' }), true`);
    const row = await pointOn(app, '.pk .pki[title="Reverb"]');
    await app.mouse('mouseMoved', row.x, row.y, { button: 'none' });
    await app.mouse('mousePressed', row.x, row.y);
    await app.mouse('mouseReleased', row.x, row.y);
    const want = ['SLOT|Guest|1', 'INS|Guest|Reverb'];
    const added = await waitFor(async () => {
      const got = await echoes(from, (m) => m.t === 'p' && want.includes(m.k));
      return got.length >= 2 ? got : null;
    }, { what: 'the echoes of the new slot and its on state' });
    assert.deepEqual(added.map((m) => [m.k, m.v]), [['SLOT|Guest|1', 'Reverb'], ['INS|Guest|Reverb', 1]]);

    // A tap opens the editor after the wait for a second tap.
    const slot = await pointOn(app, '#app .c[data-cn="Guest"] .ib[data-slot="1"]');
    await app.mouse('mouseMoved', slot.x, slot.y, { button: 'none' });
    await app.mouse('mousePressed', slot.x, slot.y);
    await app.mouse('mouseReleased', slot.x, slot.y);
    await waitFor(() => app.evaluate(`!!document.querySelector('#app .ov.open svg[aria-label="Mix"]')`), { what: 'the Reverb editor' });
    assert.deepEqual(await app.evaluate(`[document.querySelector('#app .ov .ot').textContent, document.querySelector('#app .ov .os').textContent,
      document.querySelector('#app .ov .oby').textContent, document.querySelector('#app .ov .oby2').hidden]`),
    ['Vocal Reverb', 'Guest · Insert', 'Active', false]);
    await settledPanel();

    const knobFrom = (await app.events()).length;
    await app.evaluate(`document.querySelector('#app .ov svg[aria-label="Mix"]').scrollIntoView({ block: 'center' }), true`);
    const k = await pointOn(app, '#app .ov svg[aria-label="Mix"]');
    const cx = Math.round(k.x), cy = Math.round(k.y);
    await app.mouse('mouseMoved', cx, cy, { button: 'none' });
    await app.mouse('mousePressed', cx, cy);
    for (let i = 1; i <= 10; i++) await app.mouse('mouseMoved', cx, cy - 4 * i, { buttons: 1 });
    await app.mouse('mouseReleased', cx, cy - 40);
    const mix = await app.evaluate(`AM.ST['Reverb@Guest|Mix']`);
    assert.ok(mix > 25, `the Mix went up from 25 (${mix})`);
    const sets = await waitFor(async () => {
      const got = await echoes(knobFrom, (m) => m.t === 'set' && m.pl === 'Reverb@Guest' && m.n === 'Mix');
      return got.length && got[got.length - 1].v === mix ? got : null;
    }, { what: 'the echo of the knob' });
    assert.ok(sets.length >= 1);

    // The header's bypass reaches the phone too.
    const by = await pointOn(app, '#app .ov .oby');
    await app.mouse('mouseMoved', by.x, by.y, { button: 'none' });
    await app.mouse('mousePressed', by.x, by.y);
    await app.mouse('mouseReleased', by.x, by.y);
    await waitFor(async () => (await echoes(knobFrom, (m) => m.t === 'p' && m.k === 'INS|Guest|Reverb' && m.v === 0)).length > 0,
      { what: 'the echo of the bypass' });
    assert.equal(await app.evaluate(`document.querySelector('#app .ov .oby').textContent`), 'Bypass');
    assert.deepEqual(app.errors.filter((l) => /Uncaught|TypeError|ReferenceError/.test(l)), []);
  });

  test('a slot held and dragged onto its neighbour in the zoomed page moves the plug-in, and the phone echoes the order', async () => {
    await app.evaluate(`document.querySelector('#app .ov .cl').click(), true`);
    await settledPanel();
    const from = (await app.events()).length;
    const a = await pointOn(app, '#app .c[data-cn="Master"] .ib[data-slot="0"]');
    const b = await pointOn(app, '#app .c[data-cn="Master"] .ib[data-slot="1"]');
    await app.mouse('mouseMoved', a.x, a.y, { button: 'none' });
    await app.mouse('mousePressed', a.x, a.y);
    // Held until the page lifts the slot (450 ms on its clock), however late a busy machine runs it.
    await waitFor(() => app.evaluate(`!!document.querySelector('#app .ib.lift')`), { what: 'the slot lifted' });
    for (let i = 1; i <= 8; i++) await app.mouse('mouseMoved', a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8, { buttons: 1 });
    assert.equal(await app.evaluate(`document.querySelector('#app .ib.lift.drag').getAttribute('aria-label')`), 'EQ Master');
    await app.mouse('mouseReleased', b.x, b.y);
    const want = ['SLOT|Master|0', 'SLOT|Master|1', 'ORD|Master'];
    const got = await waitFor(async () => {
      const e = await echoes(from, (m) => m.t === 'p' && want.includes(m.k));
      return e.length >= 3 ? e : null;
    }, { what: 'the echoes of the new order' });
    assert.deepEqual(got.map((m) => [m.k, m.v]), [['SLOT|Master|0', 'Multiband'], ['SLOT|Master|1', 'EQ'],
      ['ORD|Master', 'MB,EQ,LIM']]);
    assert.deepEqual(await app.evaluate(`[...document.querySelectorAll('#app .c[data-cn="Master"] .ig .ib:not([hidden])')].map((x) => x.textContent)`),
      ['Multiband', 'EQ', 'Limiter', '+']);
  });
});
