// Sends in Chromium: the conversion of old percentages, the slot list of old states, the send
// column, choosing a destination and the loop rule, the level knob's pointer gestures and keys,
// the pop-up level display and the knob menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, barePage, mixerHelpers, emitHost } from './harness.mjs';

// With TOLVA_SHOTS set to a folder, the readable-sends test leaves its screenshots there.
const SHOTS = process.env.TOLVA_SHOTS || '';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<div id="host" style="height:800px"></div>';

// Beside the mixer page's own helpers: the send column and the open menu as text.
function sendHelpers() {
  // The send column as shown: each row's button text, and the knob's value text when it has one.
  window.sends = (n) => [...window.strip(n).querySelectorAll('.sg > .sw')].map((r) => {
    const k = r.querySelector('.sk');
    return r.querySelector('.sd').textContent + (k ? ' = ' + k.getAttribute('aria-valuetext') : '');
  });
  window.menuRows = () => [...document.querySelectorAll('.pk [role="menuitem"]')].map((r) => r.textContent);
  window.menuTitle = () => { const b = document.querySelector('.pk'); return b ? document.getElementById(b.getAttribute('aria-labelledby')).textContent : null; };
}

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: [mixerHelpers, sendHelpers] });
  // The knob's hold and tap waits run on the page clock, paused and moved by hand, so no real
  // time slips between a test's steps on a busy machine.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
});
after(async () => { await browser.close(); });

const tick = (ms) => page.clock.runFor(ms);
const mount = (st, p = page) => p.evaluate((s) => window.mx(s), st);
const sent = () => page.evaluate(() => window.__sent.splice(0));
const said = () => page.evaluate(() => window.__said.splice(0));
const knob = (n, i) => `#host .c[data-cn="${n}"] .sk[data-sk="${i}"]`;
const dest = (n, i) => `#host .c[data-cn="${n}"] .sd[data-send="${i}"]`;
const closeMenu = () => page.evaluate(() => { const b = document.querySelector('.pkb'); if (b) b.click(); });
const chooseRow = (text) => page.evaluate((t) =>
  [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => r.textContent.trim() === t).click(), text);

// A state with the sends already in dB and slots stored, so each test sees only what it sets.
const base = (extra) => Object.assign({ 'SET|sendDb': 1, 'SSL|Mic 1|0': 'Echo', 'SEND|Mic 1|Echo': -28,
  'SSL|Mic 2|0': '-' }, extra);

test('old percentages become dB once, quietly, and a second mount leaves them', async () => {
  await mount({ 'SEND|Mic 2|Echo': 25, 'SEND|Mic 1|Reverb': 100, 'SEND|Mic 1|Echo': 50, 'SEND|Mic 1|Harm': 0,
    'SEND|Mic 2|Chorus': 10, 'SEND|Mic 2|Phaser': 25, 'SEND|Guest|Echo': 25, 'SEND|Mic 2|Reverb': 0.0001 });
  const r = await page.evaluate(() => ({ st: AM.ST, sent: window.__mountSent }));
  const want = { 'SEND|Mic 2|Echo': -24, 'SEND|Mic 1|Reverb': 0, 'SEND|Mic 1|Echo': -12, 'SEND|Mic 1|Harm': -60,
    'SEND|Mic 2|Chorus': -40, 'SEND|Mic 2|Phaser': 25, 'SEND|Guest|Echo': 25, 'SEND|Mic 2|Reverb': -60, 'SET|sendDb': 1 };
  for (const [k, v] of Object.entries(want)) assert.equal(r.st[k], v, k);
  assert.deepEqual(r.sent, [], 'the phone hears nothing of the conversion');
  await page.evaluate(() => AM.build());
  assert.equal(await page.evaluate(() => AM.ST['SEND|Mic 2|Echo']), -24, 'converted once only');
});

test('a state without slots shows the audible microphone sends, and the first change writes them', async () => {
  await mount({ 'SET|sendDb': 1, 'SEND|Mic 1|Echo': -28, 'SEND|Mic 1|Reverb': -18, 'SEND|Mic 1|Harm': -60,
    'SEND|Mic 2|Echo': -60, 'SEND|Mic 2|Reverb': -60, 'SEND|Guest|Reverb': -10 });
  const r = await page.evaluate(() => ({ mic1: sends('Mic 1'), mic2: sends('Mic 2'), guest: sends('Guest'),
    echo: sends('Echo'), master: strip('Master').querySelectorAll('.sg').length,
    row: strip('Mic 1').querySelector('.sw').getBoundingClientRect().height,
    btn: [...strip('Mic 1').querySelectorAll('.sd')].map((b) => [b.getAttribute('aria-label'), b.title]) }));
  assert.deepEqual(r.mic1, ['Delay = −28 dB', 'Reverb = −18 dB', 'None']);
  assert.deepEqual(r.mic2, ['None'], 'sends at off leave no slot');
  assert.deepEqual(r.guest, ['None'], 'only the microphones are rebuilt');
  assert.deepEqual(r.echo, ['None']);
  assert.equal(r.master, 0);
  assert.equal(r.row, 45, 'a send row is its 18 px name over its 26 px knob');
  assert.deepEqual(r.btn[0], ['Mic 1 send 1: Delay. Pilih tujuan send', 'Pilih tujuan send (None = lepas send)']);
  assert.equal(r.btn[2][0], 'Mic 1 send 3: None. Pilih tujuan send');

  // The empty slot's list leaves out the auxes other slots name; the current choice is checked.
  await page.click(dest('Mic 1', 2));
  assert.equal(await page.evaluate(() => menuTitle()), 'Send 3 · Mic 1');
  assert.deepEqual(await page.evaluate(() => menuRows()),
    ['✓  None (lepas send)', '      Chorus', '      Harmony', '      Phaser', '      Flanger']);
  await chooseRow('Harmony');
  assert.deepEqual(await sent(), [
    ['p', 'SSL|Mic 1|0', 'Echo'], ['p', 'SSL|Mic 1|1', 'Reverb'], ['p', 'SSL|Mic 1|2', '-'], ['p', 'SSL|Mic 1|3', '-'],
    ['p', 'SSL|Mic 1|4', '-'], ['p', 'SSL|Mic 1|5', '-'], ['p', 'SSL|Mic 1|2', 'Harm'],
    ['p', 'SEND|Mic 1|Harm', -60], ['p', 'SMUTE|Mic 1|Harm', 0], ['p', 'SPRE|Mic 1|Harm', 0]]);
  assert.deepEqual(await said(), ['Mic 1 send 3 = Harmony (level off, tahan knob untuk menaikkan)']);
  const after = await page.evaluate(() => ({ rows: sends('Mic 1'), focus: document.activeElement.getAttribute('data-send') }));
  assert.deepEqual(after.rows, ['Delay = −28 dB', 'Reverb = −18 dB', 'Harmony = off', 'None']);
  assert.equal(after.focus, '2', 'the focus stays on the slot');

  // A new send starts off and post fader.
  await page.focus(knob('Mic 1', 2));
  await page.keyboard.press('Shift+F10');
  assert.equal(await page.evaluate(() => menuTitle()), 'Harmony · Mic 1');
  assert.deepEqual(await page.evaluate(() => menuRows()), ['✓  Post fader', '      Pre fader', '      Mute send',
    '      Ketik nilai...', '      Reset (off, -60 dB)', '      Buka editor Harmonizer', '      Lepas send (None)']);
  await closeMenu();
});

test('a slot moved to another aux resets both sends; None clears; an empty slot between used ones stays', async () => {
  await mount(base({ 'SSL|Mic 1|2': 'Reverb', 'SPRE|Mic 1|Echo': 1, 'SMUTE|Mic 1|Echo': 1, 'SSL|Mic 1|5': 'Nowhere' }));
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')),
    ['Delay ·Pre = −28 dB, mute, pre fader', 'None', 'Reverb = off', 'None'], 'an unknown aux name is an empty slot');
  assert.equal(await page.evaluate((s) => document.querySelector(s).getAttribute('aria-label'), dest('Mic 1', 0)),
    'Mic 1 send 1: Delay, pre fader. Pilih tujuan send');
  await page.click(dest('Mic 1', 0));
  assert.deepEqual(await page.evaluate(() => menuRows()),
    ['      None (lepas send)', '      Chorus', '✓  Delay', '      Harmony', '      Phaser', '      Flanger']);
  await chooseRow('✓  Delay');
  assert.deepEqual(await sent(), [], 'choosing the current aux does nothing');
  await page.click(dest('Mic 1', 0));
  await chooseRow('Phaser');
  const w = await sent();
  assert.deepEqual(w.slice(6), [['p', 'SEND|Mic 1|Echo', -60], ['p', 'SMUTE|Mic 1|Echo', 0], ['p', 'SPRE|Mic 1|Echo', 0],
    ['p', 'SSL|Mic 1|0', 'Phaser'], ['p', 'SEND|Mic 1|Phaser', -60], ['p', 'SMUTE|Mic 1|Phaser', 0], ['p', 'SPRE|Mic 1|Phaser', 0]]);
  assert.deepEqual(w[5], ['p', 'SSL|Mic 1|5', '-']);
  await said();
  await page.click(dest('Mic 1', 2));
  await chooseRow('None (lepas send)');
  assert.deepEqual(await said(), ['Mic 1 send 3: dilepas']);
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')), ['Phaser = off', 'None']);
});

test('an aux offers no aux that feeds it, and a loop already in the state cannot hang the list', async () => {
  await mount(base({ 'SSL|Echo|0': 'Reverb', 'SSL|Reverb|0': '-', 'SSL|Harm|0': 'Echo' }));
  await page.click(dest('Reverb', 0));
  assert.deepEqual(await page.evaluate(() => menuRows()),
    ['✓  None (lepas send)', '      Chorus', '      Phaser', '      Flanger'], 'neither Reverb nor Delay, nor Harmony feeding Delay');
  await closeMenu();
  await mount(base({ 'SSL|Echo|0': 'Reverb', 'SSL|Reverb|0': 'Echo', 'SSL|Harm|0': '-' }));
  await page.click(dest('Harm', 0));
  assert.deepEqual(await page.evaluate(() => menuRows()),
    ['✓  None (lepas send)', '      Chorus', '      Delay', '      Reverb', '      Phaser', '      Flanger']);
  await closeMenu();
  // Every aux excluded: only None is left.
  await mount(base({ 'SSL|Chorus|0': 'Echo', 'SSL|Echo|0': 'Reverb', 'SSL|Reverb|0': 'Harm', 'SSL|Harm|0': 'Phaser',
    'SSL|Phaser|0': 'Flanger' }));
  await page.click(dest('Flanger', 0));
  assert.deepEqual(await page.evaluate(() => menuRows()), ['✓  None (lepas send)']);
  await closeMenu();
  // A removed aux is still offered, and a slot naming it still shown.
  await mount(base({ AUXOFF: 'Echo,Reverb', 'SSL|Mic 2|0': 'Reverb' }));
  assert.deepEqual(await page.evaluate(() => sends('Mic 2')), ['Reverb = off', 'None']);
  await page.click(dest('Mic 2', 1));
  assert.deepEqual(await page.evaluate(() => menuRows()),
    ['✓  None (lepas send)', '      Chorus', '      Delay', '      Harmony', '      Phaser', '      Flanger']);
  await closeMenu();
});

test('the knob draws its level, mute and range, with its names and value text', async () => {
  await mount(base({ 'SSL|Mic 1|1': 'Reverb', 'SEND|Mic 1|Reverb': 30, 'SSL|Mic 1|2': 'Harm', 'SEND|Mic 1|Harm': -12,
    'SMUTE|Mic 1|Harm': 1 }));
  const r = await page.evaluate(() => [0, 1, 2].map((i) => {
    const k = strip('Mic 1').querySelector(`.sk[data-sk="${i}"]`), t = k.querySelector('text'), a = k.querySelector('.va');
    const b = k.getBoundingClientRect();
    return { name: k.getAttribute('aria-label'), now: k.getAttribute('aria-valuenow'), txt: t.textContent,
      fill: t.getAttribute('fill'), deco: t.getAttribute('text-decoration'), arc: a.getAttribute('stroke'),
      d: a.getAttribute('d'), size: [b.width, b.height], role: k.getAttribute('role'), tab: k.tabIndex,
      range: [k.getAttribute('aria-valuemin'), k.getAttribute('aria-valuemax')], tip: k.title };
  }));
  assert.deepEqual([r[0].name, r[0].now, r[0].txt, r[0].arc], ['Level send Delay Mic 1', '-28', '-28', '#6a88b0']);
  assert.deepEqual([r[0].size, r[0].role, r[0].tab, r[0].range], [[26, 26], 'slider', 0, ['-60', '12']]);
  assert.equal(r[0].tip, 'Tahan lalu geser = level, lepas tanpa geser = menu, ketuk = mute, ketuk 2x = ketik nilai');
  assert.equal(r[1].now, '30', 'a level from the phone beyond +12 is shown as it is');
  assert.ok(r[1].d.length > 0);
  assert.deepEqual([r[2].txt, r[2].fill, r[2].deco, r[2].arc], ['M', '#e09040', 'line-through', '#aa7e50']);
  const texts = await page.evaluate(() => [-70, -60, -59.5, -59.4, -12, 3.5, 0, 0.03, -0.5, 11.96, 2.94].map(AM.sendText));
  assert.deepEqual(texts, ['off', 'off', 'off', '−59.4 dB', '−12 dB', '+3.5 dB', '0 dB', '0 dB', '−0.5 dB', '+12 dB', '+2.9 dB']);
});

test('knob keys step by 0.5, 5, 0.1 and 1 dB from off, and m, Enter and Shift+F10 do their part', async () => {
  const cases = [['ArrowUp', -59.5], ['Shift+ArrowUp', -55], ['Control+ArrowUp', -59.9], ['Control+Shift+ArrowUp', -59],
    ['ArrowRight', -59.5], ['ArrowDown', -60], ['Shift+ArrowLeft', -60]];
  for (const [key, want] of cases) {
    await mount(base({ 'SEND|Mic 1|Echo': -60 }));
    await page.focus(knob('Mic 1', 0));
    await page.keyboard.press(key);
    assert.deepEqual(await sent(), [['p', 'SEND|Mic 1|Echo', want]], key);
    assert.deepEqual(await said(), ['Send Delay Mic 1 ' + await page.evaluate((v) => AM.sendText(v), want)], key);
  }
  await mount(base({ 'SEND|Mic 1|Echo': 11.8 }));
  await page.focus(knob('Mic 1', 0));
  await page.keyboard.press('Shift+ArrowUp');
  assert.deepEqual(await sent(), [['p', 'SEND|Mic 1|Echo', 12]], 'clamped at +12');
  await said();
  await page.keyboard.press('m');
  assert.deepEqual(await sent(), [['p', 'SMUTE|Mic 1|Echo', 1]]);
  assert.deepEqual(await said(), [], 'the mute key says nothing');
  assert.equal(await page.evaluate((s) => document.querySelector(s).getAttribute('aria-valuetext'), knob('Mic 1', 0)), '+12 dB, mute');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#tlk-ask') !== null), true);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('-7.27');
  await page.keyboard.press('Enter');
  assert.deepEqual(await sent(), [['p', 'SEND|Mic 1|Echo', -7.3]], 'typed values land on the 0.1 dB grid');
  assert.deepEqual(await said(), ['Send Delay Mic 1 −7.3 dB']);
  await page.focus(knob('Mic 1', 0));
  await page.keyboard.press('Shift+F10');
  assert.equal(await page.evaluate(() => menuTitle()), 'Delay · Mic 1');
  await closeMenu();
});

async function knobCentre(sel) {
  const b = await page.evaluate((s) => { const r = document.querySelector(s).getBoundingClientRect(); return [r.x + 13, r.y + 13]; }, sel);
  return b;
}

test('hold and release opens the menu; hold and 10 px up gives +6 dB with the pop-up following', async () => {
  await mount(base({}));
  const [x, y] = await knobCentre(knob('Mic 1', 0));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await tick(420);
  const held = await page.evaluate(() => {
    const k = document.querySelector('#host .sk'), pop = document.querySelector('#host .pop');
    const cs = getComputedStyle(k), hr = document.getElementById('host').getBoundingClientRect();
    const kr = k.getBoundingClientRect(), pr = pop.getBoundingClientRect();
    return { hold: k.classList.contains('hold'), outline: cs.outlineColor + ' ' + cs.outlineWidth,
      on: pop.classList.contains('on'), texts: [...pop.children].map((c) => c.textContent),
      fill: pop.querySelector('.pt > i').style.height, left: pr.left - kr.right, top: pr.top - hr.top, kt: kr.top - hr.top,
      size: [pr.width, pr.height] };
  });
  assert.equal(held.hold, true);
  assert.equal(held.outline, 'rgb(224, 192, 64) 2px');
  assert.deepEqual([held.on, held.texts[0], held.texts[2], held.size], [true, '−28 dB', 'Delay · Mic 1', [52, 160]]);
  assert.ok(Math.abs(parseFloat(held.fill) - 32 / 72 * 100) < 0.01, held.fill);
  assert.ok(Math.abs(held.left - 10) <= 1, 'the pop-up stands 10 px right of the knob: ' + held.left);
  assert.ok(Math.abs(held.top - Math.max(held.kt - 60, 40)) <= 1, String(held.top));
  await page.mouse.up();
  assert.equal(await page.evaluate(() => menuTitle()), 'Delay · Mic 1', 'a still hold opens the menu');
  assert.equal(await page.evaluate(() => document.querySelector('#host .pop').classList.contains('on')), false);
  assert.deepEqual(await sent(), []);
  await closeMenu();

  await page.mouse.move(x, y);
  await page.mouse.down();
  await tick(420);
  await page.mouse.move(x, y - 3);
  assert.deepEqual(await sent(), [], 'the first 4 px do nothing');
  await page.mouse.move(x, y - 10, { steps: 3 });
  assert.equal(await page.evaluate(() => document.querySelector('#host .pop').firstChild.textContent), '−22 dB');
  await page.mouse.up();
  const w = await sent();
  assert.deepEqual(w[w.length - 1], ['p', 'SEND|Mic 1|Echo', -22]);
  assert.deepEqual(await said(), ['Send Delay Mic 1 −22 dB']);
  assert.equal(await page.evaluate(() => !!document.querySelector('.pkb')), false, 'a drag opens no menu');
});

test('a tap mutes after the tap wait, two taps open the typed value, a right click opens the menu', async () => {
  await mount(base({}));
  const [x, y] = await knobCentre(knob('Mic 1', 0));
  await page.mouse.click(x, y);
  assert.deepEqual(await sent(), [], 'the tap waits for a second one');
  await tick(350);
  assert.deepEqual(await sent(), [['p', 'SMUTE|Mic 1|Echo', 1]]);
  assert.deepEqual(await said(), ['Send Delay Mic 1 mute']);
  assert.equal(await page.evaluate((s) => document.querySelector(s + ' text').textContent, knob('Mic 1', 0)), 'M');

  await page.mouse.click(x, y);
  await tick(60);
  await page.mouse.click(x, y);
  await tick(400);
  assert.deepEqual(await sent(), [], 'two taps do not toggle the mute');
  assert.equal(await page.evaluate(() => document.querySelector('#tlk-ask input').value), '-28');
  await page.keyboard.press('Escape');

  await page.mouse.click(x, y, { button: 'right' });
  await tick(350);
  assert.equal(await page.evaluate(() => menuTitle()), 'Delay · Mic 1');
  assert.deepEqual(await sent(), [], 'a right click is not a tap');
  // The knob's menu: "Nyalakan send" while muted.
  assert.equal((await page.evaluate(() => menuRows()))[2], '      Nyalakan send');
  await chooseRow('Nyalakan send');
  assert.deepEqual(await sent(), [['p', 'SMUTE|Mic 1|Echo', 0]]);
  assert.deepEqual(await said(), ['Send Delay Mic 1 nyala']);
});

test('the knob menu sets pre and post fader, resets, detaches, and opens the aux editor without insert buttons', async () => {
  await mount(base({ 'SSL|Mic 1|1': 'Harm', 'SEND|Mic 1|Harm': -6 }));
  const menu = async (i) => { await page.focus(knob('Mic 1', i)); await page.keyboard.press('ContextMenu'); };
  await menu(0);
  await chooseRow('Pre fader');
  assert.deepEqual(await sent(), [['p', 'SPRE|Mic 1|Echo', 1]]);
  assert.deepEqual(await said(), ['Send Delay Mic 1: pre fader']);
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')).then((r) => r[0]), 'Delay ·Pre = −28 dB, pre fader');
  await menu(0);
  assert.deepEqual((await page.evaluate(() => menuRows())).slice(0, 2), ['      Post fader', '✓  Pre fader']);
  await chooseRow('Post fader');
  assert.deepEqual(await sent(), [['p', 'SPRE|Mic 1|Echo', 0]]);
  assert.deepEqual(await said(), ['Send Delay Mic 1: post fader']);
  await menu(1);
  await chooseRow('Reset (off, -60 dB)');
  assert.deepEqual(await sent(), [['p', 'SEND|Mic 1|Harm', -60]]);
  assert.deepEqual(await said(), ['Send Harmony Mic 1 off']);
  await menu(1);
  await chooseRow('Ketik nilai...');
  assert.equal(await page.evaluate(() => !!document.querySelector('#tlk-ask')), true);
  await page.keyboard.press('Escape');

  await menu(1);
  await chooseRow('Buka editor Harmonizer');
  const ed = await page.evaluate(() => {
    const ov = document.querySelector('#host .ov');
    return { open: ov.classList.contains('open'), title: ov.querySelector('.ot').textContent,
      sub: ov.querySelector('.os').textContent, oby: ov.querySelector('.oby').hidden, oby2: ov.querySelector('.oby2').hidden,
      editor: !!ov.querySelector('.ed') };
  });
  assert.deepEqual(ed, { open: true, title: 'Harmonizer', sub: 'Aux · 100% wet', oby: true, oby2: true, editor: true });
  await page.evaluate(() => document.querySelector('#host .ov .cl').click());
  await menu(0);
  await chooseRow('Buka editor Echo');
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#host .ot').textContent, document.querySelector('#host .os').textContent]),
    ['Echo / Delay', 'Aux · 100% wet']);
  await page.evaluate(() => document.querySelector('#host .ov .cl').click());

  await sent(); await said();
  await menu(1);
  await chooseRow('Lepas send (None)');
  const w = await sent();
  assert.deepEqual(w.slice(-4), [['p', 'SEND|Mic 1|Harm', -60], ['p', 'SMUTE|Mic 1|Harm', 0], ['p', 'SPRE|Mic 1|Harm', 0],
    ['p', 'SSL|Mic 1|1', '-']]);
  assert.deepEqual(await said(), ['Mic 1 send 2: dilepas']);
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')), ['Delay = −28 dB', 'None']);
});

test('the English page shows the send texts in English', async () => {
  const en = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=en', init: [mixerHelpers, sendHelpers] });
  await mount(base({}), en);
  const r = await en.evaluate(() => {
    const b = document.querySelector('#host .sd'), k = document.querySelector('#host .sk');
    k.focus();
    return { label: b.getAttribute('aria-label'), tip: b.title, knob: k.title };
  });
  assert.deepEqual(r, { label: 'Mic 1 send 1: Delay. Choose the send target', tip: 'Choose the send target (None = detach)',
    knob: 'Hold then drag = level, let go without moving = menu, tap = mute, double tap = type a value' });
  await en.keyboard.press('Shift+F10');
  assert.deepEqual(await en.evaluate(() => menuRows()), ['✓  Post fader', '      Pre fader', '      Mute send',
    '      Type a value...', '      Reset (off, -60 dB)', '      Open editor Echo', '      Detach send (None)']);
  await en.context().close();
});

test('the pop-up turns to the knob\'s left near the host\'s right edge and keeps 175 px above a short host\'s bottom', async () => {
  await mount(base({}));
  const room = await page.evaluate((s) => {
    const host = document.getElementById('host'), k = document.querySelector(s);
    host.style.width = (k.getBoundingClientRect().right - host.getBoundingClientRect().left + 20) + 'px';
    host.style.height = '200px';
    return true;
  }, knob('Mic 1', 0));
  assert.ok(room);
  const [x, y] = await knobCentre(knob('Mic 1', 0));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await tick(420);
  const r = await page.evaluate((s) => {
    const hr = document.getElementById('host').getBoundingClientRect(), kr = document.querySelector(s).getBoundingClientRect();
    const pr = document.querySelector('#host .pop').getBoundingClientRect();
    return { left: pr.left - kr.left, top: pr.top - hr.top };
  }, knob('Mic 1', 0));
  await page.mouse.up();
  await closeMenu();
  await page.evaluate(() => { document.getElementById('host').style.cssText = 'height:800px'; });
  assert.ok(Math.abs(r.left + 62) <= 1, 'left: ' + r.left);
  assert.ok(Math.abs(r.top - 25) <= 1, 'top: ' + r.top);
});

test('a list still open while the phone rebuilt the mixer draws its choice in the new mixer', async () => {
  await mount(base({}));
  await page.click(dest('Mic 1', 1));
  await page.evaluate(() => AM.build());
  await chooseRow('Phaser');
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')), ['Delay = −28 dB', 'Phaser = off', 'None']);
  await page.focus(knob('Mic 1', 1));
  await page.keyboard.press('Shift+F10');
  await page.evaluate(() => AM.build());
  await chooseRow('Mute send');
  assert.deepEqual(await page.evaluate(() => sends('Mic 1')), ['Delay = −28 dB', 'Phaser = off, mute', 'None']);
});

test('in a window whose strip row scrolls sideways the wheel over a full send column scrolls the column to its last send', async () => {
  const p = await openPage(browser, { query: '?lang=en', viewport: { width: 720, height: 480 },
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true } });
  await p.waitForLoadState('load');
  const st = { 'SET|sendDb': 1 };
  ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'].forEach((a, i) => { st['SSL|Guest|' + i] = a; st['SEND|Guest|' + a] = -10; });
  await emitHost(p, 'rm', JSON.stringify({ t: 'welcome', tag: 'x', name: 'Studio', ver: '1.0.7' }));
  await emitHost(p, 'rm', JSON.stringify({ t: 'state', s: { st, byp: {} } }));
  const box = await p.evaluate(() => {
    const sg = document.querySelector('#app .c[data-cn="Guest"] .sg'), r = sg.getBoundingClientRect(), row = sg.closest('.gr');
    return { x: r.left + r.width / 2, y: r.top + 20, more: sg.scrollHeight > sg.clientHeight, sideways: row.scrollWidth > row.clientWidth };
  });
  assert.deepEqual([box.more, box.sideways], [true, true], 'the column holds more rows than fit and the row scrolls sideways');
  await p.mouse.move(box.x, box.y);
  const where = () => p.evaluate(() => {
    const sg = document.querySelector('#app .c[data-cn="Guest"] .sg'), last = sg.querySelector('.sk[data-sk="5"]');
    const a = sg.getBoundingClientRect(), b = last.getBoundingClientRect();
    return { row: sg.closest('.gr').scrollLeft, lastShown: b.top >= a.top - 1 && b.bottom <= a.bottom + 1 };
  });
  // Each wheel step is let finish its scroll before the next, so no step lands beyond the one needed.
  const wheel = async () => {
    await p.evaluate(() => {
      const sg = document.querySelector('#app .c[data-cn="Guest"] .sg');
      window.__scrolled = new Promise((r) => sg.addEventListener('scrollend', r, { once: true }));
    });
    await p.mouse.wheel(0, 40);
    await p.evaluate(() => window.__scrolled);
  };
  let r = await where();
  for (let i = 0; i < 20 && !r.lastShown; i++) { await wheel(); r = await where(); }
  assert.deepEqual(r, { row: 0, lastShown: true }, 'the column scrolls to its sixth send, the row stays');
  // At the column's end the wheel moves the row again.
  await p.mouse.wheel(0, 120);
  await p.waitForFunction(() => document.querySelector('#app .c[data-cn="Guest"] .sg').closest('.gr').scrollLeft > 0);
  await p.context().close();
});

test('a rebuild during a knob hold (a resize) ends the hold: the page-wide drag mark goes with it', async () => {
  await mount(base({ 'SSL|Guest|0': 'Reverb', 'SEND|Guest|Reverb': -12 }));
  const b = await page.locator(knob('Guest', 0)).boundingBox();
  await page.mouse.move(b.x + 13, b.y + 13);
  await page.mouse.down();
  await tick(450);
  assert.equal(await page.evaluate(() => document.body.classList.contains('knobdrag')), true, 'held');
  await page.evaluate(() => AM.build());
  assert.equal(await page.evaluate(() => document.body.classList.contains('knobdrag')), false);
  await page.mouse.up();
});

// Every send of every strip as shown: whether its knob stands whole inside the column, and how
// many letters of its aux's name show (all of them when it is not cut).
function sendLook() {
  const ctx = document.createElement('canvas').getContext('2d');
  return [...document.querySelectorAll('#app .sg > .sw')].filter((r) => r.querySelector('.sk')).map((r) => {
    const col = r.parentNode.getBoundingClientRect(), k = r.querySelector('.sk').getBoundingClientRect(), span = r.querySelector('.sd > span');
    const text = span.textContent, st = getComputedStyle(span);
    ctx.font = st.fontWeight + ' ' + st.fontSize + ' ' + st.fontFamily;
    let letters = text.length;
    if (span.scrollWidth > span.clientWidth) {
      const room = span.clientWidth - ctx.measureText('\u2026').width;
      letters = 0;
      while (letters < text.length && ctx.measureText(text.slice(0, letters + 1)).width <= room) letters++;
    }
    return { strip: r.closest('.c').getAttribute('data-cn'), text, letters,
      whole: k.left >= col.left - 0.5 && k.right <= col.right + 0.5 };
  });
}

test('each send reads its aux in three letters or more and shows its whole knob, from 1280 x 820 up', async () => {
  const st = { 'SET|sendDb': 1 };
  ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Browser', 'Player', 'Pad'].forEach((n) =>
    ['Reverb', 'Echo', 'Harm', 'Chorus'].forEach((a, i) => { st[`SSL|${n}|${i}`] = a; st[`SEND|${n}|${a}`] = -20 + 5 * i; }));
  st['SSL|Reverb|0'] = 'Echo';
  st['SEND|Reverb|Echo'] = -6;
  for (const [w, h] of [[1280, 820], [1920, 1080], [720, 480]]) {
    const p = await openPage(browser, { query: '?lang=en', viewport: { width: w, height: h },
      natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true } });
    await p.waitForLoadState('load');
    await emitHost(p, 'rm', JSON.stringify({ t: 'welcome', tag: 'x', name: 'HP Simulasi', ver: '1.0.7' }));
    await emitHost(p, 'rm', JSON.stringify({ t: 'state', s: { st, byp: {} } }));
    const look = await p.evaluate(sendLook);
    assert.equal(look.length, 7 * 4 + 1, `${w} px: every send is drawn`);
    assert.deepEqual(look.filter((l) => !l.whole), [], `${w} px: no knob is cut`);
    if (w >= 1280) assert.deepEqual(look.filter((l) => l.letters < Math.min(3, l.text.length)), [], `${w} px: three letters or more`);
    if (SHOTS) await p.screenshot({ path: path.join(SHOTS, `sends-${w}.png`) });
    await p.context().close();
  }
});
