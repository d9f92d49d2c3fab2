// Mixer files and the mixer's undo in the connected page (English), with a fake host that hands
// the page a file as "mxOpen" would: a file is checked whole before any use, its preview lists
// what would change by strip and part, applying writes the ticked parts (slots before their
// parameters) as one undo step, and undo writes back only what the phone has not changed since.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, connectedPage, emitHost, setNative, calls } from './harness.mjs';

const MARKS = { DEF106: 1, 'SET|sendDb': 1, 'SET|colmig': 1 };
for (const m of ['Mic 1', 'Mic 2']) Object.assign(MARKS, { ['SPLIT|' + m]: 1, ['SIX|' + m]: 1, ['CSBACK|' + m]: 1 });
const slotsOf = (n, names) => Object.fromEntries(names.map((v, q) => ['SLOT|' + n + '|' + q, v]));
const STATE = { ...MARKS, ...slotsOf('Mic 1', ['Channel Strip', 'EQ 2', '-', '-', '-', '-']),
  ...slotsOf('Guest', ['Comp', '-', '-', '-', '-', '-']), 'FADER|Mic 1': -4, 'FADER|Mic 2': -5.5, 'FADER|Guest': 0,
  'PAN|Guest': 0, 'SEND|Mic 1|Reverb': -12, 'Comp@Guest|Threshold': -18, 'NAME|Mic 1': 'Vokal' };

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await connectedPage(browser);
});
after(async () => { await browser.close(); });

// Each test on a phone of its own: the undo steps of another phone never carry over.
let phones = 0;
async function connect(st = STATE, byp = { 'Comp@Guest': false }) {
  await page.evaluate(() => document.querySelectorAll('.ckl, .pkb').forEach((l) => l.remove()));
  await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'pg', name: 'HP', ver: '1.0.0', uid: 'a' + ++phones }));
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st, byp } }));
  // A dock, so the status bar's line never turns to the missing dock's note in a slow run.
  await emitHost(page, 'rm', JSON.stringify({ t: 'ctl', b: [], p: [], pl: 0 }));
  await page.evaluate(() => { window.__calls.length = 0; });
}
const sent = async () => (await calls(page, 'rmSend')).map((c) => JSON.parse(c.params[0]));
const status = () => page.evaluate(() => document.getElementById('ost').textContent);
const said = () => page.waitForFunction(() => document.getElementById('amsay').textContent).then((h) => h.jsonValue());
// The file the page would save now, changed by `edit`, handed to the page as if opened.
async function openEdited(edit) {
  const file = await page.evaluate(() => AM.mixerFile());
  edit(file);
  await setNative(page, 'mxOpen', `() => ({ ok: true, name: 'show.tolvamix', file: ${JSON.stringify(file)} })`);
  await page.evaluate(() => AM.openMixerFile());
  return file;
}
const preview = () => page.evaluate(() => {
  const box = document.querySelector('.ckl .ckx');
  if (!box) return null;
  return { title: box.querySelector('.ckt').textContent,
    groups: [...box.children].filter((e) => e.matches('.ckh, .ckr, .ckd')).map((e) => (e.classList.contains('ckh') ? '# ' + e.textContent
      : e.classList.contains('ckr') ? e.lastChild.textContent : [...e.children].map((l) => '  ' + l.textContent).join('\n'))).join('\n') };
});
async function confirm(untick = []) {
  await page.evaluate((off) => {
    let head = '';
    for (const el of document.querySelectorAll('.ckl .ckx > *')) {
      if (el.classList.contains('ckh')) head = el.textContent;
      if (el.classList.contains('ckr') && off.some(([h, t]) => head.startsWith(h) && el.lastChild.textContent.startsWith(t))) el.click();
    }
    [...document.querySelectorAll('.ckl .ckf button')].pop().click();
  }, untick);
}

test('a file that no mixer could hold is refused whole with its reason, and nothing reaches the phone', async () => {
  await connect();
  const cases = [
    ['an unknown plug-in', (f) => { f.st['Wah@Mic 1|Depth'] = 3; }, 'unknown plug-in (Wah@Mic 1|Depth)'],
    ['an unknown key family', (f) => { f.st['ZOOM|Mic 1'] = 1; }, 'unknown key (ZOOM|Mic 1)'],
    ['an unknown strip', (f) => { f.st['FADER|Mic 9'] = 0; }, 'unknown channel (FADER|Mic 9)'],
    ['a fader far out of range', (f) => { f.st['FADER|Mic 2'] = 400; }, 'invalid value (FADER|Mic 2)'],
    ['a parameter outside the catalogue\'s range', (f) => { f.st['Comp@Guest|Threshold'] = 500; }, 'invalid value (Comp@Guest|Threshold)'],
    ['a choice beyond its list', (f) => { f.st['EQ 2@Mic 1|B1 Shape'] = 7; }, 'invalid value (EQ 2@Mic 1|B1 Shape)'],
    ['a mute of the wrong type', (f) => { f.st['MUTE|Mic 1'] = 'loud'; }, 'invalid value (MUTE|Mic 1)'],
    ['a bypass flag of an unknown plug-in', (f) => { f.byp['Wah@Guest'] = true; }, 'unknown plug-in (Wah@Guest)'],
    ['another program\'s JSON', (f) => { delete f.format; }, 'not a Tolva mixer file'],
  ];
  for (const [what, edit, why] of cases) {
    // A good change first: the bad key comes after it, and still nothing is used.
    await openEdited((f) => { f.st['FADER|Guest'] = -9; edit(f); });
    assert.equal(await preview(), null, what);
    assert.equal(await status(), `Mixer file refused: ${why}. Nothing was changed.`, what);
  }
  assert.deepEqual(await sent(), []);
  assert.equal(await page.evaluate(() => AM.ST['FADER|Guest']), 0);
});

test('the preview lists exactly the differences by strip and part; applying writes the ticked ones, slots first, as one undo step', async () => {
  await connect();
  const file = await openEdited((f) => {
    f.st['FADER|Mic 2'] = -20;
    f.st['SEND|Mic 1|Reverb'] = -30;
    f.st['SLOT|Guest|1'] = 'EQ';
    f.st['EQ@Guest|B1 Gain'] = 6;
    f.st['NAME|Guest'] = 'Tamu';
    f.byp['Comp@Guest'] = true;
  });
  assert.deepEqual(await preview(), { title: 'Open mixer file: show.tolvamix', groups: [
    '# Mic 1 · Vokal', 'Send (1)', '  SEND Reverb: -12 → -30',
    '# Mic 2', 'Fader and mute (1)', '  FADER: -5.5 → -20',
    '# Guest', 'Inserts and their parameters (3)',
    '  SLOT 1: "-" → "EQ"\n  EQ › B1 Gain: 0 → 6\n  Comp bypass: false → true',
    'Name (1)', '  NAME: (none) → "Tamu"'].join('\n') });
  await confirm([['Guest', 'Name']]);
  await page.waitForFunction(() => /applied/.test(document.getElementById('ost').textContent));
  assert.equal(await status(), 'Mixer file applied: 5 changes');
  assert.deepEqual(await sent(), [
    { t: 'p', k: 'SLOT|Guest|1', v: 'EQ' },
    { t: 'p', k: 'SEND|Mic 1|Reverb', v: -30 },
    { t: 'p', k: 'FADER|Mic 2', v: -20 },
    { t: 'set', pl: 'EQ@Guest', n: 'B1 Gain', v: 6 },
    { t: 'byp', id: 'Comp@Guest', v: true },
  ]);
  assert.equal(await page.evaluate(() => AM.g('NAME|Guest', '')), '', 'an unticked part stays as it was');
  assert.equal(file.st['NAME|Guest'], 'Tamu');

  // The whole file is one step.
  await page.evaluate(() => { window.__calls.length = 0; });
  await page.keyboard.press('Control+z');
  assert.deepEqual((await sent()).map((m) => m.k || m.pl || m.id).sort(),
    ['Comp@Guest', 'EQ@Guest', 'FADER|Mic 2', 'SEND|Mic 1|Reverb', 'SLOT|Guest|1']);
  assert.deepEqual(await page.evaluate(() => [AM.ST['FADER|Mic 2'], AM.ST['SEND|Mic 1|Reverb'], AM.ST['SLOT|Guest|1'], AM.byp('Comp@Guest')]),
    [-5.5, -12, '-', false]);
  assert.match(await said(), /^Undone: 5 changes$/);
});

test('undo of a paste writes every key back; a key the phone changed since keeps the phone\'s value', async () => {
  await connect();
  const before = await page.evaluate(() => JSON.parse(JSON.stringify(AM.ST)));
  const guestSlots = () => page.evaluate(() => [...document.querySelectorAll('#app .c[data-cn="Guest"] .ig .ib')]
    .filter((b) => !b.hidden).map((b) => b.getAttribute('aria-label') + (b.classList.contains('on') ? '' : ' (off)')));
  const slotsBefore = await guestSlots();
  await page.evaluate(() => { AM.copyChannel('Mic 1'); [...document.querySelectorAll('.ckl .ckf button')].pop().click(); });
  await page.evaluate(() => { AM.pasteChannel('Guest'); [...document.querySelectorAll('.ckl .ckf button')].pop().click(); });
  const pasted = await sent();
  const keys = [...new Set(pasted.filter((m) => m.t === 'p').map((m) => m.k))];
  assert.ok(keys.includes('FADER|Guest') && keys.includes('SLOT|Guest|0') && pasted.some((m) => m.t === 'set'));

  // The phone moves Guest's fader meanwhile.
  await emitHost(page, 'rm', JSON.stringify({ t: 'p', k: 'FADER|Guest', v: -33 }));
  await page.evaluate(() => { window.__calls.length = 0; });
  await page.locator('#on .bar button[aria-label="Undo the mixer change"]').click();
  const undone = await sent();
  assert.equal(await said(), `Undone: ${pasted.length - 1} changes; 1 changed on the phone since then, the phone's value kept`);
  assert.equal(undone.length, pasted.length - 1);
  assert.ok(!undone.some((m) => m.k === 'FADER|Guest'), 'the phone\'s fader is not written over');
  // A key the phone had is written back as it was; one it never had gets what the mixer reads
  // in its place, so Guest draws as before.
  const after = await page.evaluate(() => JSON.parse(JSON.stringify(AM.ST)));
  const written = pasted.map((m) => (m.t === 'p' ? m.k : m.t === 'set' ? m.pl + '|' + m.n : null)).filter(Boolean);
  for (const k of written.filter((x) => x !== 'FADER|Guest' && x in before)) assert.deepEqual(after[k], before[k], k);
  assert.deepEqual(await guestSlots(), slotsBefore);
  assert.equal(after['FADER|Guest'], -33);

  // Redo puts the paste back, again leaving the phone's fader alone.
  await page.evaluate(() => { window.__calls.length = 0; });
  await page.keyboard.press('Control+Shift+z');
  assert.deepEqual((await sent()).map((m) => JSON.stringify(m)), pasted.filter((m) => m.k !== 'FADER|Guest').map((m) => JSON.stringify(m)));
});

test('quick writes of one control are one undo step, a pause of the merge window starts another', async () => {
  await connect();
  // Each write in a task of its own, the page's date stepped by hand between them, so a busy
  // machine cannot stretch the quick writes apart.
  await page.evaluate(async () => {
    const real = Date.now, nextTask = () => new Promise((r) => setTimeout(r, 0));
    let now = real();
    Date.now = () => now;
    try {
      for (const v of [-1, -2, -3]) { AM.p('FADER|Mic 2', v); await nextTask(); now += 20; }
      now += 850;
      AM.p('FADER|Mic 2', -9);
    } finally { Date.now = real; }
  });
  await page.evaluate(() => { window.__calls.length = 0; AM.mixerUndo(); AM.mixerUndo(); });
  assert.deepEqual(await sent(), [{ t: 'p', k: 'FADER|Mic 2', v: -3 }, { t: 'p', k: 'FADER|Mic 2', v: -5.5 }]);
  assert.equal(await page.evaluate(() => AM.mixerCanUndo()), false);
});
