// Strip names, the name hold and the strip order, the strip menu with its colours, and the
// Harmonizer's key sources, in Chromium on a bare page with a recording hook.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<div id="host" style="height:800px"></div>';

// Runs in the page before its scripts: a recording hook and announcer, and a rebuild like the
// session's (it remounts from the mirror as it stands).
function pageHelpers() {
  window.__sent = [];
  window.__said = [];
  let say = null;
  window.mx = (st) => {
    AM.ST = JSON.parse(JSON.stringify(st || {}));
    AM.BYP = {};
    AM.hook = (...a) => window.__sent.push(a);
    if (!say) { say = AM.say; AM.say = (t) => { window.__said.push(AM.plain(t)); say(t); }; }
    AM.build = () => { window.__builds = (window.__builds || 0) + 1; window.ctl = AM.mountMixer(document.getElementById('host'), true, { app: true, remote: true, desktop: true }); };
    AM.build();
    window.__sent = [];
    window.__said = [];
    window.__builds = 0;
  };
  window.strip = (n) => [...document.querySelectorAll('#host .c')].find((c) => c.getAttribute('data-cn') === n);
  window.strips = () => [...document.querySelectorAll('#host .c')].map((c) => c.getAttribute('data-cn'));
  window.heads = () => [...document.querySelectorAll('#host .c > .nm > b')].map((b) => b.textContent);
  window.menu = () => document.querySelector('.sml .smx');
  window.menuRows = () => [...menu().querySelectorAll('button.smb')].map((b) => b.textContent);
}

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
});
after(async () => { await browser.close(); });

function fresh(opts = {}) {
  return openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers, ...opts });
}
async function mount(st, p = page) {
  await p.evaluate((s) => { document.querySelectorAll('.sml, .ndl').forEach((l) => l.remove()); window.mx(s); }, st);
}
const head = (n) => `#host .c[data-cn="${n}"] .nm > b`;
const out = (p = page) => p.evaluate(() => ({ sent: window.__sent, said: window.__said, builds: window.__builds }));
async function openMenu(n, p = page) {
  await p.focus(head(n));
  await p.keyboard.press('Enter');
  assert.ok(await p.evaluate(() => !!menu()), 'the strip menu is open');
}
async function clickRow(text, p = page) {
  await p.evaluate((t) => [...menu().querySelectorAll('button')].find((b) => b.textContent === t).click(), text);
}
async function rename(text, p = page) {
  await p.fill('.ndl .ndf', text);
  await p.press('.ndl .ndf', 'Enter');
}

test('renaming through the name dialog: channel-number names, aux default names, blanks trimmed', async () => {
  const cases = [
    // strip, state, what the dialog holds, what is typed, keys written, header after
    ['Mic 1', { 'NAME|Mic 1': 'Vokal' }, 'Vokal', '', [['NAME|Mic 1', ''], ['CHR|Mic 1', 1]], 'Channel 1'],
    ['Mic 2', {}, 'Mic 2', '  Mic 2 ', [['NAME|Mic 2', ''], ['CHR|Mic 2', 1]], 'Channel 2'],
    ['Guest', { CHN2: 1 }, 'Channel 3', 'Channel 3', [['NAME|Guest', ''], ['CHR|Guest', 1]], 'Channel 3'],
    ['Guest 2', {}, 'Guest 2', '  Tamu  ', [['NAME|Guest 2', 'Tamu']], 'Tamu'],
    ['Pad', { 'NAME|Pad': 'Sampel' }, 'Sampel', '', [['NAME|Pad', '']], 'Pad'],
    ['Echo', { 'NAME|Echo': 'Gema' }, 'Gema', 'Delay', [['NAME|Echo', '']], 'Delay'],
    ['Harm', {}, 'Harmony', 'Vox', [['NAME|Harm', 'Vox']], 'Vox'],
    ['Master', {}, 'Master', 'x'.repeat(45), [['NAME|Master', 'x'.repeat(40)]], 'x'.repeat(40)],
  ];
  for (const [n, st, holds, typed, keys, after] of cases) {
    await mount(st);
    await openMenu(n);
    await clickRow('Ganti nama');
    const dlg = await page.evaluate(() => {
      const f = document.querySelector('.ndl .ndf');
      return { value: f.value, focused: document.activeElement === f, selected: f.selectionEnd - f.selectionStart,
        max: f.maxLength, label: f.closest('[role="dialog"]').getAttribute('aria-label'), menu: !!menu() };
    });
    assert.deepEqual(dlg, { value: holds, focused: true, selected: holds.length, max: 40, label: 'Ganti nama', menu: false }, n);
    await rename(typed);
    const r = await out();
    assert.deepEqual(r.sent, keys.map(([k, v]) => ['p', k, v]), n);
    assert.equal(await page.textContent(head(n)), after, n);
    assert.equal(r.builds, 1, n + ': the mixer is redrawn once');
    assert.equal(r.said.at(-1), (n === 'Echo' ? 'Delay' : n === 'Harm' ? 'Harmony' : n) + ': ' + after, n);
    assert.ok(await page.evaluate((s) => document.activeElement === document.querySelector(s), `#host .c[data-cn="${n}"] [data-slot="0"]`),
      n + ': the focus lands on the redrawn strip\'s first slot');
  }
});

test('the name dialog: Escape and Batal close without writing, a click beside the box does nothing', async () => {
  await mount({});
  await openMenu('Mic 1');
  await clickRow('Ganti nama');
  await page.press('.ndl .ndf', 'Escape');
  assert.equal(await page.locator('.ndl').count(), 0);
  await page.evaluate(() => AM.renameChan('Mic 1'));
  await page.mouse.click(5, 5);
  assert.equal(await page.locator('.ndl').count(), 1, 'a click beside the box leaves the dialog open');
  await page.click('.ndl button:text("Batal")');
  assert.equal(await page.locator('.ndl').count(), 0);
  assert.deepEqual((await out()).sent, []);
  await page.evaluate(() => AM.renameChan('Mic 1'));
  await page.fill('.ndl .ndf', 'Penyanyi');
  await page.click('.ndl button:text("Simpan")');
  assert.deepEqual((await out()).sent, [['p', 'NAME|Mic 1', 'Penyanyi']]);
});

test('the default name takes the user name back, and is offered only where there is one to take back', async () => {
  const cases = [
    ['Mic 1', { 'NAME|Mic 1': 'Vokal' }, true],
    ['Mic 1', {}, true],                       // Mic 1 does not show its channel-number name yet
    ['Mic 1', { 'CHR|Mic 1': 1 }, false],
    ['Guest', { CHN2: 1 }, false],
    ['Pad', {}, false],
    ['Pad', { 'NAME|Pad': 'Sampel' }, true],
    ['Echo', { 'NAME|Echo': 'Gema' }, false],  // an aux is renamed back instead
  ];
  for (const [n, st, offered] of cases) {
    await mount(st);
    await openMenu(n);
    assert.equal((await page.evaluate(() => menuRows())).includes('Nama bawaan'), offered, n + ' ' + JSON.stringify(st));
  }
  await mount({ 'NAME|Mic 1': 'Vokal' });
  await openMenu('Mic 1');
  await clickRow('Nama bawaan');
  const r = await out();
  assert.deepEqual(r.sent, [['p', 'NAME|Mic 1', ''], ['p', 'CHR|Mic 1', 1]]);
  assert.equal(await page.textContent(head('Mic 1')), 'Channel 1');
  assert.equal(r.said.at(-1), 'Mic 1: Channel 1');
});

test('a name with markup shows as text in the header, its label, the menu, the dialog and the key sources', async () => {
  const evil = '<img src=x onerror="window.__pwn=1">';
  await mount({ 'NAME|Mic 1': evil, 'NAME|Harm': evil });
  await openMenu('Mic 1');
  const menuText = await page.evaluate(() => [...menu().querySelectorAll('button')].map((b) => b.title).join('|'));
  assert.ok(menuText.includes('Ganti nama ' + '<img src=x onerror="window.__pwn=1">'));
  await clickRow('Ganti nama');
  assert.equal(await page.inputValue('.ndl .ndf'), evil);
  await page.press('.ndl .ndf', 'Escape');
  // The Harmonizer's editor as the panel opens it: its title is the aux's name, the key sources on top.
  await page.evaluate(() => ctl.open(AM.dispName('Harm'), 'Aux · 100% wet', (body) => AM.harmKeyRow(body)));
  const r = await page.evaluate(() => ({
    title: document.querySelector('#host .ov .ot').textContent,
    head: strip('Mic 1').querySelector('.nm > b').textContent,
    label: strip('Mic 1').querySelector('.nm > b').getAttribute('aria-label'),
    lock: strip('Mic 1').querySelector('.flk').title,
    key: document.querySelector('.hks-b').textContent,
    imgs: document.querySelectorAll('img').length,
    pwn: window.__pwn,
  }));
  assert.equal(r.head, evil);
  assert.equal(r.title, evil);
  assert.equal(r.label, evil + ': tahan untuk memindah, lepas = menu (Enter, atau Alt + panah)');
  assert.equal(r.lock, 'Kunci fader dan pan ' + evil);
  assert.equal(r.key, evil);
  assert.equal(r.imgs, 0);
  assert.equal(r.pwn, undefined);
});

test('in English the fixed words are translated and a user name never is', async () => {
  const p = await fresh({ query: '?lang=en' });
  await mount({ 'NAME|Mic 1': 'Merah Mati' }, p);
  await openMenu('Mic 1', p);
  await p.evaluate(() => AM.harmKeyRow(document.querySelector('#host .obody')));
  const r = await p.evaluate(() => {
    return {
      rows: menuRows(),
      rename: [...menu().querySelectorAll('button')].find((b) => b.textContent === 'Rename').title,
      swatch: menu().querySelector('.sws').title,
      label: strip('Mic 1').querySelector('.nm > b').getAttribute('aria-label'),
      tip: strip('Mic 1').querySelector('.nm > b').title,
      lock: strip('Mic 1').querySelector('.flk').title,
      group: document.querySelector('.hks').getAttribute('aria-label'),
      src: document.querySelector('.hks-b').title,
      pad: [...document.querySelectorAll('.hks-b')][5].title,
      hint: document.querySelector('.hks-t').textContent,
    };
  });
  assert.deepEqual(r.rows, ['◀ Move left', 'Move right ▶', 'Rename', 'Default name', 'Copy channel', 'No colour', 'Close']);
  assert.equal(r.rename, 'Rename Merah Mati');
  assert.equal(r.swatch, 'Red');
  assert.equal(r.label, 'Merah Mati: hold to move, let go = menu (Enter, or Alt + arrow)');
  assert.equal(r.tip, 'Hold the name: lift the channel, drag left / right; let go without moving = menu (Copy, colour)');
  assert.equal(r.lock, 'Lock fader and pan Merah Mati');
  assert.equal(r.group, 'Chord and key source');
  assert.equal(r.src, 'Use as the chord and key source: Merah Mati');
  assert.equal(r.pad, 'Use as the chord and key source: Pad (Pad also needs DUCK on in the Pad strip)');
  assert.match(r.hint, /^The Harmonizer listens/);
  await p.context().close();
});

test('the strip menu: its rows, the first button focused, Escape and a click beside it close, focus returns', async () => {
  await mount({});
  await openMenu('Mic 1');
  let r = await page.evaluate(() => ({
    title: menu().querySelector('.smt').textContent,
    label: menu().getAttribute('aria-label'), role: menu().getAttribute('role'),
    rows: menuRows(), label2: menu().querySelector('.sml-l').textContent,
    swatches: [...menu().querySelectorAll('.sws')].map((s) => s.title),
    focus: document.activeElement.textContent,
    width: menu().getBoundingClientRect().width,
  }));
  assert.equal(r.title, 'Mic 1');
  assert.deepEqual([r.label, r.role], ['Channel Mic 1', 'dialog']);
  assert.deepEqual(r.rows, ['◀ Pindah ke kiri', 'Pindah ke kanan ▶', 'Ganti nama', 'Nama bawaan', 'Copy channel', 'Tanpa warna', 'Tutup']);
  assert.equal(r.label2, 'Warna channel');
  assert.deepEqual(r.swatches, ['Merah', 'Oranye', 'Kuning', 'Hijau', 'Cyan', 'Biru', 'Ungu', 'Merah muda']);
  assert.equal(r.focus, '◀ Pindah ke kiri');
  assert.equal(r.width, 260);
  await page.keyboard.press('Escape');
  r = await page.evaluate((s) => ({ open: !!menu(), back: document.activeElement === document.querySelector(s) }), head('Mic 1'));
  assert.deepEqual(r, { open: false, back: true });
  await openMenu('Mic 1');
  await page.mouse.click(3, 3);
  assert.equal(await page.evaluate(() => !!menu()), false);
  // Space opens it too, and the key that opened it does not press the menu's first button.
  await page.focus(head('Guest'));
  await page.keyboard.press(' ');
  r = await page.evaluate(() => ({ open: !!menu(), said: window.__said, order: strips().slice(0, 3) }));
  assert.deepEqual(r, { open: true, said: [], order: ['Mic 1', 'Mic 2', 'Guest'] });
  await page.keyboard.press('Escape');
  await openMenu('Master');
  assert.deepEqual(await page.evaluate(() => menuRows()), ['Ganti nama', 'Copy channel', 'Tanpa warna', 'Tutup']);
  await clickRow('Tutup');
  assert.equal(await page.evaluate(() => !!menu()), false);
});

test('copy is always offered, paste only with a copy from another strip', async () => {
  const p = await fresh({ storage: { tolva_chclip: JSON.stringify({ src: 'Mic 1' }) } });
  await mount({}, p);
  await openMenu('Mic 1', p);
  assert.ok(!(await p.evaluate(() => menuRows())).some((t) => t.startsWith('Paste')), 'the copied strip offers no paste');
  await p.keyboard.press('Escape');
  await openMenu('Guest', p);
  const paste = await p.evaluate(() => [...menu().querySelectorAll('button')].filter((b) => b.textContent.startsWith('Paste'))
    .map((b) => [b.textContent, b.title]));
  assert.deepEqual(paste, [['Paste dari Mic 1', 'Paste ke Guest dari Mic 1']]);
  for (const clip of ['{broken', JSON.stringify({ src: 7 }), JSON.stringify(['Mic 1']), JSON.stringify({ src: 'Nobody' })]) {
    await p.evaluate((c) => { localStorage.setItem('tolva_chclip', c); document.querySelector('.sml').remove(); }, clip);
    await openMenu('Guest', p);
    assert.ok(!(await p.evaluate(() => menuRows())).some((t) => t.startsWith('Paste')), clip);
  }
  await p.context().close();
});

test('choosing a colour writes it into the mirror only, moves the white border and paints the name block', async () => {
  await mount({ 'COL|Mic 1': '#70a0e0' });
  await openMenu('Mic 1');
  const look = () => page.evaluate(() => ({
    cur: [...menu().querySelectorAll('.sws')].filter((s) => s.classList.contains('cur')).map((s) => s.title),
    border: [...menu().querySelectorAll('.sws')].map((s) => getComputedStyle(s).borderTopColor),
    col: AM.ST['COL|Mic 1'],
    bg: getComputedStyle(strip('Mic 1').querySelector('.nm')).backgroundImage,
    stripe: getComputedStyle(strip('Mic 1').querySelector('.nm')).boxShadow,
  }));
  let r = await look();
  assert.deepEqual(r.cur, ['Biru']);
  assert.match(r.bg, /rgba\(112, 160, 224, 0\.4\)/);
  assert.match(r.stripe, /rgb\(112, 160, 224\) 0px 3px 0px 0px inset/);
  await page.click('.sws[title="Merah"]');
  await page.click('.sws[title="Hijau"]');
  r = await look();
  assert.deepEqual(r.cur, ['Hijau']);
  assert.equal(r.border[3], 'rgb(255, 255, 255)');
  assert.equal(r.border[0], 'rgb(21, 21, 23)');
  assert.equal(r.col, '#50c070');
  assert.match(r.bg, /rgba\(80, 192, 112, 0\.4\)/);
  await clickRow('Tanpa warna');
  r = await look();
  assert.deepEqual(r.cur, []);
  assert.equal(r.col, '');
  assert.equal(r.stripe.includes('inset'), false);
  const o = await out();
  assert.deepEqual(o.sent, [], 'colours never reach the phone');
  assert.equal(o.builds, 0);
  assert.deepEqual(o.said.slice(-3), ['Warna channel Mic 1: Merah', 'Warna channel Mic 1: Hijau', 'Warna channel Mic 1 dihapus']);
  assert.ok(await page.evaluate(() => !!menu()), 'the menu stays open');
  // Only "#" and six hexadecimal digits is painted.
  for (const bad of ['red', '#12345', '#1234567', 12]) {
    await mount({ 'COL|Pad': bad });
    assert.equal(await page.evaluate(() => strip('Pad').querySelector('.nm').style.background), '', String(bad));
  }
});

test('old colours kept on this device are carried over once, without overwriting the mirror', async () => {
  const old = { 'Mic 1': '#e05050', Guest: '#e0c040', Pad: 'javascript:x', Nobody: '#ffffff', Master: '#a070e0' };
  const p = await fresh({ storage: { tolva_chcol: JSON.stringify(old) } });
  await mount({ 'COL|Guest': '#40b8c8' }, p);
  let r = await p.evaluate(() => ({ st: AM.ST, sent: window.__sent }));
  assert.equal(r.st['COL|Mic 1'], '#e05050');
  assert.equal(r.st['COL|Guest'], '#40b8c8');
  assert.equal(r.st['COL|Master'], '#a070e0');
  assert.equal('COL|Pad' in r.st, false);
  assert.equal('COL|Nobody' in r.st, false);
  assert.equal(r.st['SET|colmig'], 1);
  await mount({ 'SET|colmig': 1 }, p);
  r = await p.evaluate(() => Object.keys(AM.ST).filter((k) => k.startsWith('COL|')));
  assert.deepEqual(r, [], 'with the marker set nothing is carried again');
  assert.equal(await p.evaluate(() => localStorage.getItem('tolva_chcol')), JSON.stringify(old), 'the old entry is only read');
  await p.context().close();
});

test('Alt + arrows move a strip among the shown ones, save the order, and stop at the ends; Master never moves', async () => {
  const p = await fresh();
  await mount({ HIDE: 'Mic 2' }, p);
  await p.focus(head('Mic 1'));
  await p.keyboard.press('Alt+ArrowLeft');
  let r = await p.evaluate(() => ({ said: window.__said, saved: localStorage.getItem('tolva_chord'), order: strips() }));
  assert.deepEqual(r.said, ['Channel Mic 1 sudah di ujung']);
  assert.equal(r.saved, null, 'nothing saved at the end');
  await p.keyboard.press('Alt+ArrowRight');
  await p.keyboard.press('Alt+ArrowRight');
  r = await p.evaluate((s) => ({ said: window.__said, saved: JSON.parse(localStorage.getItem('tolva_chord')), order: strips(),
    focus: document.activeElement === document.querySelector(s), sent: window.__sent, builds: window.__builds }), head('Mic 1'));
  assert.deepEqual(r.said.slice(1), ['Channel Mic 1 dipindah ke kanan', 'Channel Mic 1 dipindah ke kanan']);
  assert.deepEqual(r.order.slice(0, 3), ['Guest', 'Guest 2', 'Mic 1']);
  assert.deepEqual(r.saved, r.order.filter((n) => n !== 'Master'));
  assert.equal(r.focus, true, 'the focus stays on the name');
  assert.deepEqual([r.sent, r.builds], [[], 0], 'moving sends nothing and does not rebuild');

  await p.focus(head('Flanger'));
  await p.keyboard.press('Alt+ArrowRight');
  await p.focus(head('Master'));
  await p.keyboard.press('Alt+ArrowLeft');
  r = await p.evaluate(() => ({ said: window.__said, order: strips() }));
  assert.equal(r.said.length, 4, 'Alt + arrows on Master say nothing');
  assert.equal(r.said[3], 'Channel Flanger sudah di ujung');
  assert.equal(r.order.at(-1), 'Master');
  assert.equal(r.order.at(-2), 'Flanger');

  // The menu's buttons move the same way and leave the menu open.
  await openMenu('Guest', p);
  await clickRow('◀ Pindah ke kiri', p);
  await clickRow('◀ Pindah ke kiri', p);
  r = await p.evaluate(() => ({ said: window.__said.slice(-2), order: strips(), open: !!menu() }));
  assert.deepEqual(r.said, ['Channel Guest sudah di ujung: Pindah ke kiri', 'Channel Guest sudah di ujung: Pindah ke kiri']);
  await clickRow('Pindah ke kanan ▶', p);
  r = await p.evaluate(() => ({ said: window.__said.at(-1), order: strips(), open: !!menu() }));
  assert.equal(r.said, 'Channel Guest dipindah: Pindah ke kanan');
  assert.deepEqual(r.order.slice(0, 2), ['Guest 2', 'Guest']);
  assert.equal(r.open, true);

  // The order survives a rebuild and a reload; the hidden strip follows in list order.
  await p.evaluate(() => { document.querySelector('.sml').remove(); AM.build(); });
  const rebuilt = await p.evaluate(() => strips());
  assert.deepEqual(rebuilt, r.order);
  await p.reload();
  await mount({}, p);
  const reloaded = await p.evaluate(() => strips());
  assert.deepEqual(reloaded.filter((n) => n !== 'Mic 2'), r.order);
  assert.equal(reloaded.at(-1), 'Master');
  await p.context().close();
});

test('holding a name: 450 ms lifts a strip, 1 s near the window edge, Master opens its menu at once', async () => {
  const p = await fresh({ viewport: { width: 700, height: 820 } });
  await p.clock.install();
  await p.clock.pauseAt(Date.now() + 1000);
  await mount({}, p);
  const at = async (n) => { const b = await p.locator(head(n)).boundingBox(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; };
  const lifted = (n) => p.evaluate((s) => strip(s).classList.contains('lift'), n);

  // Master: the menu after 450 ms, while the button is still down.
  await p.evaluate(() => { const r = document.querySelector('#host .gr'); r.scrollLeft = r.scrollWidth; });
  let c = await at('Master');
  await p.mouse.move(c.x, c.y);
  await p.mouse.down();
  await p.clock.runFor(449);
  assert.equal(await p.evaluate(() => !!menu()), false);
  await p.clock.runFor(2);
  assert.equal(await p.evaluate(() => menu() && menu().querySelector('.smt').textContent), 'Master');
  assert.equal(await lifted('Master'), false);
  await p.mouse.up();
  await p.keyboard.press('Escape');

  // A press 5 px from the window's left edge is held 1 s before the strip lifts.
  await p.evaluate(() => { const r = document.querySelector('#host .gr'); r.scrollLeft = 0; });
  await p.evaluate(() => {
    const r = document.querySelector('#host .gr'), b = strip('Mic 2').querySelector('.nm > b');
    r.scrollLeft += b.getBoundingClientRect().left - 2;
  });
  c = await at('Mic 2');
  await p.mouse.move(5, c.y);
  assert.equal(await p.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('.c').getAttribute('data-cn'), [5, c.y]), 'Mic 2');
  await p.mouse.down();
  await p.clock.runFor(500);
  assert.equal(await lifted('Mic 2'), false, 'not yet at 500 ms near the edge');
  await p.clock.runFor(501);
  assert.equal(await lifted('Mic 2'), true);
  assert.equal(await p.evaluate(() => window.__said.at(-1)), 'Channel Mic 2 diangkat: geser kiri / kanan, lepas tanpa geser = menu');
  await p.mouse.up();
  // Released without moving: the strip menu.
  assert.equal(await lifted('Mic 2'), false);
  assert.equal(await p.evaluate(() => menu() && menu().querySelector('.smt').textContent), 'Mic 2');
  await p.keyboard.press('Escape');

  // Moving more than 10 px before the hold fires cancels it; so does a short press.
  await p.evaluate(() => { document.querySelector('#host .gr').scrollLeft = 0; });
  c = await at('Guest');
  await p.mouse.move(c.x, c.y);
  await p.mouse.down();
  await p.mouse.move(c.x + 6, c.y + 6);
  await p.clock.runFor(600);
  await p.mouse.up();
  await p.mouse.move(c.x, c.y);
  await p.mouse.down();
  await p.clock.runFor(200);
  await p.mouse.up();
  await p.clock.runFor(600);
  assert.deepEqual([await lifted('Guest'), await p.evaluate(() => !!menu())], [false, false]);

  // A secondary click opens the menu; the system's own menu is kept away.
  await p.evaluate(() => document.addEventListener('contextmenu', (e) => { window.__ctx = e.defaultPrevented; }, { once: true }));
  await p.mouse.click(c.x, c.y, { button: 'right' });
  assert.equal(await p.evaluate(() => window.__ctx), true);
  assert.equal(await p.evaluate(() => menu() && menu().querySelector('.smt').textContent), 'Guest');
  assert.deepEqual(await p.evaluate(() => window.__sent), []);
  await p.context().close();
});

test('a lifted strip follows the pointer over the row, the row scrolls at its edge, and the order is saved on release', async () => {
  const p = await fresh({ viewport: { width: 900, height: 820 } });
  await p.clock.install();
  await p.clock.pauseAt(Date.now() + 1000);
  await mount({}, p);
  const box = (sel) => p.locator(sel).boundingBox();
  const b = await box(head('Mic 1'));
  const x0 = b.x + b.width / 2, y0 = b.y + b.height / 2;
  await p.mouse.move(x0, y0);
  await p.mouse.down();
  await p.clock.runFor(450);
  const guest = await box('#host .c[data-cn="Guest"]');
  await p.mouse.move(guest.x + guest.width / 2, y0, { steps: 4 });
  assert.deepEqual((await p.evaluate(() => strips())).slice(0, 3), ['Mic 2', 'Guest', 'Mic 1']);
  assert.equal(await p.evaluate(() => localStorage.getItem('tolva_chord')), null, 'saved only at the release');

  // At the row's right edge the row scrolls by round(6 + 8 f) every 30 ms.
  const row = await box('#host .gr');
  await p.mouse.move(row.x + row.width - 35, y0, { steps: 4 });
  const before = await p.evaluate(() => document.querySelector('#host .gr').scrollLeft);
  await p.clock.runFor(30);
  const step = await p.evaluate(() => document.querySelector('#host .gr').scrollLeft);
  assert.equal(step - before, 10, 'half-way into the zone: 6 + 8 x 0.5');
  await p.clock.runFor(300);
  const order = await p.evaluate(() => strips());
  assert.ok(order.indexOf('Mic 1') > 2, 'the lifted strip took a place further right: ' + order.join());
  await p.mouse.up();
  const r = await p.evaluate(() => ({ saved: JSON.parse(localStorage.getItem('tolva_chord')), order: strips(),
    said: window.__said.at(-1), sent: window.__sent, lift: document.querySelectorAll('.c.lift').length, menu: !!menu() }));
  assert.deepEqual(r.saved, r.order.filter((n) => n !== 'Master'));
  assert.equal(r.said, 'Channel Mic 1 dipindah');
  assert.deepEqual([r.sent, r.lift, r.menu], [[], 0, false]);
  await p.context().close();
});

test('key sources of the Harmonizer: Browser and Player by default, each press flips its own bit', async () => {
  await mount({ 'NAME|Mic 1': 'Vokal' });
  const read = () => page.evaluate(() => [...document.querySelectorAll('.hks-b')].map((b) =>
    [b.textContent, b.getAttribute('aria-pressed')]));
  await page.evaluate(() => {
    // The row sits in the panel's body, which is out of sight while the panel is closed.
    document.querySelector('#host .ov').classList.add('open');
    const body = document.querySelector('#host .obody');
    body.appendChild(document.createElement('p')).className = 'editor';
    AM.harmKeyRow(body);
  });
  assert.deepEqual(await read(), [['Vokal', 'false'], ['Mic 2', 'false'], ['Guest', 'false'], ['Guest 2', 'false'],
    ['Channel 5', 'false'], ['Pad', 'false'], ['SG Link', 'false'], ['Browser', 'true'], ['Player', 'true']]);
  const r0 = await page.evaluate(() => ({ first: document.querySelector('#host .obody').firstChild.className,
    role: document.querySelector('.hks').getAttribute('role'), label: document.querySelector('.hks-b').getAttribute('aria-label') }));
  // Each button is named by the name it shows; the group says what they are.
  assert.deepEqual(r0, { first: 'hks', role: 'group', label: null });
  await page.click('.hks-b:text-is("Vokal")');
  await page.click('.hks-b:text-is("Browser")');
  await page.click('.hks-b:text-is("Channel 5")');
  const r = await out();
  assert.deepEqual(r.sent, [['p', 'HARMKEY|Harm', 13], ['p', 'HARMKEY|Harm', 9], ['p', 'HARMKEY|Harm', 9 + 32768]]);
  assert.deepEqual(r.said, ['Sumber chord dan nada Mic 1 nyala', 'Sumber chord dan nada Browser mati', 'Sumber chord dan nada Channel 5 nyala']);
  assert.deepEqual((await read()).filter(([, on]) => on === 'true').map(([t]) => t), ['Vokal', 'Channel 5', 'Player']);
});
