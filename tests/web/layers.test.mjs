// The page's menus, dialogs and pop-ups over a connected mixer: the keyboard stays inside each
// while it is open, each acts on the mixer that is in the page after a rebuild, and each closes
// when the link drops, the focus then on the connect screen. The whole page in Chromium, a fake
// host bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, connectedPage, emitHost } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const STATE = { 'SSL|Guest|0': 'Reverb', 'SEND|Guest|Reverb': -12, 'SET|sendDb': 1 };
const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));

async function mixerPage() {
  const page = await connectedPage(browser);
  await line(page, { t: 'state', s: { st: STATE, byp: {} } });
  return page;
}
const focusOn = (page, sel) => page.evaluate((s) => document.querySelector(s).focus(), sel);
const stripMenuButton = (page, text) => page.evaluate((t) =>
  [...document.querySelectorAll('.smx .smb')].find((b) => b.textContent === t).click(), text);

// Each layer: how it opens (focus on a control, keys), and the element that must hold the focus.
const LAYERS = {
  'the pick list': [async (p) => { await focusOn(p, '#app .c[data-cn="Guest"] .ib.emp'); await p.keyboard.press('Enter'); }, '.pk'],
  'the knob menu': [async (p) => { await focusOn(p, '#app .c[data-cn="Guest"] .sk'); await p.keyboard.press('Shift+F10'); }, '.pk'],
  'the strip menu': [async (p) => { await focusOn(p, '#app .c[data-cn="Guest"] .nm > b'); await p.keyboard.press('Enter'); }, '.smx'],
  'the name dialog': [async (p) => { await LAYERS['the strip menu'][0](p); await stripMenuButton(p, 'Rename'); }, '.ndx'],
  'the copy dialog': [async (p) => { await LAYERS['the strip menu'][0](p); await stripMenuButton(p, 'Copy channel'); }, '.ckx'],
  'the number box': [async (p) => { await focusOn(p, '#app .c[data-cn="Guest"] .sk'); await p.keyboard.press('Enter'); }, '#tlk-ask'],
  'the manual viewer': [(p) => p.click('#mno'), '#mnv'],
  'the MIDI dialog': [(p) => p.click('#mdi'), '#mdlg'],
  'the OSC dialog': [(p) => p.click('#osb'), '.oscx'],
};
const inside = (page, sel) => page.evaluate((s) => { const l = document.querySelector(s); return !!l && l.contains(document.activeElement); }, sel);

test('Tab and Shift+Tab stay inside every menu, dialog and pop-up, wrapping at both ends', async () => {
  const page = await mixerPage();
  for (const [what, [open, sel]] of Object.entries(LAYERS)) {
    await open(page);
    const n = await page.evaluate((s) => AM.tabbable(document.querySelector(s)).length, sel);
    assert.ok(n > 0, what + ' has controls');
    for (const key of ['Tab', 'Shift+Tab']) {
      const seen = new Set();
      for (let i = 0; i < n + 2; i++) {
        await page.keyboard.press(key);
        assert.ok(await inside(page, sel), `${what}: ${key} ${i + 1} stays inside`);
        seen.add(await page.evaluate((s) => AM.tabbable(document.querySelector(s)).indexOf(document.activeElement), sel));
      }
      assert.equal(seen.size, n, `${what}: ${key} reaches each of its ${n} controls`);
    }
    await page.keyboard.press('Escape');
    await page.evaluate(() => { for (const l of document.querySelectorAll('.pkb,.sml,.ndl,.ckl')) l.remove(); });
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the MIDI and OSC dialogs close however the session ends, and open again in the next session', async () => {
  const page = await mixerPage();
  const ENDINGS = {
    'the phone goes away': () => emitHost(page, 'rmclosed', 'sambungan ke HP terputus'),
    'the user disconnects': () => page.evaluate(() => document.getElementById('dc').click()),
    'the phone refuses the code': async () => { await line(page, { t: 'denied' }); await emitHost(page, 'rmclosed', ''); },
  };
  for (const what of ['the MIDI dialog', 'the OSC dialog']) {
    const [open, sel] = LAYERS[what];
    for (const [how, end] of Object.entries(ENDINGS)) {
      await line(page, { t: 'state', s: { st: STATE, byp: {} } });
      await open(page);
      assert.ok(await inside(page, sel), `${what} is open before ${how}`);
      await end();
      const r = await page.evaluate((s) => ({
        shown: [...document.querySelectorAll(s)].some((d) => d.getClientRects().length > 0),
        focus: document.activeElement === AM.tabbable(document.getElementById('cx'))[0],
      }), sel);
      assert.deepEqual(r, { shown: false, focus: true }, `${what}, ${how}`);
    }
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a link drop closes whatever menu or dialog is open and puts the focus on the connect screen', async () => {
  const page = await mixerPage();
  for (const what of ['the pick list', 'the knob menu', 'the strip menu', 'the name dialog', 'the copy dialog', 'the number box']) {
    const [open, sel] = LAYERS[what];
    await line(page, { t: 'state', s: { st: STATE, byp: {} } });
    await open(page);
    assert.ok(await inside(page, sel), what + ' is open');
    await emitHost(page, 'rmclosed', 'sambungan ke HP terputus');
    const r = await page.evaluate(() => ({
      layers: document.querySelectorAll('.pkb,.sml,.ndl,.ckl,#tlk-ask').length,
      focus: document.activeElement === AM.tabbable(document.getElementById('cx'))[0],
      reason: document.getElementById('fst').textContent,
    }));
    assert.deepEqual(r, { layers: 0, focus: true, reason: 'the connection to the phone was lost' }, what);
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the knob menu opened before a rebuild acts on the mixer in the page: its editor opens, its number box stands by the knob', async () => {
  const page = await mixerPage();
  await LAYERS['the knob menu'][0](page);
  // A change from the phone rebuilds the mixer under the open menu.
  await page.evaluate(() => { window.__old = document.querySelector('#app .c[data-cn="Guest"] .sk'); });
  await line(page, { t: 'p', k: 'COL|Guest', v: '#e05050' });
  await page.waitForFunction(() => !window.__old.isConnected);   // the mixer was rebuilt
  await page.evaluate(() => [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => /Open editor/.test(r.textContent)).click());
  const ed = await page.evaluate(() => { const o = document.querySelector('#app .ov.open'); return o ? [o.isConnected, o.querySelector('.ot').textContent] : null; });
  assert.deepEqual(ed, [true, 'Vocal Reverb']);
  await page.click('#app .ov.open .cl');

  await LAYERS['the knob menu'][0](page);
  await page.evaluate(() => { window.__old = document.querySelector('#app .c[data-cn="Guest"] .sk'); });
  await line(page, { t: 'p', k: 'COL|Guest', v: '#50c070' });
  await page.waitForFunction(() => !window.__old.isConnected);
  await page.evaluate(() => [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => /Type a value/.test(r.textContent)).click());
  const where = await page.evaluate(() => {
    const b = document.getElementById('tlk-ask').getBoundingClientRect(), k = document.querySelector('#app .c[data-cn="Guest"] .sk').getBoundingClientRect();
    return Math.abs(b.left + b.width / 2 - (k.left + k.width / 2)) < 120 && b.top > 4;
  });
  assert.equal(where, true, 'the number box stands by the knob, not at the top left');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a very long or right-to-left name stays in its place: cut with its whole text in the tooltip, the words after it in order', async () => {
  const page = await connectedPage(browser);
  const LONG = 'Vokal'.repeat(2000);
  const RTL = 'abc\u202Edef';
  await line(page, { t: 'state', s: { st: { 'NAME|Guest': LONG, 'NAME|Mic 1': RTL, 'SSL|Guest|0': 'Harm', 'SEND|Guest|Harm': -6, 'SET|sendDb': 1 }, byp: {} } });
  // The send pop-up during a hold, and the Harmonizer's key sources from the knob menu.
  const k = await page.evaluate(() => { const r = document.querySelector('#app .c[data-cn="Guest"] .sk').getBoundingClientRect(); return [r.left + 13, r.top + 13]; });
  await page.mouse.move(k[0], k[1]);
  await page.mouse.down();
  await page.waitForFunction(() => document.querySelector('#app .pop.on'));   // the hold took
  const pop = await page.evaluate(() => { const p = document.querySelector('#app .pop.on'), n = p.querySelector('.pn'); return [n.getBoundingClientRect().width <= p.getBoundingClientRect().width, n.textContent.length]; });
  await page.mouse.up();
  assert.deepEqual(pop, [true, 10000 + 'Harmony · '.length], 'the pop-up holds the names, cut to its width');
  await page.evaluate(() => [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => /Open editor/.test(r.textContent)).click());
  const keys = await page.evaluate(() => [...document.querySelectorAll('#app .hks-b')].filter((b) => b.textContent.length > 100)
    .map((b) => [b.getBoundingClientRect().width <= b.parentNode.getBoundingClientRect().width, b.textContent === b.title.split(': ').pop(), b.getAttribute('aria-label')]));
  assert.deepEqual(keys, [[true, true, null]], 'the key-source button is cut to its row, named by its whole text');

  // The copy dialog of the long name keeps its rows on screen; that of the right-to-left name
  // keeps the words after it in their order.
  for (const [n, name] of [['Guest', LONG], ['Mic 1', RTL]]) {
    await page.evaluate(() => { const o = document.querySelector('#app .ov.open .cl'); if (o) o.click(); });
    await focusOn(page, `#app .c[data-cn="${n}"] .nm > b`);
    await page.keyboard.press('Enter');
    await stripMenuButton(page, 'Copy channel');
    const r = await page.evaluate(() => {
      const t = document.querySelector('.ckt'), bdi = t.querySelector('bdi'), after = bdi.nextSibling, last = [...document.querySelectorAll('.ckf button')].pop();
      const at = (i) => { const g = document.createRange(); g.setStart(after, i); g.setEnd(after, i + 1); return g.getBoundingClientRect().left; };
      return { name: bdi.textContent, tip: t.title, after: after.data, inOrder: at(0) < at(after.data.length - 1),
        onScreen: last.getBoundingClientRect().bottom <= innerHeight };
    });
    assert.deepEqual(r, { name, tip: 'Copy ' + (n === 'Mic 1' ? '\u2068' + RTL + '\u2069' : LONG) + ': choose what to copy',
      after: ': choose what to copy', inOrder: true, onScreen: true }, n);
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
