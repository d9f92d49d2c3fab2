// Channel copy and paste in Chromium on a bare page with a recording hook: the two check dialogs,
// the clipboard in local storage, every key a paste writes, and clipboards this page did not write.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage, mixerHelpers } from './harness.mjs';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<div id="host" style="height:800px"></div>';

// Marks of the older layouts already run, so a state says only what a test needs.
const MARKS = { DEF106: 1, 'SET|sendDb': 1, 'SET|colmig': 1 };
for (const m of ['Mic 1', 'Mic 2']) Object.assign(MARKS, { ['SPLIT|' + m]: 1, ['SIX|' + m]: 1, ['CSBACK|' + m]: 1 });
const slotsOf = (n, names) => Object.fromEntries(names.map((v, q) => ['SLOT|' + n + '|' + q, v]));
// Mic 1 with its channel strip and a second EQ, as the simulated phone starts.
const MIC1 = { ...slotsOf('Mic 1', ['Channel Strip', 'EQ 2', '-', '-', '-', '-']),
  'EQ@Mic 1|Gain 1': 4.5, 'EQ 2@Mic 1|Gain 1': -3, 'Comp@Mic 1|Threshold': -24, 'FADER|Mic 1': -7 };
const MIC1_BYP = { 'Denoise@Mic 1': true, 'EQ 2@Mic 1': false, 'Comp@Guest': true };

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: mixerHelpers });
});
after(async () => { await browser.close(); });

async function mount(st, byp, p = page) {
  await p.evaluate(([s, b]) => {
    document.querySelectorAll('.sml, .ckl').forEach((l) => l.remove());
    AM._init = {};   // as a full state from the phone does: defaults are filled again on demand
    window.mx(s, {}, b);
  }, [{ ...MARKS, ...st }, byp || {}]);
}
const dialog = (p = page) => p.evaluate(() => {
  const box = document.querySelector('.ckl .ckx');
  if (!box) return null;
  return { title: box.querySelector('.ckt').textContent, label: box.getAttribute('aria-label'),
    rows: [...box.querySelectorAll('.ckr')].map((r) => [r.lastChild.textContent, r.getAttribute('aria-checked')]),
    buttons: [...box.querySelectorAll('.ckf button')].map((b) => b.textContent) };
});
// Unticks the rows not named, then confirms.
async function confirm(keep, p = page) {
  await p.evaluate((k) => {
    for (const r of document.querySelectorAll('.ckl .ckr')) {
      if (k && !k.some((t) => r.lastChild.textContent.startsWith(t))) r.click();
    }
    [...document.querySelectorAll('.ckl .ckf button')].pop().click();
  }, keep || null);
}
async function copy(n, keep, p = page) {
  await p.evaluate((s) => AM.copyChannel(s), n);
  await confirm(keep, p);
}
async function paste(n, keep, p = page) {
  await p.evaluate(() => { window.__sent = []; });
  await p.evaluate((s) => AM.pasteChannel(s), n);
  assert.ok(await dialog(p), 'the paste dialog is open');
  await confirm(keep, p);
  return p.evaluate(() => window.__sent);
}
const clip = (p = page) => p.evaluate(() => JSON.parse(localStorage.getItem('tolva_chclip')));
const said = (p = page) => p.evaluate(() => window.__said.at(-1));
const keysOf = (sent, re) => sent.filter((m) => re.test(m[0] === 'p' ? m[1] : m[1] + '|' + m[2]));

test('the copy dialog: its rows by strip, ticked at first, toggled by click, Space and Enter; Escape and a click beside it close', async () => {
  const none = ['-', '-', '-', '-', '-', '-'];
  await mount({ ...MIC1, 'COL|Mic 1': '#50c070', 'SLOT|Echo|1': '-', ...slotsOf('Browser', none), ...slotsOf('Master', none) });
  await page.evaluate(() => { window.strip('Mic 1').querySelector('.nm > b').focus(); AM.copyChannel('Mic 1'); });
  assert.deepEqual(await dialog(), { title: 'Copy Mic 1: pilih yang disalin', label: 'Copy Mic 1: pilih yang disalin',
    rows: [['Insert dan parameternya (2)', 'true'], ['Fader', 'true'], ['Pan (Mono / Stereo pan)', 'true'], ['Send', 'true'],
      ['Warna', 'true']], buttons: ['Batal', 'Copy'] });
  const look = await page.evaluate(() => {
    const box = document.querySelector('.ckl .ckx'), row = box.querySelector('.ckr'), mark = row.querySelector('.ckb');
    const cs = (el) => getComputedStyle(el);
    return { role: box.getAttribute('role'), width: box.getBoundingClientRect().width, border: cs(box).borderTopColor,
      radius: cs(box).borderTopLeftRadius, layer: cs(document.querySelector('.ckl')).backgroundColor,
      rowRole: row.getAttribute('role'), rowH: row.getBoundingClientRect().height, mark: [mark.getBoundingClientRect().width,
        mark.getBoundingClientRect().height, cs(mark).borderTopColor, cs(mark).backgroundColor, mark.textContent],
      focus: document.activeElement === row, bold: Number(cs(box.querySelector('.ckt')).fontWeight) >= 700,
      ok: cs(box.querySelector('.ckf .pri')).borderTopColor, right: cs(box.querySelector('.ckf')).justifyContent };
  });
  assert.deepEqual(look, { role: 'dialog', width: 280, border: 'rgb(112, 160, 224)', radius: '10px', layer: 'rgba(0, 0, 0, 0.5)',
    rowRole: 'checkbox', rowH: 34, mark: [18, 18, 'rgb(112, 160, 224)', 'rgb(112, 160, 224)', '✓'], focus: true, bold: true,
    ok: 'rgb(112, 160, 224)', right: 'flex-end' });
  await page.keyboard.press(' ');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await page.click('.ckl .ckr:nth-of-type(3)');
  assert.deepEqual((await dialog()).rows.map((r) => r[1]), ['false', 'false', 'false', 'true', 'true']);
  assert.equal(await page.evaluate(() => document.querySelector('.ckl .ckr').querySelector('.ckb').textContent), '');
  await page.keyboard.press('Escape');
  assert.equal(await dialog(), null);
  assert.ok(await page.evaluate(() => document.activeElement === window.strip('Mic 1').querySelector('.nm > b')), 'the focus returns');
  await page.evaluate(() => AM.copyChannel('Mic 1'));
  await page.mouse.click(4, 4);
  assert.equal(await dialog(), null);
  assert.equal(await clip(), null, 'closing copies nothing');

  // What each kind of strip offers: no fader on Browser, no sends on Master and the auxes.
  const cases = [['Browser', ['Pan (Mono / Stereo pan)', 'Send']], ['Master', ['Fader', 'Pan (Mono / Stereo pan)']],
    ['Echo', ['Insert dan parameternya (1)', 'Fader', 'Pan (Mono / Stereo pan)']],
    ['Guest', ['Fader', 'Pan (Mono / Stereo pan)', 'Send']]];
  for (const [n, rows] of cases) {
    await page.evaluate((s) => AM.copyChannel(s), n);
    assert.deepEqual((await dialog()).rows.map((r) => r[0]), rows, n);
    await page.keyboard.press('Escape');
  }
});

test('copying stores the ticked parts as one snapshot, and it survives a rebuild and a reload', async () => {
  await mount({ ...MIC1, 'PAN|Mic 1': -30, 'SPM|Mic 1': 1, 'SPW|Mic 1': 40, 'SSL|Mic 1|0': 'Reverb', 'SSL|Mic 1|1': 'Echo',
    'SEND|Mic 1|Reverb': -12, 'SPRE|Mic 1|Reverb': 1, 'SMUTE|Mic 1|Echo': 1, 'COL|Mic 1': '#E05050' }, MIC1_BYP);
  await page.evaluate(() => localStorage.removeItem('tolva_chclip'));
  await copy('Mic 1');
  const c = await clip();
  assert.equal(await said(), 'Channel Mic 1 disalin. Buka menu channel lain: Paste');
  assert.deepEqual(Object.keys(c), ['src', 'ins', 'fader', 'pan', 'sl', 'sends', 'smute', 'spre', 'col']);
  assert.equal(c.src, 'Mic 1');
  assert.deepEqual(c.ins.slots, [{ name: 'Channel Strip', on: 1 }, { name: 'EQ 2', on: 1 }, null, null, null, null]);
  assert.equal(c.ins.params['EQ@Mic 1|Gain 1'], 4.5);
  assert.equal(c.ins.params['EQ 2@Mic 1|Gain 1'], -3);
  assert.ok(Object.keys(c.ins.params).length > 30, 'untouched defaults of the channel strip are copied as values too');
  assert.ok(Object.keys(c.ins.params).every((k) => k.split('|')[0].endsWith('@Mic 1')));
  assert.deepEqual(c.ins.byp, { 'Denoise@Mic 1': true, 'EQ 2@Mic 1': false });
  assert.deepEqual([c.fader, c.pan, c.col], [-7, { p: -30, m: 1, w: 40 }, '#e05050']);
  assert.deepEqual(c.sl, ['Reverb', 'Echo', '', '', '', '']);
  assert.deepEqual(c.sends, { Chorus: -60, Echo: -28, Reverb: -12, Harm: -60, Phaser: -60, Flanger: -60 });
  assert.deepEqual([c.smute.Echo, c.spre.Reverb, c.spre.Echo], [1, 1, 0]);
  assert.deepEqual(await page.evaluate(() => window.__sent), [], 'copying sends nothing to the phone');

  // Only the ticked parts; the sends keep their four fields together.
  await copy('Mic 1', ['Send', 'Warna']);
  assert.deepEqual(Object.keys(await clip()), ['src', 'sl', 'sends', 'smute', 'spre', 'col']);
  // A snapshot: later changes of Mic 1 leave it as it was.
  await page.evaluate(() => { AM.p('COL|Mic 1', '#a070e0'); AM.build(); });
  assert.equal((await clip()).col, '#e05050');
  await page.reload();
  await mount({});
  await page.evaluate(() => AM.pasteChannel('Guest'));
  assert.equal((await dialog()).title, 'Paste ke Guest (dari Mic 1)');
  assert.deepEqual((await dialog()).rows.map((r) => r[0]), ['Send', 'Warna']);
});

test('unticking every row keeps the previous copy and says nothing was chosen', async () => {
  await mount(MIC1);
  await copy('Mic 1', ['Fader']);
  const before = await clip();
  await copy('Guest', []);
  assert.equal(await said(), 'Tidak ada yang dipilih');
  assert.deepEqual(await clip(), before);
});

test('Mic 1 (Channel Strip, EQ 2) onto Guest: slots, on states, order, the channel strip\'s effects as EQ 7 and the rest by name', async () => {
  await mount({ ...MIC1, ...slotsOf('Guest', ['Comp', 'Limiter', '-', '-', '-', '-']), 'INS|Mic 1|EQ 2': 0 }, MIC1_BYP);
  await copy('Mic 1', ['Insert']);
  const sent = await paste('Guest');
  const mixer = sent.filter((m) => m[0] === 'p');
  assert.deepEqual(mixer, [
    ['p', 'INS|Guest|Comp', 0], ['p', 'INS|Guest|Limiter', 0],
    ['p', 'SLOT|Guest|0', 'Channel Strip'], ['p', 'SLOT|Guest|1', 'EQ 2'], ['p', 'SLOT|Guest|2', '-'], ['p', 'SLOT|Guest|3', '-'],
    ['p', 'SLOT|Guest|4', '-'], ['p', 'SLOT|Guest|5', '-'],
    ['p', 'INS|Guest|Channel Strip', 1], ['p', 'INS|Guest|EQ 2', 0],
    ['p', 'ORD|Guest', 'Channel Strip,EQ 2'],
  ]);
  const sets = sent.filter((m) => m[0] === 'set');
  assert.ok(sets.some((m) => m[1] === 'EQ 7@Guest' && m[2] === 'Gain 1' && m[3] === 4.5), 'EQ at Mic 1 reaches EQ 7 at Guest');
  assert.ok(sets.some((m) => m[1] === 'EQ 2@Guest' && m[2] === 'Gain 1' && m[3] === -3), 'EQ 2 at Mic 1 reaches EQ 2 at Guest');
  assert.ok(sets.some((m) => m[1] === 'Comp 7@Guest' && m[2] === 'Threshold' && m[3] === -24));
  assert.deepEqual([...new Set(sets.map((m) => m[1]))].sort(),
    ['Comp 7@Guest', 'De-Esser 7@Guest', 'Denoise 7@Guest', 'EQ 2@Guest', 'EQ 7@Guest', 'Expander 7@Guest', 'Limiter 7@Guest']);
  const once = new Set(sets.map((m) => m[1] + '|' + m[2]));
  assert.equal(once.size, sets.length, 'no parameter is written twice');
  assert.deepEqual(sent.filter((m) => m[0] === 'byp'), [['byp', 'Denoise 7@Guest', true], ['byp', 'EQ 2@Guest', false]]);
  assert.equal(sent.indexOf(sets[0]), mixer.length, 'parameters follow the slots, bypass flags come last');
  assert.equal(await said(), 'Channel Mic 1 ditempel ke Guest');
  const r = await page.evaluate(() => ({ slots: window.slots('Guest'), focus: document.activeElement.getAttribute('data-slot'),
    strip: document.activeElement.closest('.c').getAttribute('data-cn'), v: AM.V('EQ 7@Guest', 'Gain 1') }));
  assert.deepEqual(r, { slots: ['ChannelStrip', 'EQ (off)', '+'], focus: '0', strip: 'Guest', v: 4.5 });

  // And back onto a microphone: EQ 7 at Guest reaches EQ at Mic 2.
  await copy('Guest', ['Insert']);
  const back = await paste('Mic 2');
  assert.ok(back.some((m) => m[0] === 'set' && m[1] === 'EQ@Mic 2' && m[2] === 'Gain 1' && m[3] === 4.5));
  assert.ok(back.some((m) => m[0] === 'p' && m[1] === 'INS|Mic 2|Vocal' && m[2] === 1), 'the channel strip is Mic 2\'s own');
  assert.ok(!back.some((m) => m[0] === 'set' && / 7@/.test(m[1])));
});

test('slots 0 and 3 land in 0 and 1; what the target cannot take is left out, each name once', async () => {
  await mount({ ...slotsOf('Mic 1', ['Pitch Corrector', '-', '-', 'EQ 2', '-', '-']),
    ...slotsOf('Pad', ['padduck', 'Ducking 2', 'Meter Suite', '-', '-', '-']), 'Ducking 2@Pad|Depth': 9 });
  await copy('Mic 1', ['Insert']);
  let sent = await paste('Mic 2');
  assert.deepEqual(keysOf(sent, /^SLOT\|/).map((m) => m[2]), ['Pitch Corrector', 'EQ 2', '-', '-', '-', '-']);
  assert.deepEqual(keysOf(sent, /^(INS|ORD)\|/).slice(-3), [['p', 'INS|Mic 2|Tune', 0], ['p', 'INS|Mic 2|EQ 2', 1],
    ['p', 'ORD|Mic 2', 'Tune,EQ 2']]);
  assert.deepEqual(await page.evaluate(() => window.slots('Mic 2')), ['Pitch Corrector (off)', 'EQ', '+']);

  await copy('Pad', ['Insert']);
  sent = await paste('Guest');
  assert.deepEqual(keysOf(sent, /^SLOT\|/).map((m) => m[2]), ['Ducking 2', 'Meter Suite', '-', '-', '-', '-'],
    'the Pad\'s own ducking stays on the Pad');
  assert.deepEqual(sent.filter((m) => m[0] === 'set').map((m) => m.slice(1)).filter((m) => m[1] === 'Depth'),
    [['Ducking 2@Guest', 'Depth', 9]]);
});

test('fader and pan never onto a locked strip, the fader never onto Browser; pan writes the stereo window', async () => {
  await mount({ ...MIC1, 'PAN|Mic 1': 60, 'SPW|Mic 1': 50, 'SPM|Mic 1': 0, LOCKS: ['Guest 2'] });
  await copy('Mic 1', ['Fader', 'Pan']);
  assert.deepEqual(await paste('Browser'), [['p', 'PAN|Browser', 60], ['p', 'SPW|Browser', 50], ['p', 'SPM|Browser', 0],
    ['p', 'SPL|Browser', 0], ['p', 'SPR|Browser', 100]]);
  assert.deepEqual(await paste('Guest 2'), [], 'a locked strip takes neither');
  assert.equal(await said(), 'Channel Mic 1 ditempel ke Guest 2');
  assert.deepEqual((await paste('Guest')).slice(0, 1), [['p', 'FADER|Guest', -7]]);
  assert.equal(await page.evaluate(() => window.strip('Guest').querySelector('.vb').textContent), '-7.0 dB');
});

test('sends: nothing onto Master or an aux; onto the Pad all six slots, the named auxes copied and the others reset', async () => {
  await mount({ 'SSL|Mic 1|0': 'Reverb', 'SSL|Mic 1|1': '-', 'SSL|Mic 1|2': 'Harm', 'SEND|Mic 1|Reverb': -12.5,
    'SMUTE|Mic 1|Harm': 1, 'SPRE|Mic 1|Reverb': 1, 'SEND|Mic 1|Echo': -3,
    'SSL|Pad|0': 'Echo', 'SEND|Pad|Echo': -6, 'SPRE|Pad|Echo': 1 });
  await copy('Mic 1', ['Send']);
  assert.deepEqual(await paste('Master'), []);
  assert.deepEqual(await paste('Reverb'), []);
  const sent = await paste('Pad');
  assert.deepEqual(sent, [
    ...['Reverb', '-', 'Harm', '-', '-', '-'].map((a, q) => ['p', 'SSL|Pad|' + q, a]),
    ['p', 'SEND|Pad|Chorus', -60], ['p', 'SMUTE|Pad|Chorus', 0], ['p', 'SPRE|Pad|Chorus', 0],
    ['p', 'SEND|Pad|Echo', -60], ['p', 'SMUTE|Pad|Echo', 0], ['p', 'SPRE|Pad|Echo', 0],
    ['p', 'SEND|Pad|Reverb', -12.5], ['p', 'SMUTE|Pad|Reverb', 0], ['p', 'SPRE|Pad|Reverb', 1],
    ['p', 'SEND|Pad|Harm', -60], ['p', 'SMUTE|Pad|Harm', 1], ['p', 'SPRE|Pad|Harm', 0],
    ['p', 'SEND|Pad|Phaser', -60], ['p', 'SMUTE|Pad|Phaser', 0], ['p', 'SPRE|Pad|Phaser', 0],
    ['p', 'SEND|Pad|Flanger', -60], ['p', 'SMUTE|Pad|Flanger', 0], ['p', 'SPRE|Pad|Flanger', 0],
  ]);
  // The redrawn column shows them: Reverb pre fader at its level, Harmony muted, the Echo send gone.
  const column = await page.evaluate(() => {
    const sg = window.strip('Pad').querySelector('.sg');
    return [[...sg.querySelectorAll('.sd')].map((b) => b.textContent), [...sg.querySelectorAll('.sk')].map((k) => k.getAttribute('aria-valuetext'))];
  });
  assert.deepEqual(column, [['Reverb ·Pre', 'None', 'Harmony', 'None'], ['\u221212.5 dB, pre fader', 'off, mute']]);
});

test('the colour is written into the mirror only and painted; the strip menu offers paste only onto another strip', async () => {
  await mount({ 'COL|Guest': '#40b8c8' });
  await copy('Guest', ['Warna']);
  assert.deepEqual(await paste('Player'), [], 'a colour never reaches the phone');
  const r = await page.evaluate(() => [AM.ST['COL|Player'], getComputedStyle(window.strip('Player').querySelector('.nm')).boxShadow]);
  assert.equal(r[0], '#40b8c8');
  assert.match(r[1], /rgb\(64, 184, 200\) 0px 3px 0px 0px inset/);
  const rows = async (n) => {
    await page.evaluate((s) => { document.querySelectorAll('.sml').forEach((l) => l.remove()); AM.openStripMenu(s); }, n);
    return page.evaluate(() => [...document.querySelectorAll('.sml button.smb')].filter((b) => b.textContent.startsWith('Paste'))
      .map((b) => [b.textContent, b.title, b.getAttribute('aria-label')]));
  };
  assert.deepEqual(await rows('Guest'), [], 'the copied strip offers no paste');
  // Named by its text (a name begins with what it shows), the whole sentence its description.
  assert.deepEqual(await rows('Mic 1'), [['Paste dari Guest', 'Paste ke Mic 1 dari Guest', null]]);
  await page.evaluate(() => [...document.querySelectorAll('.sml button.smb')].find((b) => b.textContent.startsWith('Paste')).click());
  assert.equal((await dialog()).title, 'Paste ke Mic 1 (dari Guest)');
  await page.keyboard.press('Escape');
});

test('a clipboard this page did not write is ignored whole, with the reason said', async () => {
  await mount(MIC1);
  await copy('Mic 1');
  const good = await clip();
  const edit = (fn) => { const c = structuredClone(good); fn(c); return JSON.stringify(c); };
  const cases = [
    ['{broken', 'data rusak'],
    ['[1,2]', 'data rusak'],
    ['"Mic 1"', 'data rusak'],
    [JSON.stringify({ src: 'Mic 1' }), 'data rusak'],
    [edit((c) => { c.src = 'Nobody'; }), 'channel tidak dikenal'],
    [edit((c) => { c.extra = 1; }), 'data rusak'],
    [edit((c) => { c.fader = '0'; }), 'data rusak'],
    [edit((c) => { c.fader = 1e9; }), 'data rusak'],
    [edit((c) => { c.pan.p = null; }), 'data rusak'],
    [edit((c) => { delete c.pan.w; }), 'data rusak'],
    [edit((c) => { c.col = 'red;background:url(x)'; }), 'data rusak'],
    [edit((c) => { c.ins.slots.pop(); }), 'data rusak'],
    [edit((c) => { c.ins.slots[2] = { name: 'Rootkit', on: 1 }; }), 'plug-in tidak dikenal'],
    [edit((c) => { c.ins.slots[1].on = true; }), 'data rusak'],
    [edit((c) => { c.ins.slots = [null, null, null, null, null, null]; }), 'data rusak'],
    [edit((c) => { c.ins.params['Rootkit@Mic 1|Level'] = 1; }), 'plug-in tidak dikenal'],
    [edit((c) => { c.ins.params['EQ@Guest|Gain 1'] = 1; }), 'data rusak'],
    [edit((c) => { c.ins.params['EQ@Mic 1|Gain 1'] = { deep: [1] }; }), 'data rusak'],
    [edit((c) => { c.ins.params['EQ@Mic 1|Gain 1'] = 'x'.repeat(300); }), 'data rusak'],
    [edit((c) => { c.ins.byp['Denoise@Mic 1'] = 'yes'; }), 'data rusak'],
    [edit((c) => { c.ins.params = JSON.parse('{"__proto__": {"polluted": 1}}'); }), 'data rusak'],
    [edit((c) => { c.sl[0] = 'Nowhere'; }), 'channel tidak dikenal'],
    [edit((c) => { delete c.smute; }), 'data rusak'],
    [edit((c) => { c.sends.Echo = 99; }), 'data rusak'],
    [edit((c) => { for (let i = 0; i < 5000; i++) c.ins.params['EQ@Mic 1|P' + i] = i; }), 'terlalu besar'],
    [JSON.stringify({ src: 'Mic 1', col: '#e05050', pad: 'x'.repeat(300 * 1024) }), 'terlalu besar'],
  ];
  for (const [text, why] of cases) {
    await page.evaluate((t) => { localStorage.setItem('tolva_chclip', t); window.__sent = []; AM.pasteChannel('Guest'); }, text);
    const r = await page.evaluate(() => ({ dialog: !!document.querySelector('.ckl'), sent: window.__sent, polluted: ({}).polluted }));
    assert.deepEqual(r, { dialog: false, sent: [], polluted: undefined }, text.slice(0, 80));
    assert.equal(await said(), 'Salinan channel tidak bisa dipakai: ' + why + '. Tidak ada yang ditempel', text.slice(0, 80));
  }
  // A readable source still offers the paste row, and choosing it says why nothing happens.
  await page.evaluate((t) => localStorage.setItem('tolva_chclip', t), cases[12][0]);
  await page.evaluate(() => AM.openStripMenu('Guest'));
  await page.evaluate(() => [...document.querySelectorAll('.sml button.smb')].find((b) => b.textContent.startsWith('Paste')).click());
  assert.equal(await dialog(), null);
  assert.equal(await said(), 'Salinan channel tidak bisa dipakai: plug-in tidak dikenal. Tidak ada yang ditempel');
  // Without any copy nothing happens at all.
  await page.evaluate(() => { localStorage.removeItem('tolva_chclip'); window.__said = []; AM.pasteChannel('Guest'); });
  assert.deepEqual(await page.evaluate(() => [!!document.querySelector('.ckl'), window.__said]), [false, []]);
});

test('strips that are not drawn are neither copied nor pasted onto', async () => {
  await mount({ ...MIC1, HIDE: 'Guest' });
  await copy('Mic 1');
  await page.evaluate(() => { window.__sent = []; AM.pasteChannel('Guest'); AM.copyChannel('Guest'); });
  assert.deepEqual(await page.evaluate(() => [!!document.querySelector('.ckl'), window.__sent]), [false, []]);
  // Removed while the dialog was open: the paste writes nothing.
  await mount(MIC1);
  await page.evaluate(() => AM.pasteChannel('Guest'));
  await page.evaluate(() => { AM.ST.HIDE = 'Guest'; AM.build(); window.__sent = []; });
  await confirm();
  assert.deepEqual(await page.evaluate(() => window.__sent), []);
});

test('in English the dialogs, the paste row and the announcements read through the phrase table, names untouched', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=en', init: mixerHelpers });
  await mount({ ...MIC1, 'NAME|Mic 1': 'Dari Mati', 'COL|Mic 1': '#e05050' }, {}, p);
  await p.evaluate(() => AM.copyChannel('Mic 1'));
  assert.deepEqual(await dialog(p), { title: 'Copy Dari Mati: choose what to copy', label: 'Copy Dari Mati: choose what to copy',
    rows: [['Inserts and their parameters (2)', 'true'], ['Fader', 'true'], ['Pan (Mono / Stereo pan)', 'true'],
      ['Send', 'true'], ['Colour', 'true']], buttons: ['Cancel', 'Copy'] });
  await confirm(null, p);
  await p.evaluate(() => AM.openStripMenu('Guest'));
  assert.deepEqual(await p.evaluate(() => [...document.querySelectorAll('.sml button.smb')].filter((b) => b.textContent.startsWith('Paste'))
    .map((b) => [b.textContent, b.title])), [['Paste from Mic 1', 'Paste to Guest from Mic 1']]);
  await p.evaluate(() => [...document.querySelectorAll('.sml button.smb')].find((b) => b.textContent.startsWith('Paste')).click());
  assert.equal((await dialog(p)).title, 'Paste to Guest (from Mic 1)');
  assert.deepEqual((await dialog(p)).buttons, ['Cancel', 'Paste']);
  await confirm(['Colour'], p);
  await p.waitForFunction(() => document.getElementById('amsay').textContent === 'Channel Mic 1 pasted onto Guest');
  const said = await p.evaluate(() => ['Channel Mic 1 disalin. Buka menu channel lain: Paste', 'Tidak ada yang dipilih',
    'Tidak ada yang bisa disalin', 'Channel ini tidak bisa disalin, salinan sebelumnya tetap',
    ...['data rusak', 'terlalu besar', 'channel tidak dikenal', 'plug-in tidak dikenal']
      .map((w) => 'Salinan channel tidak bisa dipakai: ' + w + '. Tidak ada yang ditempel')].map(AM.tr));
  assert.deepEqual(said, ['Channel Mic 1 copied. Open another channel\'s menu: Paste', 'Nothing chosen', 'Nothing to copy',
    'This channel cannot be copied; the previous copy stays',
    ...['damaged data', 'too large', 'unknown channel', 'unknown plug-in']
      .map((w) => 'The channel copy cannot be used: ' + w + '. Nothing was pasted')]);
  await p.context().close();
});
