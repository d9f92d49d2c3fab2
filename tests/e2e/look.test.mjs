// What a new user sees in the real program: the connect screen, the connected mixer and the
// editors in the mixer's panel, at the window's first size (1280 x 820) and at its smallest
// (720 x 480, the real window resized through the X server), in English and in Indonesian.
// Checks the sizes and colours that matter, that no phrase of the translation table is left in
// Indonesian in English mode, and that no script error happens. With TOLVA_SHOTS set to a folder,
// screenshots of every screen are written there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

import { ROOT, makeHome, startApp, startPhone, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';
const SIZES = [[1280, 820], [720, 480]];

// The translation table's rows whose Indonesian differs from the English, read from the page's
// own script.
function phraseTable() {
  const src = readFileSync(path.join(ROOT, 'web/i18n.js'), 'utf8');
  const start = src.indexOf('[', src.indexOf('var PHRASES'));
  const end = src.indexOf('\n  ];', start);
  return vm.runInNewContext(src.slice(start, end + 4)).filter(([id, en]) => id !== en);
}
const PHRASES = phraseTable();

// Every text a user can meet on the page as it stands: visible text, the options of visible
// lists, and the tooltips and accessible names, leaving out what is never translated (phone
// names, values).
const PAGE_TEXTS = `(() => {
  const out = [];
  const shown = (el) => { const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || el.closest('script,style,[data-noi18n]') || !n.data.trim()) continue;
    if (shown(el) || (el.closest('select') && shown(el.closest('select')))) out.push(n.data.trim());
  }
  for (const el of document.querySelectorAll('[title],[aria-label],[placeholder],[aria-valuetext]')) {
    if (el.closest('[data-noi18n]') || !shown(el)) continue;
    for (const a of ['title', 'aria-label', 'placeholder', 'aria-valuetext']) if (el.getAttribute(a)) out.push(el.getAttribute(a));
  }
  return out;
})()`;

// The Indonesian phrases of the table found standing as a whole phrase in the page's texts.
async function untranslated(app) {
  const texts = await app.evaluate(PAGE_TEXTS);
  const found = [];
  for (const text of texts) {
    for (const [id] of PHRASES) {
      const at = text.indexOf(id);
      if (at < 0) continue;
      const before = text[at - 1] || ' ', after = text[at + id.length] || ' ';
      if (!/[A-Za-z]/.test(before) && !/[A-Za-z]/.test(after)) found.push(`${id} (in "${text}")`);
    }
  }
  return found;
}

const frame = (app) => app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');

async function shot(app, name) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await frame(app);
  await app.screenshot(path.join(SHOTS, name + '.png'));
}

// Boxes in view pixels (the mixer is zoomed; AM.visualRect gives what the user sees).
const BOX = `(sel) => { const el = document.querySelector(sel); if (!el) return null;
  const r = AM.visualRect ? AM.visualRect(el) : el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.left + r.width, bottom: r.top + r.height, width: r.width, height: r.height }; }`;
const box = (app, sel) => app.evaluate(`(${BOX})(${JSON.stringify(sel)})`);
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
// Computed styles; lengths are rounded to whole pixels (the zoomed mixer reports 17.9883px for 18).
const style = (app, sel, props) => app.evaluate(`(() => { const cs = getComputedStyle(document.querySelector(${JSON.stringify(sel)}));
  return ${JSON.stringify(props)}.map((p) => /^-?[\\d.]+px$/.test(cs[p]) ? Math.round(parseFloat(cs[p])) + 'px' : cs[p]); })()`);

// A real pointer click on what the user sees of an element, checked against what the page finds
// under that point.
async function clickSeen(app, sel) {
  const b = await box(app, sel);
  const x = b.left + b.width / 2, y = b.top + b.height / 2;
  assert.ok(await app.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(sel)}), at = document.elementFromPoint(${x}, ${y});
    return !!at && (at === el || el.contains(at)); })()`), `${sel} lies under the pointer at ${x},${y}`);
  await app.mouse('mouseMoved', x, y, { button: 'none' });
  await app.mouse('mousePressed', x, y);
  await app.mouse('mouseReleased', x, y);
}

describe('the program as a new user sees it', () => {
  let home;
  let phone;
  let app;
  let win;
  const errors = [];

  // The real window, resized by the X server; the page follows.
  async function resize(w, h) {
    execFileSync('xdotool', ['windowsize', win, String(w), String(h)]);
    await waitFor(async () => JSON.stringify(await app.evaluate('[innerWidth, innerHeight]')) === JSON.stringify([w, h]),
      { what: `the page at ${w} x ${h}` });
    // A connected page rebuilds its mixer 200 ms after the last resize, into the height between
    // the status bar and the dock.
    await waitFor(() => app.evaluate(`(() => { const dock = document.getElementById('dock');
      const dockH = dock.hidden ? 0 : dock.getBoundingClientRect().height;
      return !document.body.classList.contains('conn')
        || Math.abs(parseFloat(document.getElementById('app').style.height) * Number(document.getElementById('app').style.zoom)
          - (innerHeight - 38 - dockH)) < 1; })()`),
    { what: 'the mixer fitted again' });
    await app.evaluate('new Promise((r) => setTimeout(() => r(true), 300))');
  }

  function listen() {
    app.client.Runtime.exceptionThrown(({ exceptionDetails }) =>
      errors.push(exceptionDetails.exception?.description || exceptionDetails.text));
    app.client.Runtime.consoleAPICalled(({ type, args }) => {
      if (type === 'error' || type === 'assert') errors.push(args.map((a) => a.value ?? a.description).join(' '));
    });
  }

  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '314159', interval: 250 });
    app = await startApp({ home });
    listen();
    win = await waitFor(() => execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid)],
      { encoding: 'utf8' }).trim().split('\n')[0], { what: 'the program\'s window' });
    // A fresh load while listening, so an error of the page's own start shows too.
    await app.reload();
    await waitFor(() => app.evaluate(`document.querySelectorAll('#dl .dev').length > 0`), { what: 'the phone in the list' });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  test('the connect screen reads in English and keeps its look at both window sizes', async () => {
    for (const screen of ['list', 'code']) {
      if (screen === 'code') await app.click('#nx');
      for (const [w, h] of SIZES) {
        await resize(w, h);
        const shown = screen === 'list' ? '#find' : '#code';
        const b = await box(app, shown);
        // The box is 540 px wide and centred, inside the window, and the page does not scroll.
        assert.deepEqual([Math.round(b.width), Math.round(b.left + b.right) === w, b.top >= 0 && b.bottom <= h],
          [540, true, true], `${screen} box at ${w} x ${h}: ${JSON.stringify(b)}`);
        assert.deepEqual(await app.evaluate('[document.scrollingElement.scrollWidth <= innerWidth, document.scrollingElement.scrollHeight <= innerHeight]'),
          [true, true], `no page scrolling at ${w} x ${h}`);
        const lng = await box(app, '.lng');
        assert.deepEqual([Math.round(lng.top), Math.round(w - lng.right)], [8, 12], 'the language switch in its corner');
        assert.equal(overlaps(lng, b), false, 'the language switch covers nothing of the box');
        assert.deepEqual(await untranslated(app), [], `English ${screen} screen at ${w} x ${h}`);
        await shot(app, `connect-${screen}-en-${w}x${h}`);
      }
    }
    // The code screen's digit boxes and buttons, and the selected phone row of the list.
    assert.deepEqual(await style(app, '#cd input', ['width', 'height', 'fontSize', 'backgroundColor']),
      ['46px', '52px', '24px', 'rgb(16, 16, 20)']);
    assert.deepEqual(await style(app, '#ok', ['height', 'backgroundColor', 'borderTopColor', 'color']),
      ['34px', 'rgb(58, 95, 148)', 'rgb(112, 160, 224)', 'rgb(255, 255, 255)']);
    assert.deepEqual(await style(app, '#bk', ['height', 'backgroundColor']), ['34px', 'rgb(74, 74, 80)']);
    await app.click('#bk');
    assert.deepEqual(await style(app, '#dl .dev.sel', ['backgroundColor', 'borderTopColor', 'borderTopLeftRadius']),
      ['rgb(62, 62, 68)', 'rgb(112, 160, 224)', '8px']);
    assert.deepEqual(await style(app, '#dl .dev .dot', ['width', 'backgroundColor']), ['9px', 'rgb(64, 192, 64)']);
    assert.deepEqual(await style(app, 'body', ['backgroundColor']), ['rgb(45, 45, 49)']);
  });

  test('after pairing, the mixer fills the window at 1280 x 820 and shrinks to fit 720 x 480', async () => {
    await resize(1280, 820);
    await app.click('#nx');
    await app.evaluate(`document.querySelector('#cd input').focus(), true`);
    await app.type(phone.code);
    await app.click('#ok');
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
      { what: 'the mixer' });
    // Meters light once the phone's reports arrive.
    await waitFor(() => app.evaluate(`[...document.querySelectorAll('#app .mt')].some((b) => Number(getComputedStyle(b).getPropertyValue('--lit')) > 0)`),
      { what: 'lit meter segments' });

    for (const [w, h] of SIZES) {
      await resize(w, h);
      const bar = await box(app, '.bar');
      const sheet = await box(app, '#app .sh');
      const dock = await box(app, '#dock');
      const fig = await app.evaluate(`(() => { const a = document.getElementById('app'), row = a.querySelector('.gr');
        return { zoom: Number(a.style.zoom), scrolls: row.scrollWidth > row.clientWidth + 1 }; })()`);
      assert.equal(Math.round(bar.height), 38);
      // The sheet lies under the status bar, above the dock, and inside the window; the dock
      // ends at the window's bottom.
      assert.ok(sheet.top >= bar.bottom && sheet.bottom <= dock.top + 0.5 && sheet.left >= -0.5 && sheet.right <= w + 0.5,
        `the sheet inside the window at ${w} x ${h}: ${JSON.stringify({ sheet, dock })}`);
      assert.ok(Math.abs(dock.bottom - h) < 1 && dock.width === w, `the dock along the bottom at ${w} x ${h}: ${JSON.stringify(dock)}`);
      if (w === 1280) {
        // Every strip in view: the zoom makes the row as wide as the window allows.
        assert.equal(fig.scrolls, false, 'the strip row fits');
        assert.ok(fig.zoom > 0.8 && fig.zoom <= 1.6, `zoom ${fig.zoom}`);
      } else {
        // Too narrow for the strips: the strip row scrolls sideways at the smallest zoom, or
        // smaller still where the window is too short for the shortest fader above the dock.
        assert.ok(fig.scrolls, 'the strip row scrolls');
        assert.ok(fig.zoom >= 0.5 && fig.zoom <= 0.8, `zoom ${fig.zoom}`);
      }
      // Nothing of the status bar hides under the language switch or under its neighbours.
      const [lng, dc, mno, ost] = [await box(app, '.lng'), await box(app, '#dc'), await box(app, '#mno'), await box(app, '#ost')];
      assert.equal(overlaps(lng, dc) || overlaps(lng, mno) || overlaps(ost, mno), false,
        `the bar at ${w} x ${h}: ${JSON.stringify({ lng, dc, mno, ost })}`);
      assert.deepEqual(await untranslated(app), [], `English mixer at ${w} x ${h}`);
      await shot(app, `mixer-${w}x${h}`);
    }
    assert.deepEqual(await style(app, '.bar', ['backgroundColor', 'borderBottomColor']), ['rgb(35, 35, 38)', 'rgb(21, 21, 23)']);
    assert.deepEqual(await style(app, '#ost', ['color']), ['rgb(96, 192, 96)']);
    assert.deepEqual(await style(app, '#app .sh', ['borderTopLeftRadius', 'borderTopColor', 'paddingBottom']),
      ['12px', 'rgb(21, 21, 23)', '12px']);
    assert.deepEqual(await style(app, '#app .c[data-cn="Mic 1"] .mb', ['width', 'height', 'backgroundColor', 'color']),
      ['18px', '16px', 'rgb(45, 45, 49)', 'rgb(168, 168, 176)']);
    assert.deepEqual(await style(app, '#app .c[data-cn="Chorus"]', ['borderTopColor', 'marginLeft']), ['rgb(112, 160, 224)', '10px']);
    assert.deepEqual(await style(app, '#app .c[data-cn="Master"]', ['borderTopColor', 'marginLeft']), ['rgb(224, 192, 64)', '10px']);
    assert.deepEqual(await style(app, '#app .flr .vb', ['width', 'whiteSpace']), ['46px', 'nowrap']);
  });

  test('the EQ, Comp, Harmonizer and vocal strip open in the mixer\'s panel, in English', async () => {
    await resize(1280, 820);
    // Each editor opens from its slot button, focused and Enter pressed, as a keyboard user does.
    const slot = (n, i) => `document.querySelector('#app .c[data-cn="${n}"] .ib[data-slot="${i}"]').focus()`;
    const editors = [
      ['eq', slot('Master', 0), '.gph svg.eqg', 360 / 190],
      ['comp', slot('Guest', 0), '.gph svg', 340 / 130],
      ['harmonizer', slot('Harm', 0), '.gph svg', 340 / 130],
      ['strip', slot('Mic 1', 0), '.chain', null],
    ];
    for (const [name, open, part, aspect] of editors) {
      await app.evaluate(`(${open}, true)`);
      await app.key('Enter');
      await waitFor(() => app.evaluate(`(() => { const ov = document.querySelector('#app .ov.open');
        return !!ov && Math.abs(ov.getBoundingClientRect().bottom - document.getElementById('app').getBoundingClientRect().bottom) < 1; })()`),
      { what: `the ${name} panel slid in` });
      const [ov, app_, inner] = [await box(app, '#app .ov'), await box(app, '#app'), await box(app, `#app .ov ${part}`)];
      // The panel lies over the mixer from 30 px (zoomed) below its top, over the full width.
      const zoom = await app.evaluate(`Number(document.getElementById('app').style.zoom)`);
      assert.ok(Math.abs(ov.top - (app_.top + 30 * zoom)) < 1.5 && Math.abs(ov.width - app_.width) < 1,
        `${name} panel ${JSON.stringify({ ov, app_ })}`);
      assert.ok(inner && inner.width > 0, `${name}: ${part} shown`);
      if (aspect) assert.ok(Math.abs(inner.width / inner.height - aspect) < 0.02, `${name} picture keeps its aspect`);
      assert.deepEqual(await style(app, '#app .ov', ['backgroundColor', 'borderTopLeftRadius']), ['rgb(56, 56, 60)', '16px']);
      assert.deepEqual(await untranslated(app), [], `English ${name} editor`);
      if (SHOTS) {
        // The picture shows the editor's controls: the panel scrolled to its end, the dock's
        // buttons folded away (a double click on its grip) for the room.
        await app.evaluate(`document.getElementById('dkg').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })), true`);
        await app.evaluate(`new Promise((r) => setTimeout(() => { const b = document.querySelector('#app .ov .body');
          b.scrollTop = b.scrollHeight; r(true); }, 400))`);
        await shot(app, `editor-${name}`);
        await app.evaluate(`document.getElementById('dkg').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })), true`);
        await app.evaluate('new Promise((r) => setTimeout(() => r(true), 400))');
      }
    }
    assert.deepEqual(await style(app, '#app .ov .sl.on', ['backgroundColor', 'borderTopColor']), ['rgb(74, 74, 80)', 'rgb(112, 160, 224)']);
    await clickSeen(app, '#app .ov .cl');
    await waitFor(() => app.evaluate(`!document.querySelector('#app .ov.open')`), { what: 'the panel closed' });
  });

  test('in Indonesian the connect screen and the mixer read as written, and nothing threw', async () => {
    await app.click('.lng [data-l="id"]');
    await waitFor(async () => (await app.evaluate('location.search').catch(() => '')) === '?lang=id', { what: 'the reload' });
    await app.ready();
    assert.equal(await app.evaluate('document.documentElement.lang'), 'id');
    // The language switch keeps the session: the reloaded page connects again by itself.
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
      { what: 'the mixer back after the language switch' });
    await app.click('#dc');
    await waitFor(() => app.evaluate(`document.querySelectorAll('#dl .dev').length > 0`), { what: 'the phone in the list' });
    assert.equal(await app.evaluate(`document.querySelector('#find .h1').textContent`), 'Sambungkan ke HP');
    for (const screen of ['list', 'code']) {
      if (screen === 'code') await app.click('#nx');
      for (const [w, h] of SIZES) {
        await resize(w, h);
        await shot(app, `connect-${screen}-id-${w}x${h}`);
      }
    }
    assert.equal(await app.evaluate(`document.querySelector('#code .h1').textContent`), 'Kode pasangan');
    // Paired before: connecting needs no code.
    await resize(1280, 820);
    await app.click('#ok');
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
      { what: 'the mixer' });
    assert.equal(await app.evaluate(`document.getElementById('ost').textContent`), 'Tersambung.');
    assert.equal(await app.evaluate(`document.querySelector('#app .c[data-cn="Browser"] .nm small, #app .c[data-cn="Browser"] .nm span').textContent`), 'Bawaan');
    await shot(app, 'mixer-id-1280x820');
    assert.deepEqual(errors, []);
  });
});
