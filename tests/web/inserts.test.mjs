// Insert slots in Chromium: the slot layout of every strip kind, older layouts, the slot gestures
// and keys, the plug-in list, adding and removing, and the editors in the mixer's panel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<button id="before">x</button><div id="host" style="height:800px"></div>';

// Runs in the page before its scripts: a recording hook, a rebuild like the session's, helpers.
function pageHelpers() {
  window.__sent = [];
  window.__said = [];
  let say = null;
  window.mx = (st, opts, byp) => {
    AM.ST = JSON.parse(JSON.stringify(st || {}));
    AM.BYP = JSON.parse(JSON.stringify(byp || {}));
    window.__sent = [];
    window.__said = [];
    AM.hook = (...a) => window.__sent.push(a);
    if (!say) { say = AM.say; AM.say = (t) => { window.__said.push(t); say(t); }; }
    window.__opts = Object.assign({ app: true, remote: true, desktop: true }, opts || {});
    window.build = () => { window.ctl = AM.mountMixer(document.getElementById('host'), true, window.__opts); };
    window.build();
    window.__sent = [];
  };
  window.strip = (n) => [...document.querySelectorAll('#host .c')].find((c) => c.getAttribute('data-cn') === n);
  // What a strip's insert area shows: each visible button's label ("+" for an empty one) and
  // whether it is lit.
  window.slots = (n) => [...window.strip(n).querySelectorAll('.ig .ib')].filter((b) => !b.hidden)
    .map((b) => (b.classList.contains('emp') ? '+' : b.textContent + (b.classList.contains('on') ? '' : ' (off)')));
}

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
});
after(async () => { await browser.close(); });

async function mount(st, byp, p = page) {
  await p.evaluate(([s, b]) => window.mx(s, {}, b), [st, byp]);
}
const said = () => page.evaluate(() => window.__said.slice());
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

test('the pick list: title, rows with tooltips, keys, search from eight rows, focus given back', async () => {
  await mount({});
  const chosen = [];
  await page.exposeFunction('__chose', (t) => chosen.push(t)).catch(() => {});
  const small = await page.evaluate(() => {
    document.getElementById('before').focus();
    AM._pickList('Judul', [{ text: 'Satu', tip: 'Satu penuh', action: () => window.__chose('satu') },
      { text: 'Dua', action: () => window.__chose('dua') }]);
    const box = document.querySelector('.pk');
    return { role: box.getAttribute('role'), name: box.getAttribute('aria-label'), search: !!box.querySelector('input'),
      rows: [...box.querySelectorAll('[role="menuitem"]')].map((r) => [r.textContent, r.title]),
      focus: document.activeElement.textContent, w: box.getBoundingClientRect().width };
  });
  assert.deepEqual(small.rows, [['Satu', 'Satu penuh'], ['Dua', 'Dua']]);
  assert.deepEqual([small.role, small.name, small.search, small.focus, small.w], ['menu', 'Judul', false, 'Satu', 240]);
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
  await pause(60);
  assert.equal((await said()).pop(), '1 plug-in cocok');
  await page.keyboard.press('Enter');
  assert.deepEqual(chosen, ['dua', 'Dua']);
});
