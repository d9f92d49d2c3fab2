// Insert slots in Chromium: the slot layout of every strip kind, older layouts, the slot gestures
// and keys, the plug-in list, adding and removing, and the editors in the mixer's panel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage, mixerHelpers as pageHelpers } from './harness.mjs';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<button id="before">x</button><div id="host" style="height:800px"></div>';

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
  // The tap wait, the hold and the spoken text run on the page clock, paused and moved by hand,
  // so no real time slips between a test's steps on a busy machine.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
});
after(async () => { await browser.close(); });

async function mount(st, byp, p = page) {
  await p.evaluate(([s, b]) => window.mx(s, {}, b), [st, byp]);
}
const said = () => page.evaluate(() => window.__said.slice());
const tick = (ms) => page.clock.runFor(ms);

test('the pick list: title, rows with tooltips, keys, search from eight rows, focus given back', async () => {
  await mount({});
  const chosen = [];
  await page.exposeFunction('__chose', (t) => chosen.push(t)).catch(() => {});
  const small = await page.evaluate(() => {
    document.getElementById('before').focus();
    AM._pickList('Judul', [{ text: 'Satu', tip: 'Satu penuh', action: () => window.__chose('satu') },
      { text: 'Dua', action: () => window.__chose('dua') }]);
    const box = document.querySelector('.pk'), menu = box.querySelector('[role="menu"]');
    return { role: [box.getAttribute('role'), box.getAttribute('aria-modal'), menu.children.length].join(),
      name: document.getElementById(menu.getAttribute('aria-labelledby')).textContent, search: !!box.querySelector('input'),
      rows: [...box.querySelectorAll('[role="menuitem"]')].map((r) => [r.textContent, r.title]),
      focus: document.activeElement.textContent, w: box.getBoundingClientRect().width };
  });
  assert.deepEqual(small.rows, [['Satu', 'Satu penuh'], ['Dua', 'Dua']]);
  assert.deepEqual([small.role, small.name, small.search, small.focus, small.w], ['dialog,true,2', 'Judul', false, 'Satu', 240]);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.deepEqual(chosen, ['dua']);
  assert.equal(await page.evaluate(() => [!!document.querySelector('.pkb'), document.activeElement.id].join()), 'false,before');

  // Escape and a click on the backdrop close without action.
  await page.evaluate(() => AM._pickList('Judul', [{ text: 'Satu', action: () => window.__chose('x') }]));
  await page.keyboard.press('Escape');
  await page.evaluate(() => AM._pickList('Judul', [{ text: 'Satu', action: () => window.__chose('x') }]));
  await page.mouse.click(5, 5);
  assert.equal(await page.evaluate(() => !!document.querySelector('.pkb')), false);
  assert.deepEqual(chosen, ['dua']);

  // Eight rows bring the search field; ArrowUp from the first row reaches it.
  await page.evaluate(() => AM._pickList('Banyak', 'Satu Dua Tiga Empat Lima Enam Tujuh Delapan'.split(' ')
    .map((t) => ({ text: t, action: () => window.__chose(t) }))));
  await page.keyboard.press('ArrowUp');
  const f = await page.evaluate(() => [document.activeElement.placeholder, document.activeElement.title,
    document.activeElement.getAttribute('autocomplete')]);
  assert.deepEqual(f, ['Cari plug-in', 'Ketik nama plug-in untuk mencari', 'off']);
  await page.keyboard.type(' ua ');
  await tick(60);
  assert.equal((await said()).pop(), 'Satu plug-in cocok');
  await page.keyboard.press('Enter');
  assert.deepEqual(chosen, ['dua', 'Dua']);
});

test('a fresh state shows the channel strips, the aux effects and one "+" elsewhere, with their on states seeded', async () => {
  await mount({});
  const r = await page.evaluate(() => {
    const o = {};
    for (const n of ['Mic 1', 'Guest', 'Browser', 'Player', 'Pad', 'Reverb', 'Harm', 'Master']) o[n] = window.slots(n);
    const csb = window.strip('Mic 1').querySelector('.ib');
    o.cs = [csb.getAttribute('role'), csb.getAttribute('aria-checked'), csb.getAttribute('aria-label'), csb.title,
      [...csb.querySelectorAll('.lb')].map((s) => s.textContent).join('|'), csb.getAttribute('aria-keyshortcuts')];
    const plus = window.strip('Guest').querySelector('.ib.emp');
    o.plus = [plus.getAttribute('aria-label'), plus.title];
    o.ins = [AM.ST['INS|Mic 1|Vocal'], AM.ST['INS|Reverb|REV'], AM.ST['INS|Reverb|EQ'], AM.ST['DEF106']];
    const cs = (el) => getComputedStyle(el);
    const lit = window.strip('Mic 1').querySelector('.ib.on'), dim = window.strip('Reverb').querySelector('.ib:not(.on):not(.emp)');
    o.look = [cs(lit).height, cs(lit).color, cs(lit).borderTopColor, cs(lit.querySelector('.lb')).fontSize,
      cs(dim).color, cs(plus).borderTopStyle, cs(plus).fontSize];
    o.sent = window.__sent.length;
    return o;
  });
  assert.deepEqual(r['Mic 1'], ['ChannelStrip', '+']);
  for (const n of ['Guest', 'Browser', 'Player', 'Pad', 'Master']) assert.deepEqual(r[n], ['+'], n);
  assert.deepEqual(r.Reverb, ['Reverb', 'EQ (off)', '+']);
  assert.deepEqual(r.Harm, ['Harm', 'EQ (off)', '+']);
  assert.deepEqual(r.cs, ['switch', 'true', 'Channel Strip Mic 1',
    'Channel Strip: ketuk = editor, ketuk dua kali = nyala / bypass, tahan = menu hapus, tahan lalu geser = pindah',
    'Channel|Strip', 'Delete Alt+ArrowUp Alt+ArrowDown']);
  assert.deepEqual(r.plus, ['Guest slot 1 kosong, tambah plug-in', 'Tambah plug-in ke slot 1']);
  assert.deepEqual(r.ins, [1, 1, 0, 1]);
  assert.deepEqual(r.look, ['26px', 'rgb(255, 255, 255)', 'rgb(112, 160, 224)', '8.5px', 'rgb(160, 160, 168)', 'dashed', '15px']);
  assert.equal(r.sent, 0, 'the mount tells the phone nothing');
});

test('Master: gaps stay visible, trailing empties hide, an absent slot shows its built-in; duplicates are drawn once', async () => {
  await mount({ 'FADER|Master': 0, 'SLOT|Master|0': 'EQ', 'SLOT|Master|1': '-', 'SLOT|Master|2': 'Comp',
    'SLOT|Master|3': '-', 'SLOT|Master|4': '-', 'SLOT|Master|5': '-' });
  assert.deepEqual(await page.evaluate(() => window.slots('Master')), ['EQ', '+', 'Comp', '+']);
  await mount({ 'FADER|Master': 0, 'SLOT|Master|0': 'EQ', 'SLOT|Master|1': '-', 'SLOT|Master|2': 'Comp' });
  assert.deepEqual(await page.evaluate(() => window.slots('Master')), ['EQ', '+', 'Comp', 'Limiter', '+']);
  await mount({ 'FADER|Guest': 0, 'SLOT|Guest|0': 'Comp', 'SLOT|Guest|1': 'Comp', 'SLOT|Guest|2': 'Bogus', 'SLOT|Guest|3': 'EQ 3',
    'SLOT|Guest|4': { x: 1 } });
  const g = await page.evaluate(() => [window.slots('Guest'), AM.ST['SLOT|Guest|2'], AM.slotIdx('Guest', 'EQ 3'),
    AM.slotIdx('Guest', 'Comp'), AM.slotIdx('Nowhere', 'Comp')]);
  assert.deepEqual(g, [['Comp', '+', '+', 'EQ', '+'], 'Bogus', 3, 0, -1]);
});

// Opens the plug-in list of a strip's first "+" and returns its rows as [text, tooltip].
async function openPicker(n) {
  await page.evaluate((s) => window.strip(s).querySelector('.ib.emp:not([hidden])').click(), n);
  return page.evaluate(() => ({ title: document.getElementById(document.querySelector('.pk').getAttribute('aria-labelledby')).textContent,
    rows: [...document.querySelectorAll('.pk .pki')].map((r) => [r.textContent, r.title]) }));
}
async function chooseRow(tip) {
  await page.evaluate((t) => [...document.querySelectorAll('.pk .pki')].find((r) => r.title === t).click(), tip);
}

test('EQ 2 on Mic 1 from the plug-in list: its row, stored name, on state, lit button and its editor', async () => {
  await mount({ 'FADER|Mic 1': -4, 'SLOT|Mic 1|0': 'Channel Strip', 'SLOT|Mic 1|1': 'EQ', 'SLOT|Mic 1|2': '-',
    'SLOT|Mic 1|3': '-', 'SLOT|Mic 1|4': '-', 'SLOT|Mic 1|5': '-', 'SPLIT|Mic 1': 1, 'SIX|Mic 1': 1, 'CSBACK|Mic 1': 1 });
  const pick = await openPicker('Mic 1');
  assert.equal(pick.title, 'Pilih plug-in untuk Mic 1 · slot');
  assert.deepEqual(pick.rows.slice(0, 3), [['Pitch Corrector', 'Pitch Corrector'], ['Distortion', 'Distortion'],
    ['Megaphone', 'Megaphone']]);
  assert.ok(pick.rows.some((r) => r[0] === 'EQ' && r[1] === 'EQ 2'));
  assert.ok(!pick.rows.some((r) => r[1] === 'Channel Strip' || r[1] === 'EQ'));
  assert.ok(pick.rows.some((r) => r[0] === 'Multiband  (CPU sedang)'));
  assert.ok(pick.rows.some((r) => r[0] === 'Harmonizer' && r[1] === 'Harm'));
  await chooseRow('EQ 2');
  const r = await page.evaluate(() => ({ sent: window.__sent, said: window.__said.slice(-1)[0], slots: window.slots('Mic 1'),
    focus: document.activeElement.getAttribute('aria-label') }));
  assert.deepEqual(r.sent, [['p', 'SLOT|Mic 1|2', 'EQ 2'], ['p', 'INS|Mic 1|EQ 2', 1]]);
  assert.equal(r.said, 'Mic 1 slot 3: EQ 2 ditambahkan, nyala');
  assert.deepEqual(r.slots, ['ChannelStrip', 'EQ', 'EQ', '+']);
  assert.equal(r.focus, 'EQ 2 Mic 1');

  // A tap opens the editor only after the wait for a second tap.
  const b = await page.evaluateHandle(() => window.strip('Mic 1').querySelector('[data-slot="2"]'));
  await b.click();
  assert.equal(await page.evaluate(() => !!document.querySelector('#host .ov.open')), false);
  await tick(400);
  const ed = await page.evaluate(() => {
    const ov = document.querySelector('#host .ov');
    return { open: ov.classList.contains('open'), t: ov.querySelector('.ot').textContent, s: ov.querySelector('.os').textContent,
      oby: [ov.querySelector('.oby').hidden, ov.querySelector('.oby').textContent], oby2: ov.querySelector('.oby2').hidden,
      init: !!AM._init['EQ 2@Mic 1'] };
  });
  assert.deepEqual(ed, { open: true, t: 'EQ 2', s: 'Mic 1 · Insert', oby: [false, 'Aktif'], oby2: false, init: true });

  // The header's bypass button switches the insert and its slot button.
  await page.click('#host .ov .oby');
  const by = await page.evaluate(() => [document.querySelector('#host .oby').textContent,
    document.querySelector('#host .oby').classList.contains('off'), window.__sent.slice(-1)[0],
    window.strip('Mic 1').querySelector('[data-slot="2"]').getAttribute('aria-checked')]);
  assert.deepEqual(by, ['Bypass', true, ['p', 'INS|Mic 1|EQ 2', 0], 'false']);
  await tick(60);
  assert.equal((await said()).pop(), 'Insert bypass');
  // "Kosongkan" closes the panel and empties the slot.
  await page.click('#host .ov .oby2');
  const em = await page.evaluate(() => [!!document.querySelector('#host .ov.open'), window.__sent.slice(-2), window.slots('Mic 1')]);
  assert.deepEqual(em, [false, [['p', 'INS|Mic 1|EQ 2', 0], ['p', 'SLOT|Mic 1|2', '-']], ['ChannelStrip', 'EQ', '+']]);
});

test('the Pad offers Ducking 2, never its own ducking while present; its editor picks the source', async () => {
  await mount({ 'FADER|Pad': 0 });
  const pick = await openPicker('Pad');
  assert.equal(pick.rows[0][1], 'Channel Strip');
  assert.ok(pick.rows.some((r) => r[0] === 'Ducking' && r[1] === 'Ducking 2'));
  assert.ok(!pick.rows.some((r) => r[1] === 'padduck' || r[1] === 'Ducking'));
  await page.keyboard.press('Escape');
  await mount({ 'FADER|Pad': 0, 'SLOT|Pad|0': '-' });
  const p2 = await openPicker('Pad');
  assert.deepEqual(p2.rows[1], ['Ducking musik', 'padduck']);
  await chooseRow('padduck');
  assert.deepEqual(await page.evaluate(() => window.__sent), [['p', 'SLOT|Pad|0', 'padduck'], ['p', 'INS|Pad|DUCK', 1]]);
  const lbl = await page.evaluate(() => {
    const b = window.strip('Pad').querySelector('[data-slot="0"]');
    return [b.textContent, b.getAttribute('aria-label'), b.title.split(':')[0]];
  });
  assert.deepEqual(lbl, ['Ducking', 'Ducking musik Pad', 'padduck']);
  await page.keyboard.press('Enter');
  const ed = () => page.evaluate(() => ({ t: document.querySelector('#host .ot').textContent,
    s: document.querySelector('#host .os').textContent,
    src: [...document.querySelectorAll('#host .dks button')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
    init: Object.keys(AM._init).filter((k) => k.startsWith('Ducking@')) }));
  assert.deepEqual(await ed(), { t: 'Ducking musik', s: 'Pad menurunkan Browser',
    src: [['Browser', 'true'], ['Player', 'false']], init: ['Ducking@Browser'] });
  await page.click('#host .dks button:nth-child(2)');
  const e2 = await ed();
  assert.deepEqual([e2.s, e2.src[1][1], e2.init.includes('Ducking@Player')], ['Pad menurunkan Player', 'true', true]);
});

test('a Channel Strip on Guest bypasses its Denoise 7 before the slot is written, and opens the strip editor', async () => {
  await mount({ 'FADER|Guest': 0 });
  await openPicker('Guest');
  await chooseRow('Channel Strip');
  assert.deepEqual(await page.evaluate(() => window.__sent), [['byp', 'Denoise 7@Guest', true],
    ['p', 'SLOT|Guest|0', 'Channel Strip'], ['p', 'INS|Guest|Channel Strip', 1]]);
  await page.keyboard.press('Enter');
  const r = await page.evaluate(() => [document.querySelector('#host .ot').textContent, document.querySelector('#host .os').textContent,
    document.querySelector('#host .oby').hidden, document.querySelector('#host .obody').children.length > 0]);
  assert.deepEqual(r, ['Channel Strip', 'Guest · Insert', true, true]);
  // A bypass flag already stored is left alone.
  await mount({ 'FADER|Guest': 0 }, { 'Denoise 7@Guest': false });
  await openPicker('Guest');
  await chooseRow('Channel Strip');
  assert.equal(await page.evaluate(() => window.__sent[0][0]), 'p');
});

const MARKS = { 'SPLIT|Mic 1': 1, 'SIX|Mic 1': 1, 'CSBACK|Mic 1': 1 };
const mic = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => ['SLOT|Mic 1|' + k, v]));
function without(marks, k) { const m = { ...marks }; delete m[k]; return m; }

test('older microphone layouts: split, six slots, the channel strip back, each once, straight into the mirror', async () => {
  const cases = [
    { name: 'split', st: { ...without(MARKS, 'SPLIT|Mic 1'), ...mic({ 0: 'Channel Strip', 1: 'Comp 2', 2: '-', 3: '-', 4: '-', 5: '-' }),
      'INS|Mic 1|Vocal': 0, 'ORD|Mic 1': 'Vocal,Comp 2' },
      want: { ...mic({ 0: 'Denoise', 1: 'Expander', 2: 'EQ', 3: 'De-Esser', 4: 'Comp', 5: 'Limiter', 6: 'Comp 2', 7: '-', 11: '-' }),
        'INS|Mic 1|Vocal': 1, 'INS|Mic 1|Denoise': 0, 'INS|Mic 1|Limiter': 0, 'SPLIT|Mic 1': 1,
        'ORD|Mic 1': 'Denoise,Expander,EQ,De-Esser,Comp,Limiter,Comp 2' } },
    { name: 'six', st: { ...without(MARKS, 'SIX|Mic 1'),
      ...mic({ 0: 'EQ', 1: '-', 2: 'Comp 2', 3: 'Echo', 4: 'Phaser', 5: 'Flanger', 6: 'Reverb', 7: 'Tremolo' }) },
      want: { ...mic({ 0: 'EQ', 1: 'Reverb', 2: 'Comp 2', 5: 'Flanger', 6: undefined, 7: undefined }), 'INS|Mic 1|Trem': 0, 'SIX|Mic 1': 1 },
      slots: ['EQ', 'Reverb', 'Comp', 'Echo', 'Phaser', 'Flanger'] },
    { name: 'back', st: { ...without(MARKS, 'CSBACK|Mic 1'),
      ...mic({ 0: 'Comp 2', 1: 'Denoise', 2: 'Expander', 3: 'EQ', 4: 'De-Esser', 5: 'Comp', 6: 'Limiter', 7: 'Echo' }),
      'INS|Mic 1|Denoise': 0, 'INS|Mic 1|Expander': 0, 'INS|Mic 1|EQ': 0, 'INS|Mic 1|De-Esser': 0, 'INS|Mic 1|Comp': 0,
      'INS|Mic 1|Limiter': 0 },
      want: { ...mic({ 0: 'Comp 2', 1: 'Channel Strip', 2: 'Echo', 3: '-', 5: '-', 6: undefined, 7: undefined }),
        'INS|Mic 1|Denoise': 1, 'INS|Mic 1|Comp': 1, 'INS|Mic 1|Vocal': 0, 'CSBACK|Mic 1': 1 },
      slots: ['Comp', 'ChannelStrip (off)', 'Echo', '+'] },
    { name: 'not fresh', st: { 'FADER|Guest': 0, ...MARKS },
      want: { 'DEF106': 1, 'SLOT|Browser|0': undefined }, browser: ['Transposer (off)', 'EQ', 'Stereo Wider', 'Ducking', '+'] },
    { name: 'ORD of an older layout', st: { 'FADER|Guest': 0, 'ORD|Browser': 'DUCK,EQ', ...MARKS },
      want: {}, browser: ['Transposer (off)', 'Ducking', 'EQ', 'Stereo Wider', '+'] },
  ];
  for (const c of cases) {
    await mount(c.st);
    const got = await page.evaluate((keys) => [keys.map((k) => (k in AM.ST ? AM.ST[k] : undefined)), window.__sent.length,
      window.slots('Mic 1'), window.slots('Browser')], Object.keys(c.want));
    assert.deepEqual(Object.fromEntries(Object.keys(c.want).map((k, i) => [k, got[0][i]])), c.want, c.name);
    assert.equal(got[1], 0, c.name + ': nothing reaches the phone');
    if (c.slots) assert.deepEqual(got[2], c.slots, c.name);
    if (c.browser) assert.deepEqual(got[3], c.browser, c.name);
  }
  // With every mark set nothing is converted again.
  await mount({ ...MARKS, 'DEF106': 1, ...mic({ 0: 'Denoise', 1: 'Expander', 2: 'EQ', 3: 'De-Esser', 4: 'Comp', 5: 'Limiter' }) });
  assert.deepEqual(await page.evaluate(() => window.slots('Mic 1')), ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter']);
});

const MASTER = { 'DEF106': 1, 'SLOT|Master|0': 'EQ', 'SLOT|Master|1': 'Comp', 'SLOT|Master|2': '-', 'SLOT|Master|3': '-',
  'SLOT|Master|4': '-', 'SLOT|Master|5': '-' };
const focusSlot = (n, i) => page.evaluate(([s, k]) => window.strip(s).querySelector('[data-slot="' + k + '"]').focus(), [n, i]);
// The middle of a slot button, scrolled into view.
const centre = (n, i) => page.evaluate(([s, k]) => {
  const b = window.strip(s).querySelector('[data-slot="' + k + '"]');
  b.scrollIntoView({ block: 'center', inline: 'center' });
  const r = b.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
}, [n, i]);
const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));

test('Alt with an arrow swaps a plug-in with its neighbour, saves the order and keeps the focus on it', async () => {
  await mount(MASTER);
  await focusSlot('Master', 0);
  await page.keyboard.press('Alt+ArrowUp');
  assert.deepEqual(await page.evaluate(() => window.__sent), []);
  await focusSlot('Master', 1);
  await page.keyboard.press('Alt+ArrowLeft');
  const r = await page.evaluate(() => [window.__sent, window.slots('Master')]);
  assert.deepEqual(r[0], [['p', 'SLOT|Master|0', 'Comp'], ['p', 'SLOT|Master|1', 'EQ'], ['p', 'SLOT|Master|2', '-'],
    ['p', 'SLOT|Master|3', '-'], ['p', 'SLOT|Master|4', '-'], ['p', 'SLOT|Master|5', '-'], ['p', 'ORD|Master', 'Comp,EQ']]);
  assert.deepEqual(r[1], ['Comp', 'EQ', '+']);
  assert.equal(await focused(), 'Comp Master');
  await tick(60);
  assert.equal((await said()).pop(), 'Urutan insert Master: Comp, EQ');
  await page.keyboard.press('Alt+ArrowDown');
  assert.equal(await focused(), 'Comp Master');
  assert.deepEqual(await page.evaluate(() => window.slots('Master')), ['EQ', 'Comp', '+']);
});

test('a double tap switches a plug-in without opening it; Space switches, Enter opens; the system menu is suppressed', async () => {
  await mount(MASTER);
  const box = await centre('Master', 0);
  await page.mouse.click(box[0], box[1]);
  await tick(60);
  await page.mouse.click(box[0], box[1]);
  await tick(450);
  const r = await page.evaluate(() => [window.__sent, !!document.querySelector('#host .ov.open'),
    window.strip('Master').querySelector('[data-slot="0"]').getAttribute('aria-checked')]);
  assert.deepEqual(r, [[['p', 'INS|Master|EQ', 0]], false, 'false']);
  assert.equal((await said()).pop(), 'EQ bypass');
  await focusSlot('Master', 0);
  await page.keyboard.press('Space');
  assert.deepEqual(await page.evaluate(() => window.__sent.slice(-1)[0]), ['p', 'INS|Master|EQ', 1]);
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.querySelector('#host .ov.open .ot').textContent), 'EQ');
  const prevented = await page.evaluate(() => {
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    window.strip('Master').querySelector('[data-slot="1"]').dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  assert.equal(prevented, true);
});

test('a hold lifts the button: released in place it offers removal, dragged it moves the plug-in', async () => {
  await mount(MASTER);
  let [x0, y0] = await centre('Master', 0), [x1, y1] = await centre('Master', 1);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await tick(520);
  const lifted = await page.evaluate(() => getComputedStyle(window.strip('Master').querySelector('[data-slot="0"]')).outline);
  assert.equal(lifted, 'rgb(224, 80, 80) solid 2px');
  await tick(60);
  assert.equal((await said()).pop(), 'EQ: lepas = menu hapus, geser = pindah');
  await page.mouse.up();
  const menu = await page.evaluate(() => [document.getElementById(document.querySelector('.pk').getAttribute('aria-labelledby')).textContent,
    [...document.querySelectorAll('.pk .pki')].map((r) => [r.textContent, r.title])]);
  assert.deepEqual(menu, ['EQ · Master', [['Hapus insert', 'Hapus insert EQ'], ['Batal', 'Batal']]]);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await focused(), 'EQ Master', 'Batal puts the focus back on the slot');
  assert.deepEqual(await page.evaluate(() => window.__sent), []);

  // Delete opens the same menu; removing keeps the other slot in its place.
  await page.keyboard.press('Delete');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => [window.__sent, window.slots('Master')]),
    [[['p', 'INS|Master|EQ', 0], ['p', 'SLOT|Master|0', '-']], ['+', 'Comp', '+']]);
  await tick(60);
  assert.equal((await said()).pop(), 'Master: EQ dikosongkan');

  // Drag: hold, then move onto the other button.
  await mount(MASTER);
  [[x0, y0], [x1, y1]] = [await centre('Master', 0), await centre('Master', 1)];
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await tick(520);
  await page.mouse.move(x0 + 6, y0, { steps: 2 });
  await page.mouse.move(x1, y1, { steps: 6 });
  const dragging = await page.evaluate(() => { const b = document.querySelector('#host .ib.lift.drag');
    return [b.getAttribute('aria-label'), getComputedStyle(b).outlineColor]; });
  assert.deepEqual(dragging, ['EQ Master', 'rgb(224, 192, 64)']);
  await page.mouse.up();
  const r = await page.evaluate(() => [window.__sent.slice(0, 2), window.__sent.slice(-1)[0], window.slots('Master'),
    document.activeElement.getAttribute('data-slot')]);
  assert.deepEqual(r, [[['p', 'SLOT|Master|0', 'Comp'], ['p', 'SLOT|Master|1', 'EQ']], ['p', 'ORD|Master', 'Comp,EQ'],
    ['Comp', 'EQ', '+'], '0']);
});

test('a fast slot drag that leaves the button behind still ends on release: the order is saved, nothing stays lifted', async () => {
  await mount(MASTER);
  const [[x0, y0], [x1, y1]] = [await centre('Master', 0), await centre('Master', 1)];
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await tick(520);
  await page.mouse.move(x0 + 6, y0, { steps: 2 });
  await page.mouse.move(x1, y1, { steps: 3 });   // takes slot 1's place: the button moves in the page
  await page.mouse.move(x1 + 300, y1 + 200);      // one jump, far off the button
  await page.mouse.up();
  const r = await page.evaluate(() => [window.__sent.slice(-1)[0], window.slots('Master'),
    document.querySelectorAll('#host .ib.lift').length]);
  assert.deepEqual(r, [['p', 'ORD|Master', 'Comp,EQ'], ['Comp', 'EQ', '+'], 0]);
});

test('search "rev" keeps Reverb alone and Enter adds it; Meter Suite is added, switched, moved and removed but opens nothing', async () => {
  await mount({ 'FADER|Guest': 0 });
  await openPicker('Guest');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.type('rev');
  await tick(60);
  assert.equal((await said()).pop(), 'Satu plug-in cocok');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.pk .pki')].filter((r) => !r.hidden).map((r) => r.textContent)),
    ['Reverb']);
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.slots('Guest')), ['Reverb', '+']);

  await openPicker('Guest');
  await chooseRow('Meter Suite');
  assert.deepEqual(await page.evaluate(() => window.slots('Guest')), ['Reverb', 'Meter Suite', '+']);
  await page.keyboard.press('Enter');
  await tick(50);
  assert.equal(await page.evaluate(() => !!document.querySelector('#host .ov.open')), false);
  await page.keyboard.press('Space');
  await page.keyboard.press('Alt+ArrowUp');
  assert.deepEqual(await page.evaluate(() => window.slots('Guest')), ['Meter Suite (off)', 'Reverb', '+']);
  const p2 = await openPicker('Guest');
  assert.ok(!p2.rows.some((r) => r[1].startsWith('Meter Suite')), 'Meter Suite stands once on a strip');
  await page.keyboard.press('Escape');
  await focusSlot('Guest', 0);
  await page.keyboard.press('Shift+F10');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.slots('Guest')), ['+', 'Reverb', '+']);
});

test('editors: an aux effect with its badges, a numbered instance without, and no more plug-ins to add', async () => {
  await mount({ 'FADER|Guest': 0, 'Echo|Base': 1 });
  await focusSlot('Echo', 0);
  await page.keyboard.press('Enter');
  const r = await page.evaluate(() => [document.querySelector('#host .ot').textContent, document.querySelector('#host .os').textContent,
    [...document.querySelectorAll('#host .obody .bdg')].map((b) => b.textContent), document.querySelector('#host .oby').hidden]);
  assert.deepEqual(r, ['Echo / Delay', 'Aux · 100% wet', ['100% wet', 'Tempo belum terdeteksi'], false]);
  await mount({ 'FADER|Guest': 0, 'SLOT|Guest|0': 'Echo 2', 'SLOT|Guest|1': 'Denoise' });
  await focusSlot('Guest', 0);
  await page.keyboard.press('Enter');
  const e2 = await page.evaluate(() => [document.querySelector('#host .ot').textContent,
    document.querySelectorAll('#host .obody .bdg').length]);
  assert.deepEqual(e2, ['Echo / Delay 2', 0]);
  await focusSlot('Guest', 1);
  await page.keyboard.press('Enter');
  const dn = await page.evaluate(() => [...document.querySelectorAll('#host .obody .bdg')].map((b) => b.textContent));
  assert.equal(dn.length, 2);
  assert.match(dn[0], /^Latensi /);

  // The strip filled up while the list was open: the add is dropped.
  await mount({ 'FADER|Guest': 0, 'SLOT|Guest|0': 'EQ' });
  await openPicker('Guest');
  await page.evaluate(() => { for (let i = 1; i < 6; i++) AM.ST['SLOT|Guest|' + i] = 'Comp ' + (i + 1); });
  await chooseRow('Comp');
  assert.deepEqual(await page.evaluate(() => window.__sent), [], 'a full strip drops the add');
});

test('in English the slot texts, the plug-in list and the badges read through the phrase table', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), init: pageHelpers });
  await mount({ 'FADER|Guest': 0, 'SLOT|Guest|0': 'Multiband' }, {}, p);
  await p.evaluate(() => window.strip('Guest').querySelector('.ib.emp:not([hidden])').click());
  const r = await p.evaluate(() => ({
    tip: window.strip('Guest').querySelector('[data-slot="0"]').title,
    cpu: window.strip('Guest').querySelector('.cpu').title,
    plus: window.strip('Guest').querySelector('.ib.emp').getAttribute('aria-label'),
    title: document.querySelector('.pk .pkt').textContent,
    search: document.querySelector('.pk input').placeholder,
    fb: [...document.querySelectorAll('.pk .pki')].find((x) => x.title === 'Feedback Killer').textContent,
    pad: null,
  }));
  assert.deepEqual(r, { tip: 'Multiband: tap = editor, double tap = on / bypass, hold = remove menu, hold and drag = move',
    cpu: 'CPU medium', plus: 'Guest slot 2 empty, add a plug-in', title: 'Choose a plug-in for Guest · slot',
    search: 'Search plug-in', fb: 'Feedback Killer  (CPU medium)', pad: null });
  await p.context().close();
});

test('a slot drag keeps the plug-in the phone added while the button was held', async () => {
  await mount({ 'DEF106': 1, 'SLOT|Guest|0': 'Comp', 'SLOT|Guest|1': '-', 'SLOT|Guest|2': '-', 'SLOT|Guest|3': '-',
    'SLOT|Guest|4': '-', 'SLOT|Guest|5': '-' });
  const [[x0, y0], [x1, y1]] = [await centre('Guest', 0), await centre('Guest', 1)];
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await tick(520);
  // The phone puts Tremolo into slot 2; the session holds its rebuild while the button is held.
  await page.evaluate(() => { AM.ST['SLOT|Guest|2'] = 'Tremolo'; AM.ST['INS|Guest|Tremolo'] = 1; });
  await page.mouse.move(x0 + 6, y0, { steps: 2 });
  await page.mouse.move(x1, y1, { steps: 6 });
  await page.mouse.up();
  const r = await page.evaluate(() => [window.__sent.filter((s) => s[1].startsWith('SLOT|Guest|')).map((s) => s[2]),
    window.__sent.slice(-1)[0], window.slots('Guest')]);
  assert.deepEqual(r, [['-', 'Comp', 'Tremolo', '-', '-', '-'], ['p', 'ORD|Guest', 'Comp,Tremolo'], ['+', 'Comp', 'Tremolo', '+']]);
});

test('a right click on a slot opens nothing: only the main button taps', async () => {
  await mount(MASTER);
  const [x, y] = await centre('Master', 0);
  await page.mouse.click(x, y, { button: 'right' });
  await tick(450);
  assert.equal(await page.evaluate(() => !!document.querySelector('#host .ov.open')), false, 'no editor after a right click');
  await page.mouse.click(x, y);
  await tick(450);
  assert.equal(await page.evaluate(() => !!document.querySelector('#host .ov.open')), true, 'a left click still opens it');
  await page.evaluate(() => document.querySelector('#host .ov.open .cl').click());
});
