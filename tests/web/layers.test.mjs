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

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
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
  await line(page, { t: 'p', k: 'FADER|Guest', v: -3 });
  await pause(450);
  assert.equal(await page.evaluate(() => !window.__old.isConnected), true, 'the mixer was rebuilt');
  await page.evaluate(() => [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => /Open editor/.test(r.textContent)).click());
  const ed = await page.evaluate(() => { const o = document.querySelector('#app .ov.open'); return o ? [o.isConnected, o.querySelector('.ot').textContent] : null; });
  assert.deepEqual(ed, [true, 'Vocal Reverb']);
  await page.click('#app .ov.open .cl');

  await LAYERS['the knob menu'][0](page);
  await line(page, { t: 'p', k: 'FADER|Guest', v: -4 });
  await pause(450);
  await page.evaluate(() => [...document.querySelectorAll('.pk [role="menuitem"]')].find((r) => /Type a value/.test(r.textContent)).click());
  const where = await page.evaluate(() => {
    const b = document.getElementById('tlk-ask').getBoundingClientRect(), k = document.querySelector('#app .c[data-cn="Guest"] .sk').getBoundingClientRect();
    return Math.abs(b.left + b.width / 2 - (k.left + k.width / 2)) < 120 && b.top > 4;
  });
  assert.equal(where, true, 'the number box stands by the knob, not at the top left');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
