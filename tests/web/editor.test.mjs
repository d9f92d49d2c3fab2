// The generic effect editor mounted on a bare page with a scripted store, driven by real pointer
// and key input in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(['common.js', 'i18n.js']), query: '?lang=id' });
});
after(async () => {
  const errors = page.errors.map(String);
  await browser.close();
  assert.deepEqual(errors, [], 'no script error in any editor');
});

// Empties the mirror, records every change that would reach the phone, sets the given values and
// mounts the editor of one instance. Returns nothing; the editor is window.__ed.
async function mount(id, values = {}, p = page, extra = '') {
  await p.evaluate(([id, values, extra]) => {
    AM.ST = {}; AM.BYP = {}; AM._init = {}; AM.H = {};
    window.__sent = [];
    AM.hook = (...a) => window.__sent.push(a);
    for (const [k, v] of Object.entries(values)) AM.ST[id + '|' + k] = v;
    const opts = extra ? (0, eval)('(' + extra + ')') : {};
    window.__ed = AM.mountEditor(document.getElementById('host'), id, opts);
  }, [id, values, extra]);
}
const val = (id, n, p = page) => p.evaluate(([id, n]) => AM.ST[id + '|' + n], [id, n]);
const said = (p = page) => p.waitForFunction(() => document.getElementById('amsay').textContent)
  .then(() => p.evaluate(() => document.getElementById('amsay').textContent));
async function clearSay(p = page) { await p.evaluate(() => { document.getElementById('amsay').textContent = ''; }); }

async function centre(sel, p = page) {
  await p.locator(sel).scrollIntoViewIfNeeded();   // editors with a picture reach below the window
  const b = await p.locator(sel).boundingBox();
  return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)];
}
async function drag(sel, dy, { ctrl = false, steps = 10 } = {}, p = page) {
  const [x, y] = await centre(sel, p);
  if (ctrl) await p.keyboard.down('Control');
  await p.mouse.move(x, y);
  await p.mouse.down();
  await p.mouse.move(x, y - dy, { steps });
  await p.mouse.up();
  if (ctrl) await p.keyboard.up('Control');
}
const knob = (n) => `#host svg[aria-label="${n}"]`;
const cellOf = (n) => `#host .p:has(> svg[aria-label="${n}"])`;

test('a knob drag moves one percent of its travel per pixel upwards, a tenth of that with Ctrl', async () => {
  const cases = [
    ['Chorus@Mic 1', 'Depth', 20, 50, false, 70],
    ['Chorus@Mic 1', 'Depth', 20, 50, true, 25],
    ['Chorus@Mic 1', 'Depth', 80, 50, false, 100],
    ['Chorus@Mic 1', 'Depth', 20, -40, false, 0],
    // Logarithmic attack 0.1 .. 100 ms: half the travel is 3.16, stored on the 1 ms step.
    ['Expander@Mic 1', 'Attack', 0.1, 50, false, 3],
    ['Expander@Mic 1', 'Attack', 0.1, 10, false, 0.1],
    ['Comp@Mic 1', 'Threshold', -60, 25, false, -45],
  ];
  for (const [id, n, start, dy, ctrl, want] of cases) {
    await mount(id, { [n]: start });
    await drag(knob(n), dy, { ctrl });
    assert.equal(await val(id, n), want, `${id} ${n} from ${start} by ${dy}${ctrl ? ' with Ctrl' : ''}`);
    const r = await page.evaluate(([id, n]) => ({ steps: (AM.H[id] || { u: [] }).u.length, last: window.__sent[window.__sent.length - 1],
      drag: document.body.classList.contains('knobdrag') }), [id, n]);
    assert.deepEqual(r.last, start === want ? undefined : ['set', id, n, want], 'a drag that changes nothing sends nothing');
    assert.equal(r.steps, start === want ? 0 : 1, 'one drag is one undo step');
    assert.equal(r.drag, false, 'the drag mark is cleared on release');
  }
});

test('undo after a drag restores the value before it in one step; redo brings it back', async () => {
  const id = 'Comp@Mic 1';
  await mount(id, { Mix: 40 });
  assert.equal(await page.locator('#host .etb button').first().isDisabled(), true);
  await drag(knob('Mix'), 30, { steps: 15 });
  assert.equal(await val(id, 'Mix'), 70);
  await page.waitForFunction(() => !document.querySelector('#host .etb button').disabled);
  await clearSay();
  await page.locator('#host .etb button').first().click();
  assert.equal(await val(id, 'Mix'), 40);
  assert.equal(await page.locator(cellOf('Mix') + ' .pv').textContent(), '40 %');
  assert.equal(await said(), 'Diurungkan');
  const bar = await page.evaluate(() => [...document.querySelectorAll('#host .etb button')].map((b) => [b.disabled, b.getAttribute('aria-disabled')]));
  assert.deepEqual(bar, [[true, 'true'], [false, 'false']]);
  await clearSay();
  await page.locator(knob('Mix')).focus();
  await page.keyboard.press('Control+Shift+Z');
  assert.equal(await val(id, 'Mix'), 70);
  assert.equal(await said(), 'Diulangi');
  await page.keyboard.press('Control+Z');
  assert.equal(await val(id, 'Mix'), 40);
  const sent = await page.evaluate(() => window.__sent.slice(-3).map((s) => s[3]));
  assert.deepEqual(sent, [40, 70, 40], 'each undo and redo reaches the phone once');
});

test('a double tap sets the default rounded to a tenth; the EQ band 1 Q gives 0.7', async () => {
  const id = 'EQ@Mic 1';
  await mount(id, { 'B1 Q': 3 });
  await page.locator('#host .pg div', { hasText: /^B1$/ }).click();
  const [x, y] = await centre(knob('B1 Q'));
  await clearSay();
  await page.mouse.dblclick(x, y);
  await page.waitForFunction((id) => AM.ST[id + '|B1 Q'] !== 3, id);
  assert.equal(await val(id, 'B1 Q'), 0.7);
  assert.equal(await said(), 'B1 Q 0.70');
});

test('keys on a focused knob step by the unit, 0.5 for dB, a tenth with Ctrl, ten times with Shift', async () => {
  const id = 'Comp@Mic 1';
  const cases = [
    ['Threshold', -18, 'ArrowUp', -17.5], ['Threshold', -18, 'Shift+ArrowUp', -13], ['Threshold', -18, 'Control+ArrowDown', -18.1],
    ['Ratio', 4, 'ArrowRight', 5], ['Ratio', 4, 'ArrowLeft', 3], ['Ratio', 7, 'Home', 4], ['Ratio', 1, 'ArrowDown', 1],
    ['Mix', 50, 'PageUp', 60], ['Mix', 5, 'PageDown', 0],
    // Page keys move the logarithmic travel: 10 ms sits at 60.6 %, 70.6 % is 21.3 ms.
    ['Attack', 10, 'PageUp', 21],
  ];
  for (const [n, start, key, want] of cases) {
    await mount(id, { [n]: start });
    await page.locator(knob(n)).focus();
    await page.keyboard.press(key);
    assert.equal(await val(id, n), want, `${n} from ${start} with ${key}`);
  }
});

test('the value box takes a typed value, clamped and kept to a tenth, and announces it', async () => {
  const id = 'Comp@Mic 1';
  const cases = [['Ratio', '25', 20, 'Ratio 20.0 :1'], ['Ratio', '2,5', 2.5, 'Ratio 2.5 :1'], ['Key HP', '1.5k', 1500, 'Key HP 1.50 kHz'],
    ['Makeup', '3.333', 3.3, 'Makeup 3.3 dB']];
  for (const [n, typed, want, text] of cases) {
    await mount(id);
    await page.locator(cellOf(n) + ' .pv').click();
    await page.locator('#tlk-ask input').fill(typed);
    await clearSay();
    await page.keyboard.press('Enter');
    assert.equal(await val(id, n), want);
    assert.equal(await said(), text);
    assert.equal(await page.locator('#tlk-ask').count(), 0);
  }
  // Enter on the knob and on the value box open the box too.
  await mount(id);
  await page.locator(knob('Knee')).focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#tlk-ask input').inputValue(), '6');
  await page.keyboard.press('Escape');
  await page.locator(cellOf('Knee') + ' .pv').focus();
  await page.keyboard.press(' ');
  assert.equal(await page.locator('#tlk-ask').count(), 1);
  await page.keyboard.press('Escape');
});

test('a stepped knob moves one choice per 14 pixels and is drawn at 0, 33, 67 and 100 percent', async () => {
  const id = 'EQ@Mic 1';
  const drawn = () => page.evaluate(() => {
    const svg = document.querySelector('#host svg[aria-label="HP Slope"]');
    const a = Number(/rotate\((-?[\d.]+)/.exec(svg.querySelector('.ptr').getAttribute('transform'))[1]);
    return [Math.round((a + 135) / 2.7), svg.getAttribute('aria-valuenow'), svg.getAttribute('aria-valuetext'),
      svg.parentNode.querySelector('.pv').textContent];
  });
  await mount(id);
  assert.deepEqual(await drawn(), [0, '0', '12 dB/oct', '12 dB/oct']);
  const cases = [[0, 13, 0, 0], [0, 14, 1, 33], [0, 28, 2, 67], [0, 60, 3, 100], [3, -30, 1, 33], [0, -30, 0, 0]];
  for (const [start, dy, idx, pos] of cases) {
    await mount(id, { 'HP Slope': start });
    await clearSay();
    await drag(knob('HP Slope'), dy, { steps: 6 });
    assert.equal(await val(id, 'HP Slope'), idx, `drag of ${dy} px`);
    const d = await drawn();
    assert.deepEqual(d.slice(0, 2), [pos, String(idx)]);
    if (idx !== start) assert.equal(await said(), 'HP Slope ' + d[2]);
  }
  await page.locator(knob('HP Slope')).focus();
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  assert.equal(await val(id, 'HP Slope'), 2);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await val(id, 'HP Slope'), 1);
  await page.keyboard.press('Home');
  assert.equal(await val(id, 'HP Slope'), 0);
  assert.equal(await page.locator(knob('HP Slope')).getAttribute('aria-valuemax'), '3');
});

test('a segmented choice picks by click and arrow keys; only the chosen option is reached by Tab', async () => {
  const id = 'Echo';
  await mount(id);
  const group = '#host .lsg[aria-label="Mode"]';
  await clearSay();
  await page.locator(group + ' span', { hasText: 'Stereo' }).click();
  assert.equal(await val(id, 'Mode'), 1);
  assert.equal(await said(), 'Mode Stereo');
  const state = () => page.evaluate((g) => [...document.querySelectorAll(g + ' span')].map((s) =>
    [s.className, s.getAttribute('aria-checked'), s.tabIndex]), group);
  assert.deepEqual(await state(), [['', 'false', -1], ['on', 'true', 0], ['', 'false', -1]]);
  await page.locator(group + ' span.on').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await val(id, 'Mode'), 2);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Mono');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await val(id, 'Mode'), 1);
});

test('a switch steps to the next choice on click, Enter or Space and shows off when 0', async () => {
  const id = 'Comp@Mic 1';
  await mount(id);
  const btn = page.locator('#host button.en[aria-label="Key Listen"]');
  assert.deepEqual([await btn.textContent(), await btn.getAttribute('class')], ['Off', 'en off']);
  await clearSay();
  await btn.click();
  assert.equal(await val(id, 'Key Listen'), 1);
  assert.deepEqual([await btn.textContent(), await btn.getAttribute('class'), await said()], ['On', 'en', 'Key Listen On']);
  await btn.focus();
  await page.keyboard.press('Enter');
  assert.equal(await val(id, 'Key Listen'), 0);
  await page.keyboard.press(' ');
  assert.equal(await val(id, 'Key Listen'), 1);
});

test('greyed controls follow the mode and still work', async () => {
  const id = 'Echo';
  await mount(id);
  const dim = () => page.evaluate(() => ['Time', 'Note'].map((n) =>
    document.querySelector(`#host svg[aria-label="${n}"]`).parentNode.classList.contains('dim')));
  assert.deepEqual(await dim(), [true, false], 'Base is Tempo: Time does nothing');
  await drag(knob('Time'), 20);
  assert.notEqual(await val(id, 'Time'), 375, 'a greyed knob still turns');
  await page.locator(knob('Base')).focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await val(id, 'Base'), 0);
  assert.deepEqual(await dim(), [false, true]);
});

test('an aux editor shows "100% wet"; the same effect in an insert has its Mix in OUTPUT instead', async () => {
  const look = () => page.evaluate(() => ({
    badges: [...document.querySelectorAll('#host .bdg')].map((b) => b.className + ':' + b.textContent),
    groups: [...document.querySelectorAll('#host .grp')].map((g) => g.textContent),
    knobs: [...document.querySelectorAll('#host svg[role="slider"]')].map((s) => s.getAttribute('aria-label')),
  }));
  await mount('Echo');
  const aux = await look();
  assert.deepEqual(aux.badges, ['bdg g:100% wet']);
  assert.deepEqual(aux.groups, ['DELAY', 'FEEDBACK', 'STEREO']);
  assert.ok(aux.knobs.includes('Width') && !aux.knobs.includes('Mix'));
  await mount('Echo@Mic 1');
  const ins = await look();
  assert.deepEqual(ins.badges, []);
  assert.deepEqual(ins.groups, ['DELAY', 'FEEDBACK', 'OUTPUT']);
  assert.ok(ins.knobs.includes('Mix') && !ins.knobs.includes('Width'));
  assert.equal(await page.locator(cellOf('Mix') + ' .pv').textContent(), '30 %');
  // On the Chorus aux the double tap goes back to the aux default.
  await mount('Chorus', { Mix: 20 });
  const [x, y] = await centre(knob('Mix'));
  await page.mouse.dblclick(x, y);
  await page.waitForFunction(() => AM.ST['Chorus|Mix'] !== 20);
  assert.equal(await val('Chorus', 'Mix'), 100);
});

test('controls carry their role, accessible name, value and tooltip', async () => {
  await mount('Comp@Mic 1', { Ratio: 4 });
  const r = await page.evaluate(() => {
    const svg = document.querySelector('#host svg[aria-label="Ratio"]'), cell = svg.parentNode, pv = cell.querySelector('.pv');
    return [svg.getAttribute('role'), svg.tabIndex, svg.getAttribute('aria-valuemin'), svg.getAttribute('aria-valuemax'),
      svg.getAttribute('aria-valuenow'), svg.getAttribute('aria-valuetext'), cell.title, pv.getAttribute('role'), pv.title,
      pv.getAttribute('aria-label'), cell.querySelector('.pn').textContent];
  });
  assert.deepEqual(r, ['slider', 0, '0', '100', '16', '4.0 :1', 'Ratio: 1.0 :1 ... 20.0 :1', 'button',
    'Ratio: ketuk untuk ketik angka', 'Ratio 4.0 :1: ketik angka', 'Ratio']);
  const bar = await page.evaluate(() => [...document.querySelectorAll('#host .etb button')].map((b) =>
    [b.textContent, b.title, b.getAttribute('aria-label')]));
  assert.deepEqual(bar, [['\u21b6 Urungkan', 'Urungkan perubahan terakhir (Ctrl+Z)', 'Urungkan'],
    ['Ulangi \u21b7', 'Ulangi perubahan (Ctrl+Shift+Z)', 'Ulangi']]);
});

test('page chips switch the controls; the body shows the groups of the current page only', async () => {
  await mount('EQ@Mic 1');
  const look = () => page.evaluate(() => ({
    chips: [...document.querySelectorAll('#host .pg div')].map((c) => c.textContent + (c.classList.contains('on') ? '*' : '')),
    groups: [...document.querySelectorAll('#host .grp')].map((g) => g.textContent),
    cells: document.querySelectorAll('#host .pr .p').length,
  }));
  assert.deepEqual(await look(), { chips: ['HP*', 'B1', 'B2', 'B3', 'B4', 'B5', 'B6', 'LP', 'Out'], groups: ['HPF'], cells: 3 });
  await page.locator('#host .pg div', { hasText: 'B3' }).click();
  const b3 = await look();
  assert.deepEqual([b3.chips[3], b3.groups, b3.cells], ['B3*', ['BAND 3'], 5]);
  await page.locator('#host .pg div', { hasText: 'Out' }).focus();
  await page.keyboard.press('Enter');
  assert.deepEqual((await look()).groups, ['OUTPUT']);
  // A single-page plug-in has no chips.
  await mount('Limiter');
  assert.equal(await page.locator('#host .pg').count(), 0);
});

test('an unknown plug-in opens an empty editor and stores nothing', async () => {
  await mount('Vocoder@Mic 1');
  const r = await page.evaluate(() => [document.querySelectorAll('#host .etb button').length,
    document.querySelectorAll('#host .p').length, Object.keys(AM.ST).length]);
  assert.deepEqual(r, [2, 0, 0]);
  assert.deepEqual(page.errors.map(String), []);
});

test('redraw repaints the controls after the phone changed a value', async () => {
  await mount('Limiter');
  await page.evaluate(() => { AM.ST['Limiter|Ceiling'] = -6; window.__ed.redraw(); });
  assert.equal(await page.locator(cellOf('Ceiling') + ' .pv').textContent(), '-6.0 dB');
  assert.equal(await page.locator(knob('Ceiling')).getAttribute('aria-valuenow'), '50');
});

test('text from outside stays text: badges and values never become markup', async () => {
  await page.evaluate(() => {
    window.__G = AM.G;
    // A picture maker that puts a value straight into its markup: the editor hands it numbers only.
    AM.G = Object.assign({}, AM.G, { Comp: (V) => '<svg viewBox="0 0 340 130"><text>' + V('Threshold') + '</text></svg>' });
  });
  await mount('Comp@Mic 1', { Threshold: '<img src=x onerror="window.__pwn=1">' }, page,
    '{ badges: [() => "<b id=pwn>x</b>"] }');
  const r = await page.evaluate(() => [document.querySelector('#host .bdg').textContent,
    document.querySelectorAll('#host img, #host b').length, document.querySelector('#host .gph text').textContent,
    document.querySelector('#host svg[aria-label="Threshold"]').parentNode.querySelector('.pv').textContent]);
  await page.evaluate(() => { AM.G = window.__G; });
  assert.deepEqual(r, ['<b id=pwn>x</b>', 0, '-18', '-18.0 dB']);
  assert.equal(await page.evaluate(() => window.__pwn), undefined);
});

test('the Harmonizer: cards, the voice count greys the rows above it, the interval stepper and lists', async () => {
  const id = 'Harm';
  // A state saved before the TONE group existed: its parameters still get their defaults.
  await page.evaluate(() => { AM._init = {}; });
  await mount(id, { Voices: 2, 'V1 Interval': 2 });
  await page.evaluate(() => { delete AM.ST['Harm|Consonants']; AM._init.Harm = true; window.__ed = AM.mountEditor(document.getElementById('host'), 'Harm'); });
  assert.equal(await val(id, 'Consonants'), 60);
  const look = () => page.evaluate(() => ({
    cards: [...document.querySelectorAll('#host .hc > h4')].map((c) => c.textContent),
    dimRows: [...document.querySelectorAll('#host .vr')].map((r) => r.classList.contains('dim')),
    count: [...document.querySelectorAll('#host [role="radiogroup"][aria-label="Voices"] button')].map((b) => b.getAttribute('aria-checked')),
    iv: [...document.querySelectorAll('#host .vr .st')].map((s) => s.querySelector('.iv').textContent + ' ' + s.querySelector('small').textContent),
    lists: [...document.querySelectorAll('#host select')].map((s) => s.getAttribute('aria-label') + '=' + s.value + (s.classList.contains('dim') ? ' dim' : '')),
  }));
  const a = await look();
  assert.deepEqual(a.cards, ['INPUT', 'HARMONY', 'VOICES', 'TONE']);
  assert.deepEqual(a.dimRows, [false, false, true, true]);
  assert.deepEqual(a.count, ['false', 'true', 'false', 'false']);
  assert.deepEqual(a.iv, ['+2 3rd above', '+4 5th above', '-3 4th below', '+7 Octave above']);
  assert.deepEqual(a.lists, ['Key=0 dim', 'Scale=0 dim'], 'Key Mode Auto greys Key and Scale');

  await clearSay();
  await page.locator('#host [aria-label="Voices"] button', { hasText: '3' }).click();
  assert.equal(await val(id, 'Voices'), 3);
  assert.equal(await said(), 'Voices 3');
  assert.deepEqual((await look()).dimRows, [false, false, false, true]);
  await page.locator('#host [aria-label="Voices"] button.on').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await val(id, 'Voices'), 4);

  await clearSay();
  await page.locator('#host button[aria-label="V1 Interval nada naik"]').click();
  assert.equal(await val(id, 'V1 Interval'), 3);
  assert.equal(await said(), 'V1 Interval +3, 4th above');
  await page.locator('#host .vr .iv').first().focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await val(id, 'V1 Interval'), 1);
  await page.locator('#host .lsg[aria-label="Mode"] span', { hasText: 'Chord' }).click();
  assert.equal((await look()).iv[0], '+1 Chord tone +1');

  await page.locator('#host .lsg[aria-label="Key Mode"] span', { hasText: 'Manual' }).click();
  await page.locator('#host select[aria-label="Scale"]').selectOption({ label: 'Dorian' });
  assert.equal(await val(id, 'Scale'), 2);
  assert.deepEqual((await look()).lists, ['Key=0', 'Scale=2']);

  await clearSay();
  await page.locator('#host button[aria-label="Mute voice 2"]').click();
  assert.equal(await val(id, 'V2 Mute'), 1);
  assert.equal(await said(), 'Mute voice 2 on');
  assert.equal(await page.locator('#host button[aria-label="Mute voice 2"]').getAttribute('class'), 'ms m on');

  await mount('Harm@Mic 1');
  assert.deepEqual((await look()).cards, ['INPUT', 'HARMONY', 'OUTPUT', 'VOICES', 'TONE']);
});

test('interval names follow the Harmonizer mode', async () => {
  const cases = [
    [7, 0, 'Octave above'], [-3, 0, '4th below'], [1, 0, '2nd above'], [2, 0, '3rd above'], [10, 0, '11th above'],
    [14, 0, '2 octaves above'], [-21, 0, '3 octaves below'], [20, 0, '21th above'], [0, 0, 'Unison'],
    [0, 1, 'Same note'], [5, 1, 'Chord tone +5'], [-2, 1, 'Chord tone -2'],
    [7, 2, 'Perfect 5th above'], [-12, 2, 'Octave below'], [13, 2, 'Min 2nd + oct above'], [24, 2, 'Octave + oct above'], [0, 2, 'Unison'],
  ];
  const got = await page.evaluate((cs) => cs.map(([n, m]) => AM.intervalName(n, m)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
});

// Timers run on the page clock, moved by hand only: paused, so no real time slips in between
// the steps of a busy machine.
async function clockPage(extraInit) {
  const p = await openPage(browser, { html: barePage(['common.js', 'i18n.js']), query: '?lang=id', init: extraInit });
  await p.clock.install({ time: 0 });
  await p.clock.pauseAt(1000);
  return p;
}

test('the Learn button counts down from 2.6 s, storing Learn 1 and then 0', async () => {
  const p = await clockPage();
  await p.evaluate(() => { AM.noDenoiseGraph = true; });
  const id = 'Denoise@Mic 1';
  await mount(id, {}, p);
  assert.equal(await p.locator('#host .gph').isHidden(), true, 'no Denoise picture in this program');
  const btn = p.locator('#host button.lrn');
  assert.equal(await btn.textContent(), 'Mulai Learn');
  await btn.click();
  assert.equal(await val(id, 'Learn', p), 1);
  assert.equal(await btn.textContent(), 'Diam... 2.6 s');
  await p.clock.runFor(50);
  assert.equal(await p.evaluate(() => document.getElementById('amsay').textContent),
    'Learn mulai. Diam dua detik, biarkan hanya derau ruangan.');
  await p.clock.runFor(1000);
  assert.match(await btn.textContent(), /^Diam\.\.\. 1\.[56] s$/);
  await btn.click();   // pressing again while learning does nothing
  await p.clock.runFor(1700);
  assert.equal(await btn.textContent(), 'Mulai Learn');
  assert.equal(await val(id, 'Learn', p), 0);
  await p.clock.runFor(50);
  assert.equal(await p.evaluate(() => document.getElementById('amsay').textContent), 'Learn selesai');
  const r = await p.evaluate((id) => [window.__sent.filter((s) => s[2] === 'Learn').map((s) => s[3]), AM.canUndo(id)], id);
  assert.deepEqual(r, [[1, 0], false]);
  await p.context().close();
});

test('the badge, bar and live picture timers stop once the editor has left the page', async () => {
  const p = await clockPage();
  await p.evaluate(() => {
    window.__n = { badge: 0, pic: 0, bar: 0 };
    const real = AM.G && AM.G.Harm, canUndo = AM.canUndo;
    AM.G = Object.assign({}, AM.G, { Harm: (V, pg) => { window.__n.pic++; return real ? real(V, pg) : '<svg viewBox="0 0 340 130"></svg>'; } });
    if (!AM.GLIVE) AM.GLIVE = { Harm: true };
    AM.canUndo = (...a) => { window.__n.bar++; return canUndo(...a); };
  });
  await mount('Harm', {}, p, '{ badges: [(V) => { window.__n.badge++; return "Voices " + V("Voices"); }] }');
  const n0 = await p.evaluate(() => ({ ...window.__n }));
  await p.clock.runFor(1850);
  const n1 = await p.evaluate(() => ({ ...window.__n }));
  assert.equal(n1.badge - n0.badge, 2, 'badges every 900 ms');
  assert.ok(n1.pic - n0.pic >= 12, 'the live picture every 150 ms');
  assert.ok(n1.bar - n0.bar >= 4, 'the undo bar every 700 ms (two buttons)');
  assert.equal(await p.locator('#host .bdg:not(.g)').textContent(), 'Voices 2');
  await p.evaluate(() => { document.getElementById('host').textContent = ''; });
  await p.clock.runFor(1000);
  const n2 = await p.evaluate(() => ({ ...window.__n }));
  await p.clock.runFor(5000);
  assert.deepEqual(await p.evaluate(() => ({ ...window.__n })), n2);
  await p.context().close();
});

test('in English the editor texts and the Indonesian choice names come translated', async () => {
  const p = await openPage(browser, { html: barePage(['common.js', 'i18n.js']) });
  if (await p.evaluate(() => typeof AM.tr !== 'function')) { await p.context().close(); return; }
  await mount('Pitch Corrector@Mic 1', {}, p);
  const r = await p.evaluate(() => [[...document.querySelectorAll('#host .etb button')].map((b) => b.textContent),
    document.querySelector('#host svg[aria-label="Latency"]').parentNode.querySelector('.pv').textContent,
    document.querySelector('#host svg[aria-label="Retune"]').parentNode.querySelector('.pv').title]);
  assert.deepEqual(r, [['\u21b6 Undo', 'Redo \u21b7'], 'All voices (32 ms)', 'Retune: tap to type a number']);
  await p.context().close();
});

test('a second finger anywhere on the page switches a knob drag to fine steps at once', async () => {
  const id = 'Chorus@Mic 1';
  await mount(id, { Depth: 20 });
  const [x, y] = await centre(knob('Depth'));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  await touch('touchStart', [{ x, y: y + 10, id: 1 }]);
  // The engine may hold back the first few pixels of a touch as slop; measure from the first move.
  await touch('touchMove', [{ x, y, id: 1 }]);
  await page.waitForFunction(() => AM.ST['Chorus@Mic 1|Depth'] !== 20);
  const v0 = await val(id, 'Depth');
  // Moves reach the page with the next frame; wait for the value to settle before reading it.
  const settle = (want) => page.waitForFunction((w) => AM.ST['Chorus@Mic 1|Depth'] === w, want, { timeout: 10000 })
    .catch(() => {});
  for (let i = 1; i <= 5; i++) await touch('touchMove', [{ x, y: y - 4 * i, id: 1 }]);
  await settle(v0 + 20);
  assert.equal(await val(id, 'Depth'), v0 + 20);
  assert.equal(await page.evaluate(() => document.body.classList.contains('knobdrag')), true,
    'while the knob is dragged the page refuses panning and zooming');
  await touch('touchStart', [{ x, y: y - 20, id: 1 }, { x: 40, y: 40, id: 2 }]);
  for (let i = 1; i <= 5; i++) await touch('touchMove', [{ x, y: y - 20 - 4 * i, id: 1 }, { x: 40, y: 40, id: 2 }]);
  await settle(v0 + 22);
  assert.equal(await val(id, 'Depth'), v0 + 22);
  await touch('touchEnd', []);
  assert.equal(await page.evaluate(() => document.body.classList.contains('knobdrag')), false);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  await cdp.detach();
});
