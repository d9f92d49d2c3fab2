// The dock under the mixer: the phone's "ctl" painted into sixteen cells in place, the clicks that
// go back to the phone, the two pages, the grip and the height, and the end of a session. The real
// page in Chromium with a fake host bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, calls } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const NATIVES = { rmPhones: () => [], rmInfo: () => ({ lang: 'id', computer: 'pc', ver: '1.0.7', last: '' }),
  rmSend: () => true, rmDisconnect: () => true };
const NATIVES_EN = { ...NATIVES, rmInfo: () => ({ lang: 'en', computer: 'pc', ver: '1.0.7', last: '' }) };

// A connected page (welcome and an empty state); the mixer's rebuilds are counted (the mount
// that draws it, not a measuring pass before it).
async function session(opts = {}) {
  const page = await openPage(browser, { query: opts.query ?? '?lang=id', viewport: opts.viewport,
    storage: opts.storage, natives: opts.query === '' ? NATIVES_EN : NATIVES });
  await page.waitForLoadState('load');
  await page.evaluate(() => {
    window.__mounts = 0;
    const real = AM.mountMixer;
    AM.mountMixer = function (host) {
      if (!host.classList.contains('meas')) window.__mounts++;
      return real.apply(this, arguments);
    };
  });
  await line(page, { t: 'welcome', tag: 'pc-1', name: 'HP', ver: '1.0.0' });
  await line(page, { t: 'state', s: { st: {}, byp: {} } });
  return page;
}
const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const sent = async (page) => (await calls(page, 'rmSend')).map((c) => JSON.parse(c.params[0]));
const clearSent = (page) => page.evaluate(() => { window.__calls = []; });

// What every cell shows, read from the page.
const CELLS = () => [...document.querySelectorAll('#dg .dc')].map((c) => ({
  cls: c.className, text: c.textContent, title: c.title, name: c.getAttribute('aria-label'),
  pressed: c.getAttribute('aria-pressed'), bg: c.style.backgroundColor, role: c.getAttribute('role'),
}));
const cells = (page) => page.evaluate(CELLS);

const BUTTONS = [
  { n: 'Mute\nMic 1', on: true, k: 0 },   // an active mute button
  { n: 'Reverb', on: 1, k: 1 },           // an active switch
  { n: 'Key\nC', on: false, k: 2 },
];
const PADS = [
  { n: 'Tepuk tangan', h: true, c: '#c05050' },
  { n: '', h: true, c: '' },
  { n: 'Bel', h: true, c: 'rgb(96, 176, 96)' },
  { n: 'Belum', h: false, c: '#ffffff' },
];
const CTL = { t: 'ctl', b: BUTTONS, p: PADS, pl: 5 };

test('a "ctl" with three buttons paints them and thirteen empty cells; only the set-up ones send', async () => {
  const page = await session();
  assert.equal(await page.isHidden('#dock'), true, 'no dock before the first "ctl"');
  await line(page, CTL);
  assert.equal(await page.isVisible('#dock'), true);
  const c = await cells(page);
  assert.equal(c.length, 16);
  assert.deepEqual(c[0], { cls: 'dc mu', text: 'Mute\nMic 1', title: 'Mute Mic 1, aktif', name: 'Mute Mic 1, aktif',
    pressed: 'true', bg: '', role: 'button' });
  assert.deepEqual(c[1], { cls: 'dc on', text: 'Reverb', title: 'Reverb, aktif', name: 'Reverb, aktif',
    pressed: null, bg: '', role: 'button' });
  assert.deepEqual(c[2], { cls: 'dc', text: 'Key\nC', title: 'Key C', name: 'Key C', pressed: null, bg: '', role: 'button' });
  for (let i = 3; i < 16; i++) {
    assert.deepEqual(c[i], { cls: 'dc em', text: '+\nKosong', title: 'Tombol kosong (atur di HP)',
      name: 'Tombol kosong (atur di HP)', pressed: null, bg: '', role: 'button' }, 'cell ' + (i + 1));
  }
  // Faded by its ground, its text still readable.
  const dim = await page.evaluate(() => { const s = getComputedStyle(document.querySelectorAll('#dg .dc')[5]); return [s.opacity, s.color, s.backgroundColor]; });
  assert.deepEqual(dim, ['1', 'rgb(160, 160, 168)', 'rgb(50, 50, 54)']);

  for (let i = 3; i < 16; i++) await page.click(`#dg .dc:nth-child(${i + 1})`);
  assert.deepEqual(await sent(page), [], 'an empty button sends nothing');
  await page.click('#dg .dc:nth-child(3)');
  await page.click('#dg .dc:nth-child(1)');
  assert.deepEqual(await sent(page), [{ t: 'btn', i: 2 }, { t: 'btn', i: 0 }]);
  assert.deepEqual(await cells(page).then((x) => x[0].cls), 'dc mu', 'the page changes nothing itself');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('on the pads page "pl" = 5 marks pads 1 and 3; a pad sends only when it has a sound', async () => {
  const page = await session();
  await line(page, CTL);
  assert.equal(await page.isHidden('#dks'), true, '"Hentikan semua pad" only on the pads page');
  await page.click('#dk1');
  assert.equal(await page.isVisible('#dks'), true);
  const tabs = await page.evaluate(() => ['dk0', 'dk1'].map((id) => {
    const t = document.getElementById(id); return [t.className, t.getAttribute('aria-pressed')]; }));
  assert.deepEqual(tabs, [['dt', null], ['dt on', 'true']]);

  const c = await cells(page);
  assert.deepEqual(c.map((x) => x.cls.includes(' pl')), [true, false, true, ...Array(13).fill(false)]);
  assert.deepEqual(c[0], { cls: 'dc pd pl', text: 'Tepuk tangan', title: 'Pad 1: Tepuk tangan', name: 'Pad 1: Tepuk tangan',
    pressed: null, bg: 'rgb(192, 80, 80)', role: 'button' });
  assert.deepEqual([c[1].text, c[1].bg], ['Pad 2', ''], 'a pad without a name shows its number');
  assert.equal(c[2].bg, 'rgb(96, 176, 96)');
  assert.deepEqual(c[3], { cls: 'dc pd em', text: '+\nKosong', title: 'Pad 4: Pad kosong (pilih file di HP)',
    name: 'Pad 4: Pad kosong (pilih file di HP)', pressed: null, bg: '', role: 'button' }, 'no sound: unpainted');
  assert.equal(c[15].cls, 'dc pd em');
  const ring = await page.evaluate(() => { const s = getComputedStyle(document.querySelector('#dg .dc.pl'));
    return [s.borderTopColor, s.boxShadow]; });
  assert.deepEqual(ring, ['rgb(255, 255, 255)', 'rgb(255, 255, 255) 0px 0px 0px 1px inset']);

  await page.click('#dg .dc:nth-child(4)');
  await page.click('#dg .dc:nth-child(16)');
  await page.click('#dg .dc:nth-child(2)');
  await page.click('#dks');
  assert.deepEqual(await sent(page), [{ t: 'pad', i: 1 }, { t: 'padstop' }]);

  // The phone's next report: nothing plays.
  await line(page, { ...CTL, pl: 0 });
  assert.equal(await page.locator('#dg .dc.pl').count(), 0);
  await page.click('#dk0');
  assert.equal(await page.isHidden('#dks'), true);
  await page.context().close();
});

test('a label with a line break shows two lines and a tooltip with the lines joined', async () => {
  const page = await session();
  await line(page, CTL);
  const shown = await page.evaluate(() => {
    const cell = document.querySelector('#dg .dc:nth-child(3)');
    const r = document.createRange();
    r.selectNodeContents(cell);
    const tops = new Set([...r.getClientRects()].map((x) => Math.round(x.top)));
    return { lines: tops.size, title: cell.title };
  });
  assert.deepEqual(shown, { lines: 2, title: 'Key C' });
  await page.context().close();
});

test('a second "ctl" changing one label rewrites only that cell, and the focus stays', async () => {
  const page = await session();
  await line(page, CTL);
  await page.focus('#dg .dc:nth-child(2)');
  await page.evaluate(() => {
    window.__grid = [...document.querySelectorAll('#dg .dc')];
    window.__changed = new Set();
    new MutationObserver((rs) => rs.forEach((r) => {
      const cell = (r.target.nodeType === 1 ? r.target : r.target.parentElement).closest('.dc');
      window.__changed.add(cell ? window.__grid.indexOf(cell) : -1);
    })).observe(document.getElementById('dg'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await line(page, { ...CTL, b: [BUTTONS[0], BUTTONS[1], { n: 'Key\nD', on: false, k: 2 }] });
  const after = await page.evaluate(() => new Promise((r) => setTimeout(() => r({
    changed: [...window.__changed], same: [...document.querySelectorAll('#dg .dc')].every((c, i) => c === window.__grid[i]),
    focus: window.__grid.indexOf(document.activeElement), text: window.__grid[2].textContent }), 0)));
  assert.deepEqual(after, { changed: [2], same: true, focus: 1, text: 'Key\nD' });
  // A repeat of the same report writes nothing at all.
  await page.evaluate(() => { window.__changed.clear(); });
  await line(page, { ...CTL, b: [BUTTONS[0], BUTTONS[1], { n: 'Key\nD', on: false, k: 2 }] });
  assert.deepEqual(await page.evaluate(() => new Promise((r) => setTimeout(() => r([...window.__changed]), 0))), []);
  await page.context().close();
});

test('a report arriving between the press and the release of a pad does not lose the click', async () => {
  const page = await session();
  await line(page, CTL);
  await page.click('#dk1');
  const b = await page.locator('#dg .dc:nth-child(1)').boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  // The pressed pad stops playing and is renamed while the button is held.
  await line(page, { ...CTL, p: [{ n: 'Tepuk', h: true, c: '#c05050' }, ...PADS.slice(1)], pl: 4 });
  await page.mouse.up();
  assert.deepEqual(await sent(page), [{ t: 'pad', i: 0 }]);
  assert.equal((await cells(page))[0].text, 'Tepuk');
  await page.context().close();
});

test('markup in a label or a pad name shows as text; a pad colour that is not a colour leaves it unpainted', async () => {
  const page = await session();
  const evil = '<img src=x onerror="window.__owned=1"><b>Mute</b>';
  const colours = [['#60b060', 'rgb(96, 176, 96)'], ['teal', 'teal'], ['url(x.png)', ''], ['var(--x)', ''],
    ['inherit', ''], ['red; background-image: url(x)', ''], ['nocolour', ''], [12, ''], [{ r: 1 }, ''],
    ['#' + 'f'.repeat(200), '']];
  await line(page, { t: 'ctl', b: [{ n: evil, on: 0, k: 1 }, { n: ['Mute'], on: 1 }, 'junk'],
    p: colours.map(([c], i) => ({ n: i ? 'Pad' : evil, h: true, c })), pl: 'x' });
  let c = await cells(page);
  assert.equal(c[0].text, evil);
  assert.equal(c[0].title, evil);
  assert.deepEqual([c[1].cls, c[2].cls], ['dc em', 'dc em'], 'a label that is no text, an entry that is no object: empty');
  await page.click('#dk1');
  c = await cells(page);
  assert.equal(c[0].text, evil);
  assert.deepEqual(c.slice(0, colours.length).map((x) => x.bg), colours.map(([, want]) => want));
  assert.equal(await page.locator('#dg .dc.pl').count(), 0, 'a "pl" that is no number plays nothing');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#dock img, #dock b').length + (window.__owned || 0)), 0);
  await page.context().close();
});

// The grip's centre and the grid's state as the user meets them.
const GRID = () => { const g = document.getElementById('dg'); return { hidden: g.hidden,
  h: g.hidden ? 0 : Math.round(g.getBoundingClientRect().height), value: document.getElementById('dkg').getAttribute('aria-valuetext'),
  stored: localStorage.getItem('tlr_dkh') }; };
async function gripAt(page) {
  const b = await page.locator('#dkg').boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

test('the grip: dragged past the natural height it stores full, down to 10 px it hides the grid', async () => {
  const page = await session();
  await line(page, CTL);
  const natural = (await page.evaluate(GRID)).h;
  assert.equal(natural, 85, 'two rows of 40 px cells 5 px apart');
  assert.equal((await page.evaluate(GRID)).value, 'penuh');

  const { x, y } = await gripAt(page);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 60, { steps: 3 });
  assert.deepEqual(await page.evaluate(GRID), { hidden: false, h: 25, value: '25 px', stored: null }, 'applied, not stored');
  await page.mouse.move(x, y + 75, { steps: 3 });
  assert.deepEqual(await page.evaluate(GRID), { hidden: true, h: 0, value: 'tersembunyi', stored: null });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(GRID), { hidden: true, h: 0, value: 'tersembunyi', stored: '10' });
  assert.equal(await page.isVisible('#dk0'), true, 'the tab row stays');

  const g = await gripAt(page);
  await page.mouse.move(g.x, g.y);
  await page.mouse.down();
  await page.mouse.move(g.x, g.y - 50, { steps: 4 });
  assert.equal((await page.evaluate(GRID)).value, '50 px');
  await page.mouse.move(g.x, g.y - 84, { steps: 2 });
  assert.equal((await page.evaluate(GRID)).value, 'penuh', 'within 2 px of the natural height is full');
  await page.mouse.move(g.x, g.y - 300, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(GRID), { hidden: false, h: 85, value: 'penuh', stored: '-1' });

  await page.dblclick('#dkg');
  assert.deepEqual(await page.evaluate(GRID), { hidden: true, h: 0, value: 'tersembunyi', stored: '0' });
  await page.dblclick('#dkg');
  assert.deepEqual(await page.evaluate(GRID), { hidden: false, h: 85, value: 'penuh', stored: '-1' });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the grip by keys: Arrow Up on a hidden grid gives 40 px, Arrow Down takes 40 off, Enter and Space toggle', async () => {
  const page = await session({ storage: { tlr_dkh: '0' } });
  await line(page, CTL);
  await page.focus('#dkg');
  const steps = [
    [null, { hidden: true, h: 0, value: 'tersembunyi', stored: '0' }],
    ['ArrowUp', { hidden: false, h: 40, value: '40 px', stored: '40' }],
    ['ArrowUp', { hidden: false, h: 80, value: '80 px', stored: '80' }],
    ['ArrowUp', { hidden: false, h: 85, value: 'penuh', stored: '-1' }],
    ['ArrowDown', { hidden: false, h: 45, value: '45 px', stored: '45' }],
    ['ArrowDown', { hidden: true, h: 0, value: 'tersembunyi', stored: '5' }],
    ['ArrowDown', { hidden: true, h: 0, value: 'tersembunyi', stored: '0' }],
    ['Enter', { hidden: false, h: 85, value: 'penuh', stored: '-1' }],
    ['Space', { hidden: true, h: 0, value: 'tersembunyi', stored: '0' }],
  ];
  for (const [key, want] of steps) {
    if (key) await page.keyboard.press(key);
    assert.deepEqual(await page.evaluate(GRID), want, String(key));
  }
  const scroll = await page.evaluate(() => { document.getElementById('dkg').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', cancelable: true, bubbles: true }));
    const g = document.getElementById('dg'); return [getComputedStyle(g).overflowY, g.style.maxHeight]; });
  assert.deepEqual(scroll, ['auto', '40px'], 'a limited grid scrolls');
  await page.context().close();
});

test('the page and the height survive a reload; a stored value that is not a number counts as the default', async () => {
  const page = await session();
  await line(page, CTL);
  await page.click('#dk1');
  await page.focus('#dkg');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await page.evaluate(() => [localStorage.getItem('tlr_dkpage'), localStorage.getItem('tlr_dkh')]), ['1', '45']);
  await page.reload();
  await line(page, { t: 'welcome', tag: 'pc-1' });
  await line(page, { t: 'state', s: {} });
  await line(page, CTL);
  assert.equal(await page.isVisible('#dks'), true, 'the pads page again');
  assert.equal((await cells(page))[0].text, 'Tepuk tangan');
  assert.deepEqual(await page.evaluate(GRID), { hidden: false, h: 45, value: '45 px', stored: '45' });
  await page.context().close();

  for (const [dkh, dkpage] of [['abc', 'x'], ['', '7'], ['NaN', '-1'], ['Infinity', '']]) {
    const p = await session({ storage: { tlr_dkh: dkh, tlr_dkpage: dkpage } });
    await line(p, CTL);
    assert.deepEqual([(await p.evaluate(GRID)).value, await p.isHidden('#dks')], ['penuh', true], dkh + ' / ' + dkpage);
    await p.context().close();
  }
});

test('the first "ctl" of a session asks for one mixer rebuild; the end of the session hides and forgets the dock', async () => {
  const page = await session();
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  await page.evaluate(() => { window.__mounts = 0; });
  await line(page, CTL);
  await page.clock.runFor(300);
  assert.equal(await page.evaluate(() => window.__mounts), 1, 'one rebuild, the dock taken off the height');
  const fit = await page.evaluate(() => {
    const on = document.getElementById('on').getBoundingClientRect(), bar = document.querySelector('.bar').getBoundingClientRect();
    const dock = document.getElementById('dock').getBoundingClientRect(), app = document.getElementById('app');
    return { avail: Math.round(on.height - bar.height - dock.height), app: Math.round(parseFloat(app.style.height) * Number(app.style.zoom)),
      under: Math.round(dock.top) >= Math.round(app.getBoundingClientRect().bottom) - 1, bottom: Math.round(dock.bottom), view: innerHeight };
  });
  assert.equal(fit.app, fit.avail, 'the mixer takes the height above the dock');
  assert.equal(fit.under, true);
  assert.equal(fit.bottom, fit.view, 'the dock sits at the bottom of the window');
  await line(page, { ...CTL, pl: 1 });
  await page.clock.runFor(300);
  assert.equal(await page.evaluate(() => window.__mounts), 1, 'later reports do not rebuild');

  const old = await page.evaluate(() => { window.__old = document.querySelector('#dg .dc'); return true; });
  assert.ok(old);
  await emitHost(page, 'rmclosed', 'sambungan ke HP terputus');
  assert.equal(await page.isHidden('#dock'), true);
  await page.evaluate(() => window.__old.click());
  assert.deepEqual(await sent(page), [], 'a forgotten dock sends nothing');

  await line(page, { t: 'state', s: {} });
  await page.clock.runFor(300);
  await page.evaluate(() => { window.__mounts = 0; });
  await line(page, { t: 'ctl', b: [{ n: 'Baru', k: 1 }] });
  assert.equal(await page.isVisible('#dock'), true);
  assert.equal(await page.evaluate(() => document.querySelector('#dg .dc') !== window.__old), true, 'new cells');
  assert.equal((await cells(page))[0].text, 'Baru');
  await page.clock.runFor(300);
  assert.equal(await page.evaluate(() => window.__mounts), 1);
  await page.context().close();
});

test('in English the page\'s own words are translated and the phone\'s labels are not', async () => {
  const page = await session({ query: '' });
  await line(page, { t: 'ctl', b: [{ n: 'Mati', on: 1, k: 1 }], p: [{ n: 'Kosong', h: true }] });
  let c = await cells(page);
  assert.deepEqual([c[0].text, c[0].title, c[1].text, c[1].title], ['Mati', 'Mati, active', '+\nEmpty', 'Empty button (set it on the phone)']);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('dk0').textContent, document.getElementById('dk0').title,
    document.getElementById('dkg').getAttribute('aria-valuetext'), document.getElementById('dks').textContent]),
  ['Control', 'Control buttons (mute, effects, key)', 'full', 'Stop all pads']);
  await page.click('#dk1');
  c = await cells(page);
  assert.deepEqual([c[0].text, c[0].title, c[1].title], ['Kosong', 'Pad 1: Kosong', 'Pad 2: Empty pad (pick a file on the phone)']);
  await page.context().close();
});

test('the dock\'s look: eight columns in a wide view, four taller ones in a view at least as tall as it is wide', async () => {
  for (const [viewport, cols, h] of [[{ width: 1280, height: 820 }, 8, 40], [{ width: 800, height: 800 }, 4, 44], [{ width: 700, height: 1000 }, 4, 44]]) {
    const page = await session({ viewport });
    await line(page, CTL);
    const look = await page.evaluate(() => {
      const g = getComputedStyle(document.getElementById('dg')), cell = document.querySelectorAll('#dg .dc')[2];
      const d = getComputedStyle(document.getElementById('dock')), grip = document.getElementById('dkg');
      const cs = getComputedStyle(cell);
      return { cols: g.gridTemplateColumns.split(' ').length, gap: g.columnGap, h: cell.getBoundingClientRect().height,
        dock: [d.backgroundColor, d.borderTopColor, d.padding, d.flexGrow], grip: [grip.getBoundingClientRect().height, getComputedStyle(grip).cursor, getComputedStyle(grip).touchAction],
        cell: [cs.borderRadius, cs.backgroundColor, cs.color, cs.fontSize, cs.whiteSpace, cs.overflow] };
    });
    assert.deepEqual(look, { cols, gap: '5px', h, dock: ['rgb(45, 45, 49)', 'rgb(21, 21, 23)', '4px 8px 8px', '0'],
      grip: [12, 'ns-resize', 'none'], cell: ['5px', 'rgb(56, 56, 60)', 'rgb(176, 176, 184)', '11px', 'pre-line', 'hidden'] }, JSON.stringify(viewport));
    await page.context().close();
  }
});
