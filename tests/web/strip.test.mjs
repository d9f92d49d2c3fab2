// The vocal channel strip panel in Chromium on a bare page, with a scripted store and a scripted
// meter reader standing in for the remote session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(['common.js', 'i18n.js', 'strip.js'], '<div id="host" style="width:720px"></div>'),
    query: '?lang=id' });
});
after(async () => { await browser.close(); });

// A fresh store, a hook that records what would reach the phone, a meter reader that counts its
// reads (so a test can wait for the next 160 ms refresh instead of sleeping), and the panel.
async function mount(opts, { values = {}, byp = {}, db = -100 } = {}, p = page) {
  await p.evaluate(([opts, values, byp, db]) => {
    AM.ST = Object.assign({}, values); AM.BYP = Object.assign({}, byp); AM._init = {}; AM.H = {};
    AM.noDenoiseGraph = true;
    window.__sent = [];
    AM.hook = (...a) => window.__sent.push(a);
    window.__db = db;
    window.__reads = 0;
    AM.meterFn = (name, side) => { window.__reads++; window.__asked = [name, side]; return window.__db; };
    document.getElementById('amsay').textContent = '';
    AM.mountStrip(document.getElementById('host'), opts);
  }, [opts, values, byp, db]);
}
// Sets the level and waits for the refresh that reads it.
async function level(db, p = page) {
  await p.evaluate((db) => { window.__db = db; window.__mark = window.__reads; }, db);
  await p.waitForFunction(() => window.__reads > window.__mark, null, { timeout: 10000 });
  return p.evaluate(() => ({
    in: document.querySelectorAll('#host .lvt > i')[0].style.width,
    out: document.querySelectorAll('#host .lvt > i')[1].style.width,
    act: Array.from(document.querySelectorAll('#host .sl .sa > i')).map((i) => i.style.width),
  }));
}
const said = (p = page) => p.waitForFunction(() => document.getElementById('amsay').textContent)
  .then(() => p.evaluate(() => { const el = document.getElementById('amsay'), t = el.textContent; el.textContent = ''; return t; }));
const slot = (fx) => `#host .sl[data-fx="${fx}"]`;
const state = (p = page) => p.evaluate(() => ({
  selected: Array.from(document.querySelectorAll('#host .sl.on')).map((s) => s.getAttribute('data-fx')),
  bypassed: Array.from(document.querySelectorAll('#host .sl.byp')).map((s) => s.getAttribute('data-fx')),
  lights: Array.from(document.querySelectorAll('#host .sl [role="switch"]')).map((l) => l.getAttribute('aria-checked')),
  dimmed: document.querySelector('#host .body').classList.contains('off'),
  editor: (document.querySelector('#host .body .pv') || {}).textContent,
}));

test('opening the panel for Mic 1 shows six slots in order and the Denoise editor without a picture', async () => {
  await mount({ strip: 'Mic 1' });
  const r = await page.evaluate(() => {
    const host = document.getElementById('host');
    return {
      order: AM.STRIP_ORDER,
      slots: Array.from(host.querySelectorAll('.chain .sl')).map((s) => [s.querySelector('.sn').textContent, s.querySelector('b').textContent,
        s.getAttribute('role'), s.getAttribute('aria-label'), s.querySelector('[role="switch"]').getAttribute('aria-label')]),
      levelRow: Array.from(host.querySelectorAll('.chain .lvr > span')).map((s) => s.textContent),
      picture: host.querySelector('.body .gph').hidden,
      badges: Array.from(host.querySelectorAll('.body .bdg')).map((b) => b.textContent),
      tip: host.querySelector('.body > .tip').textContent,
      filled: Object.keys(AM.ST).filter((k) => k.startsWith('Denoise@Mic 1|')).length,
    };
  });
  assert.deepEqual(r.order, ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter']);
  assert.deepEqual(r.slots, [
    ['1', 'Denoise', 'button', 'Denoise slot 1', 'Bypass Denoise'], ['2', 'Expander', 'button', 'Expander slot 2', 'Bypass Expander'],
    ['3', 'EQ', 'button', 'EQ slot 3', 'Bypass EQ'], ['4', 'De-Ess', 'button', 'De-Esser slot 4', 'Bypass De-Esser'],
    ['5', 'Comp', 'button', 'Comp slot 5', 'Bypass Comp'], ['6', 'Limiter', 'button', 'Limiter slot 6', 'Bypass Limiter']]);
  assert.deepEqual(r.levelRow, ['IN', 'OUT']);
  assert.equal(r.picture, true);
  assert.deepEqual(r.badges, ['Latensi 5,3 ms', 'Tekan Mulai Learn di ruangan sunyi: tanpa Learn derau hanya sedikit berkurang']);
  assert.equal(r.tip, 'Urutan tetap: Denoise, Expander, EQ, De-Esser, Comp, Limiter. Titik hijau = bypass per efek. ' +
    'Denoise: pilihan Latency sama dengan Tolva Lite (bawaan Zero).');
  assert.equal(r.filled, 6, 'the Denoise editor reads Denoise@Mic 1');
  assert.deepEqual((await state()).selected, ['Denoise']);
  assert.deepEqual(await page.evaluate(() => window.__sent), [], 'opening sends nothing');
});

test('the Denoise latency badge follows the Latency choice', async () => {
  const texts = ['Latensi 10,7 ms', 'Latensi 5,3 ms', 'Latensi 2,7 ms', 'Latensi 0 ms (kualitas paling rendah)'];
  for (let i = 0; i < 4; i++) {
    await mount({ strip: 'Mic 2' }, { values: { 'Denoise@Mic 2|Latency': i } });
    assert.equal(await page.evaluate(() => document.querySelector('#host .bdg').textContent), texts[i]);
  }
  // A live badge: picking another choice shows at the next badge refresh.
  await page.locator('#host .lsg span', { hasText: 'Quality' }).first().click();
  assert.equal(await page.evaluate(() => AM.ST['Denoise@Mic 2|Latency']), 0);
  await page.waitForFunction((t) => document.querySelector('#host .bdg').textContent === t, texts[0], { timeout: 10000 });
});

test('pressing a slot shows that effect\'s editor; Enter and Space select too', async () => {
  await mount({ strip: 'Mic 1' });
  await page.click(slot('EQ'), { position: { x: 10, y: 20 } });
  let r = await page.evaluate(() => ({ graph: !!document.querySelector('#host .body svg.eqg'), badges: document.querySelectorAll('#host .bdg').length }));
  assert.deepEqual(r, { graph: true, badges: 0 });
  assert.deepEqual((await state()).selected, ['EQ']);
  await page.focus(slot('Comp'));
  await page.keyboard.press('Enter');
  r = await page.evaluate(() => ({ pic: document.querySelector('#host .gph > svg').getAttribute('viewBox'),
    knob: !!document.querySelector('#host svg[aria-label="Threshold"]'), ST: 'Comp@Mic 1|Threshold' in AM.ST }));
  assert.deepEqual(r, { pic: '0 0 340 130', knob: true, ST: true });
  await page.focus(slot('Limiter'));
  await page.keyboard.press('Space');
  assert.deepEqual((await state()).selected, ['Limiter']);
});

test('bypass by the light or with B: the flag goes to the phone, the light goes dark, only the selected effect dims the body', async () => {
  // [how, effect, selected first, body dimmed afterwards, announcement]
  const cases = [
    ['light', 'Denoise', 'Denoise', true, 'Denoise bypass'],
    ['B', 'Denoise', 'Denoise', true, 'Denoise bypass'],
    ['light', 'Comp', 'Denoise', false, 'Comp bypass'],
    ['b', 'De-Esser', 'Denoise', false, 'De-Esser bypass'],
  ];
  for (const [how, fx, first, dimmed, text] of cases) {
    await mount({ strip: 'Mic 1' });
    if (how === 'light') await page.click(slot(fx) + ' [role="switch"]');
    else { await page.focus(slot(fx)); await page.keyboard.press(how); }
    const s = await state();
    assert.deepEqual(s.selected, [first], `${how} ${fx}: the light does not select`);
    assert.deepEqual(s.bypassed, [fx]);
    assert.equal(s.lights.filter((l) => l === 'false').length, 1);
    assert.equal(s.dimmed, dimmed, `${how} ${fx}`);
    assert.deepEqual(await page.evaluate(() => window.__sent), [['byp', fx + '@Mic 1', true]]);
    assert.equal(await said(), text);
  }
  // Once more turns it back on.
  await page.click(slot('De-Esser') + ' [role="switch"]');
  assert.deepEqual((await state()).bypassed, []);
  assert.deepEqual(await page.evaluate(() => window.__sent.at(-1)), ['byp', 'De-Esser@Mic 1', false]);
  assert.equal(await said(), 'De-Esser aktif');
  // A bypassed effect's editor still works when dimmed.
  await mount({ strip: 'Mic 1' }, { byp: { 'Denoise@Mic 1': true } });
  assert.equal((await state()).dimmed, true);
  await page.focus('#host svg[aria-label="Amount"]');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => AM.ST['Denoise@Mic 1|Amount']), 71);
});

test('the level display opens above -52 dB and closes below -56 dB; the bars follow the fader law', async () => {
  await mount({ strip: 'Mic 1' });
  // [level, IN, OUT]: in between the two thresholds the display keeps its state.
  const steps = [
    [-100, '0%', '0%'], [-54, '0%', '0%'], [-50, '4%', '4%'], [-54, '2%', '2%'], [-57, '0%', '0%'], [-53, '0%', '0%'],
    [0, '80%', '72%'], [-3, '72%', '65%'], [6, '100%', '90%'], [-100, '0%', '0%'],
  ];
  for (const [db, inW, outW] of steps) {
    const r = await level(db);
    assert.deepEqual([r.in, r.out], [inW, outW], `${db} dB`);
  }
  assert.deepEqual(await page.evaluate(() => window.__asked), ['Mic 1', undefined], 'reads the larger side of the strip');
});

test('activity bars: 60 x level x amount per effect, none for the EQ or a bypassed effect', async () => {
  await mount({ strip: 'Mic 1' }, { byp: { 'Comp@Mic 1': true } });
  // 0 dB: fraction 0.8. Denoise's Amount 70 gives 33.6; Expander and De-Esser 0.35, Limiter 0.3.
  assert.deepEqual((await level(0)).act, ['34%', '17%', '0%', '17%', '0%', '14%']);
  await page.evaluate(() => { AM.ST['Denoise@Mic 1|Amount'] = 100; AM.BYP['Comp@Mic 1'] = false; });
  assert.deepEqual((await level(0)).act, ['48%', '17%', '0%', '17%', '24%', '14%']);
  assert.deepEqual((await level(-60)).act, ['0%', '0%', '0%', '0%', '0%', '0%']);
});

test('a channel strip in an insert slot of Guest keeps its effects under the " 7" ids', async () => {
  await mount({ strip: 'Guest', suffix: ' 7' }, { byp: { 'Comp@Mic 1': true } });
  await page.click(slot('Comp') + ' [role="switch"]');
  await page.click(slot('Comp'), { position: { x: 10, y: 20 } });
  const r = await page.evaluate(() => ({ byp: AM.BYP, sent: window.__sent,
    keys: Object.keys(AM.ST).filter((k) => k.startsWith('Comp')).map((k) => k.split('|')[0]).filter((v, i, a) => a.indexOf(v) === i) }));
  assert.deepEqual(r.byp, { 'Comp@Mic 1': true, 'Comp 7@Guest': true });
  assert.deepEqual(r.sent, [['byp', 'Comp 7@Guest', true]]);
  assert.deepEqual(r.keys, ['Comp 7@Guest']);
  assert.deepEqual((await state()).bypassed, ['Comp'], 'the microphone\'s own Comp does not show here');
  assert.deepEqual(await page.evaluate(() => window.__asked), ['Guest', undefined]);
});

test('reopening starts at Denoise; the level refresh stops once the panel has left the page', async () => {
  await page.evaluate(() => {
    window.__timers = new Map();
    const si = window.setInterval, ci = window.clearInterval;
    window.__si = si; window.__ci = ci;
    window.setInterval = (fn, ms, ...a) => { const id = si(fn, ms, ...a); window.__timers.set(id, { ms, cleared: false }); return id; };
    window.clearInterval = (id) => { if (window.__timers.has(id)) window.__timers.get(id).cleared = true; ci(id); };
  });
  try {
    await mount({ strip: 'Mic 1' });
    await page.click(slot('Limiter'), { position: { x: 10, y: 20 } });
    await mount({ strip: 'Mic 1' });
    assert.deepEqual((await state()).selected, ['Denoise']);
    await page.evaluate(() => { document.getElementById('host').textContent = ''; });
    await page.waitForFunction(() => Array.from(window.__timers.values()).filter((t) => t.ms === 160).every((t) => t.cleared),
      null, { timeout: 10000 });
    const n = await page.evaluate(() => Array.from(window.__timers.values()).filter((t) => t.ms === 160).length);
    assert.equal(n, 2, 'one refresh per opening');
  } finally {
    await page.evaluate(() => { window.setInterval = window.__si; window.clearInterval = window.__ci; });
  }
});

test('in English the badges and the tip read in English and the announcement says active', async () => {
  const en = await openPage(browser, { html: barePage(['common.js', 'i18n.js', 'strip.js'], '<div id="host" style="width:720px"></div>') });
  try {
    await mount({ strip: 'Mic 1' }, { byp: { 'EQ@Mic 1': true } }, en);
    await en.click(slot('EQ') + ' [role="switch"]');
    const r = await en.evaluate(() => ({ badges: Array.from(document.querySelectorAll('#host .bdg')).map((b) => b.textContent),
      tip: document.querySelector('#host .tip').textContent }));
    assert.deepEqual(r.badges, ['Latency 5,3 ms', 'Press Start Learn in a quiet room: without Learn the noise is only slightly reduced']);
    assert.match(r.tip, /^Fixed order: Denoise, Expander, EQ, De-Esser, Comp, Limiter\. Green dot = bypass per effect\./);
    assert.equal(await en.waitForFunction(() => document.getElementById('amsay').textContent).then((h) => h.jsonValue()), 'EQ active');
  } finally {
    await en.context().close();
  }
});
