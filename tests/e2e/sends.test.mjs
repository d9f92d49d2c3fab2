// Sends in the real program with the simulated phone: the phone's sends shown in the send
// columns, a level set by the pointer and by a key, and a pre fader choice from the knob menu,
// each applied by the phone and echoed with this computer's tag. With TOLVA_SHOTS set to a
// folder, a screenshot of the knob menu is written there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { makeHome, pairManually, pointOn, startApp, startPhone, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';

let home, phone, app, tag = '';
before(async () => {
  home = makeHome();
  phone = await startPhone({ code: '161803', interval: 0 });
  app = await startApp({ home });
  await app.click('.lng [data-l="id"]');
  await waitFor(() => app.evaluate(`location.search === '?lang=id' && document.readyState === 'complete'`),
    { what: 'the page reloaded in Indonesian' });
  await app.ready();
  tag = await pairManually(app, phone);
});
after(async () => {
  await app?.stop();
  await phone?.stop();
  home?.remove();
});

const KNOB = '#app .c[data-cn="Mic 1"] .sk[data-sk="0"]';

// The phone's echoes of one key since event number `from`, once the last one carries `want`.
async function echoes(from, key, want) {
  return waitFor(async () => {
    const evs = (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload));
    const mine = evs.filter((m) => m.t === 'p' && m.k === key);
    return mine.length && mine[mine.length - 1].v === want ? mine : null;
  }, { what: `the echo of ${key} = ${want}` });
}

test('the phone\'s sends stand in the send columns', async () => {
  const r = await app.evaluate(`(() => { const col = (n) => [...document.querySelectorAll('#app .c[data-cn="' + n + '"] .sg > .sw')]
    .map((w) => w.querySelector('.sd').textContent + (w.querySelector('.sk') ? ' ' + w.querySelector('.sk').getAttribute('aria-valuetext') : ''));
    return { mic1: col('Mic 1'), mic2: col('Mic 2'), echo: col('Echo'), master: document.querySelectorAll('#app .c[data-cn="Master"] .sg').length }; })()`);
  assert.deepEqual(r, { mic1: ['Reverb −12 dB', 'Delay −20 dB', 'None'], mic2: ['Reverb −14 dB', 'Delay ·Pre −24 dB, pre fader', 'None'],
    echo: ['Reverb −20 dB', 'None'], master: 0 });
});

test('a send level set by holding and dragging the knob, then by a key, reaches the phone', async () => {
  const from = (await app.events()).length;
  const { x, y } = await pointOn(app, KNOB);
  await app.mouse('mouseMoved', x, y, { button: 'none' });
  await app.mouse('mousePressed', x, y);
  // Held until the page takes the hold (350 ms on its clock), however late a busy machine runs it.
  await waitFor(() => app.evaluate(`document.querySelector('#app .pop').classList.contains('on')`), { what: 'the pop-up opened' });
  for (let i = 1; i <= 5; i++) await app.mouse('mouseMoved', x, y - 4 * i, { buttons: 1 });
  await app.mouse('mouseReleased', x, y - 20);
  const level = await app.evaluate(`AM.g('SEND|Mic 1|Reverb')`);
  assert.ok(level > -12, `the level went up (${level})`);
  const echo = await echoes(from, 'SEND|Mic 1|Reverb', level);
  assert.ok(echo.every((m) => m.o === tag), 'every echo carries our tag');

  await app.evaluate(`document.querySelector(${JSON.stringify(KNOB)}).focus(), true`);
  const from2 = (await app.events()).length;
  await app.key('ArrowUp');
  const want = Math.min(12, level + 0.5);
  assert.equal(await app.evaluate(`AM.g('SEND|Mic 1|Reverb')`), want);
  await echoes(from2, 'SEND|Mic 1|Reverb', want);
  assert.equal(await app.evaluate(`document.querySelector(${JSON.stringify(KNOB)}).getAttribute('aria-valuenow')`),
    String(Math.round(want)), 'the echo left the knob as it was');
});

test('the knob menu opens on a right click and its Pre fader row reaches the phone', async () => {
  const { x, y } = await pointOn(app, KNOB);
  await app.mouse('mouseMoved', x, y, { button: 'none' });
  await app.mouse('mousePressed', x, y, { button: 'right' });
  await app.mouse('mouseReleased', x, y, { button: 'right' });
  await waitFor(() => app.evaluate(`!!document.querySelector('.pk')`), { what: 'the knob menu' });
  const menu = await app.evaluate(`(() => { const b = document.querySelector('.pk'), r = b.getBoundingClientRect();
    return { title: document.getElementById(b.getAttribute('aria-labelledby')).textContent, rows: [...b.querySelectorAll('[role="menuitem"]')].map((e) => e.textContent.trim()),
      width: Math.round(r.width), border: getComputedStyle(b).borderTopColor }; })()`);
  assert.deepEqual(menu, { title: 'Reverb · Vokal', rows: ['✓  Post fader', 'Pre fader', 'Mute send', 'Ketik nilai...',
    'Reset (off, -60 dB)', 'Buka editor Reverb', 'Lepas send (None)', 'Pelajari MIDI'], width: 240, border: 'rgb(112, 160, 224)' });
  if (SHOTS) await app.screenshot(path.join(SHOTS, 'send-knob-menu.png'));
  const from = (await app.events()).length;
  await app.evaluate(`[...document.querySelectorAll('.pk [role="menuitem"]')].find((e) => e.textContent.trim() === 'Pre fader').click(), true`);
  await echoes(from, 'SPRE|Mic 1|Reverb', 1);
  assert.equal(await app.evaluate(`document.querySelector('#app .c[data-cn="Mic 1"] .sd[data-send="0"]').textContent`), 'Reverb ·Pre');
});
