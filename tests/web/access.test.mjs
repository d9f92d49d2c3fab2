// The mixer for keyboard and screen-reader users: the Tab walk over the strips, the focus and the
// number box through every kind of rebuild, the accessibility tree, names that are never
// translated, and the status bar and the connect screen in the smallest window. The whole page in
// Chromium with a fake host bridge; a connected session in English unless a test says otherwise.
// With TOLVA_SHOTS set to a folder, the small-window tests leave their screenshots there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, emitHost, calls } from './harness.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';
const TAG = 'pc-a11y';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// The rebuild after a phone change waits 200 ms of quiet; a resize 200 ms. On the page's paused
// clock (opts.clock), so a busy machine cannot run a check before the rebuild.
const settle = (page) => page.clock.runFor(450);
const sentLines = async (page) => (await calls(page, 'rmSend')).map((c) => JSON.parse(c.params[0]));

async function session(st = {}, opts = {}) {
  const page = await openPage(browser, {
    query: '?lang=' + (opts.lang || 'en'),
    viewport: opts.viewport || { width: 1280, height: 820 },
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true, rmDisconnect: () => true },
  });
  await page.waitForLoadState('load');
  if (opts.clock) {
    await page.clock.install({ time: Date.parse('2025-03-01T10:00:00Z') });
    await page.clock.pauseAt(Date.parse('2025-03-01T10:00:01Z'));
  }
  await line(page, { t: 'welcome', tag: TAG, name: 'Pixel 7', ver: '1.0.7' });
  await line(page, { t: 'state', s: { st, byp: {} } });
  return page;
}

// What has the focus: its control key, whether it is still in the page, and the scroll state.
function focusNow(page) {
  return page.evaluate(() => {
    const a = document.activeElement, app = document.getElementById('app'), gr = app.querySelector('.gr');
    const r = a.getBoundingClientRect();
    return {
      key: a.getAttribute('data-fk'), inApp: app.contains(a), connected: a.isConnected,
      shown: a.getClientRects().length > 0 && getComputedStyle(a).visibility === 'visible' && !a.closest('.ov'),
      inView: r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight,
      scroll: [app.scrollTop, app.scrollLeft, gr ? gr.scrollLeft : 0, gr ? gr.scrollTop : 0],
    };
  });
}
const focusKey = (page, key) => page.evaluate((k) =>
  [...document.querySelectorAll('#app [data-fk]')].find((e) => e.getAttribute('data-fk') === k).focus(), key);
// Remember the focused element, to tell a rebuild's new control from the old one.
const markFocus = (page) => page.evaluate(() => { window.__was = document.activeElement; });
const replaced = (page) => page.evaluate(() => window.__was !== document.activeElement && !window.__was.isConnected);

const STATE = { ADD5: 1, 'SET|sendDb': 1, 'SSL|Mic 1|0': 'Reverb', 'SEND|Mic 1|Reverb': -18, 'SPM|Guest': 1 };

test('Tab walks from the first strip past the last and back over shown controls only, the strip row never scrolled', async () => {
  const page = await session(STATE);
  await focusKey(page, 'Mic 1|name');
  const forth = [await focusNow(page)];
  for (let i = 0; i < 400; i++) {
    await page.keyboard.press('Tab');
    const f = await focusNow(page);
    if (!f.inApp) break;
    forth.push(f);
  }
  const keys = forth.map((f) => f.key);
  assert.ok(forth.length > 150, 'every strip has its controls in the walk: ' + forth.length);
  assert.equal(keys.at(-1), 'Master|lock', 'the last control of the last strip comes last');
  assert.ok(keys.includes('Channel 5|rm5') && keys.includes('Mic 1|sendk|0') && keys.includes('Mic 1|slot|0'), keys.join());
  assert.equal(new Set(keys).size, keys.length, 'each control once');
  for (const f of forth) {
    assert.ok(f.key && f.shown && f.inView, JSON.stringify(f));
    assert.deepEqual(f.scroll, [0, 0, 0, 0], f.key);
  }
  // Past the last strip the focus leaves the mixer; the closed panel takes none of it.
  const out = await focusNow(page);
  assert.equal(out.inApp, false);
  assert.deepEqual(out.scroll, [0, 0, 0, 0], 'tabbing past the last strip scrolls nothing');

  const back = [];
  for (let i = 0; i < forth.length; i++) {
    await page.keyboard.press('Shift+Tab');
    back.push(await focusNow(page));
  }
  assert.deepEqual(back.map((f) => f.key), keys.slice().reverse(), 'Shift+Tab walks the same controls back');
  assert.ok(back.every((f) => f.shown && f.scroll.every((x) => x === 0)));
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the focus comes back to the same control of the same strip after a rebuild from the phone, without scrolling', async () => {
  const page = await session(STATE, { clock: true });
  const controls = ['Mic 1|fader', 'Mic 1|mute', 'Mic 1|pan', 'Mic 1|panv', 'Mic 1|panm', 'Mic 1|input', 'Mic 1|lock',
    'Mic 1|slot|0', 'Mic 1|slot|1', 'Mic 1|send|0', 'Mic 1|sendk|0', 'Mic 1|send|1', 'Mic 1|name', 'Guest|input',
    'Channel 5|rm5', 'Master|fader'];
  let v = 10;
  for (const key of controls) {
    await focusKey(page, key);
    await markFocus(page);
    // A colour from the phone is drawn by a new mount (a fader is drawn in place).
    await line(page, { t: 'p', k: 'COL|Mic 2', v: '#a070' + v++ });
    await settle(page);
    const f = await focusNow(page);
    assert.ok(await replaced(page), key + ': the mixer was rebuilt');
    assert.equal(f.key, key);
    assert.ok(f.connected && f.shown, key);
    assert.deepEqual(f.scroll, [0, 0, 0, 0], key);
  }
  // A control the rebuild no longer draws leaves the focus where the page puts it, and nothing breaks.
  await focusKey(page, 'Channel 5|fader');
  await line(page, { t: 'p', k: 'ADD5', v: 0 });
  await settle(page);
  assert.equal((await focusNow(page)).inApp, false);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('Arrow Up held on a fader keeps sending through a rebuild from the phone, a resize and a new state', async () => {
  const page = await session({ 'FADER|Mic 1': -10 }, { clock: true });
  const faderSends = async () => (await sentLines(page)).filter((m) => m.k === 'FADER|Mic 1').map((m) => m.v);
  await focusKey(page, 'Mic 1|fader');
  const triggers = [
    ['a change of Mic 2 from the phone', () => line(page, { t: 'p', k: 'COL|Mic 2', v: '#a070e0' })],
    ['a smaller window', () => page.setViewportSize({ width: 1000, height: 700 })],
    ['a new state', () => line(page, { t: 'state', s: { st: { 'FADER|Mic 1': -30 }, byp: {} } })],
  ];
  // One press before and one after each rebuild; the new state brings its own level.
  const want = [-9.5, -9, -8.5, -8, -7.5, -29.5];
  for (const [what, trigger] of triggers) {
    await page.keyboard.press('ArrowUp');
    await markFocus(page);
    await trigger();
    await settle(page);
    assert.ok(await replaced(page), what + ': rebuilt');
    await page.keyboard.press('ArrowUp');
    const f = await focusNow(page);
    assert.equal(f.key, 'Mic 1|fader', what);
  }
  assert.deepEqual(await faderSends(page), want);
  assert.equal(await page.getAttribute('#app .c[data-cn="Mic 1"] .trk', 'aria-valuenow'), '-29.5');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a number typed while the mixer is rebuilt goes to the knob that replaced its own; a vanished strip takes none', async () => {
  const page = await session({ 'SET|sendDb': 1, 'SSL|Mic 1|0': 'Reverb', 'SEND|Mic 1|Reverb': -18 }, { clock: true });
  const cases = [
    ['Mic 1|pan', '35', { k: 'PAN|Mic 1', v: 35 }, '35', 'R35'],
    ['Mic 1|panv', '-20', { k: 'PAN|Mic 1', v: -20 }, '-20', 'L20'],
    ['Mic 1|sendk|0', '-7.5', { k: 'SEND|Mic 1|Reverb', v: -7.5 }, '-7', '−7.5 dB'],
  ];
  let v = -40;
  for (const [key, typed, msg, now, text] of cases) {
    await focusKey(page, key);
    await page.keyboard.press('Enter');
    assert.ok(await page.isVisible('#tlk-ask'), key + ': the number box is open');
    await line(page, { t: 'p', k: 'FADER|Mic 2', v: v++ });
    await settle(page);
    assert.ok(await page.isVisible('#tlk-ask'), key + ': the box stays open through the rebuild');
    await page.fill('#tlk-ask input', typed);
    const before = (await sentLines(page)).length;
    await page.keyboard.press('Enter');
    const sent = (await sentLines(page)).slice(before);
    assert.deepEqual(sent.filter((m) => m.k === msg.k).map((m) => m.v), [msg.v], key);
    const shown = await page.evaluate((k) => {
      const el = [...document.querySelectorAll('#app [data-fk]')].find((e) => e.getAttribute('data-fk') === k);
      const kn = el.classList.contains('panv') ? el.parentNode.querySelector('.pank') : el;
      return { now: kn.getAttribute('aria-valuenow'), text: kn.getAttribute('aria-valuetext'), focused: document.activeElement === kn,
        box: !!document.getElementById('tlk-ask'), pv: el.parentNode.querySelector('.panv')?.textContent };
    }, key);
    assert.deepEqual([shown.now, shown.text, shown.focused, shown.box], [now, text, true, false], key);
    if (key.startsWith('Mic 1|pan')) assert.equal(shown.pv, text, key + ': the value text follows');
  }
  // The strip goes away while the box is open: the box closes and nothing is sent.
  await focusKey(page, 'Mic 1|pan');
  await page.keyboard.press('Enter');
  await line(page, { t: 'p', k: 'HIDE', v: 'Mic 1' });
  await settle(page);
  await page.fill('#tlk-ask input', '50');
  const before = (await sentLines(page)).length;
  await page.keyboard.press('Enter');
  assert.deepEqual((await sentLines(page)).slice(before), []);
  assert.equal(await page.$('#tlk-ask'), null);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the closed panel is out of the tab order and the accessibility tree; closed by its button it gives the focus back', async () => {
  const page = await session({}, { clock: true });
  const panel = () => page.evaluate(() => {
    const ov = document.querySelector('#app .ov');
    return { open: ov.classList.contains('open'), vis: getComputedStyle(ov).visibility };
  });
  assert.deepEqual(await panel(), { open: false, vis: 'hidden' });
  await focusKey(page, 'Mic 1|slot|0');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.matches('#app .ov .cl'));
  assert.deepEqual(await panel(), { open: true, vis: 'visible' });
  await page.keyboard.press('Enter');
  // Hidden once its slide-out (a CSS transition, not a page timer) has run.
  await page.waitForFunction(() => getComputedStyle(document.querySelector('#app .ov')).visibility === 'hidden');
  assert.deepEqual(await panel(), { open: false, vis: 'hidden' });
  assert.equal((await focusNow(page)).key, 'Mic 1|slot|0', 'back on the slot that opened it');
  // A resize rebuilds at once even under an open editor: the new mixer's panel is closed, and
  // the focus is on the slot again.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.matches('#app .ov .cl'));
  await page.setViewportSize({ width: 1100, height: 760 });
  await settle(page);
  assert.deepEqual(await panel(), { open: false, vis: 'hidden' });
  const f = await focusNow(page);
  assert.deepEqual([f.key, f.connected, f.shown], ['Mic 1|slot|0', true, true]);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

// The accessibility tree under #app: each node with its role, name, properties, whether its
// element is shown (and outside the closed panel), and the value text that element gives. (This
// Chromium's tree reports an ARIA slider's value text as empty, so it is read from the element.)
async function mixerTree(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.getDocument', { depth: 0 });
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const app = await cdp.send('Runtime.evaluate', { expression: 'document.getElementById("app")' });
  const { node } = await cdp.send('DOM.describeNode', { objectId: app.result.objectId });
  const root = nodes.find((n) => n.backendDOMNodeId === node.backendNodeId);
  const out = [];
  const walk = (n) => {
    if (!n) return;
    if (!n.ignored) out.push(n);
    (n.childIds || []).forEach((c) => walk(byId.get(c)));
  };
  walk(root);
  const shown = [];
  for (const n of out) {
    if (!n.backendDOMNodeId) { shown.push(null); continue; }
    const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: n.backendDOMNodeId });
    const { result } = await cdp.send('Runtime.callFunctionOn', {
      objectId: object.objectId, returnByValue: true,
      // A selector's options live in its closed list: they belong to the selector, shown or not.
      functionDeclaration: 'function () { const el = this.nodeType === 1 ? this : this.parentElement;' +
        ' if (el && el.closest("select")) return ["option", null];' +
        ' return [!!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility === "visible" && !el.closest(".ov:not(.open)"),' +
        ' el && el.getAttribute("aria-valuetext")]; }',
    });
    shown.push(result.value);
  }
  await cdp.detach();
  return out.map((n, i) => ({
    role: n.role?.value, name: n.name?.value || '', value: n.value?.value,
    props: Object.fromEntries((n.properties || []).map((p) => [p.name, p.value?.value])),
    shown: shown[i] ? shown[i][0] : null, valuetext: (n.properties || []).find((p) => p.name === 'valuetext')?.value?.value ||
      (shown[i] ? shown[i][1] : null),
  }));
}

const CONTROL_ROLES = new Set(['button', 'slider', 'switch', 'combobox', 'checkbox', 'menuitem', 'textbox', 'spinbutton', 'radio', 'tab', 'link']);

test('the mixer\'s accessibility tree: every control has a role, a name and its value text, and nothing hidden is exposed', async () => {
  const page = await session(STATE);
  const tree = await mixerTree(page);
  const controls = tree.filter((n) => n.shown !== 'option' && (CONTROL_ROLES.has(n.role) || n.props.focusable));
  assert.ok(controls.length > 150, String(controls.length));
  for (const c of controls) {
    assert.ok(CONTROL_ROLES.has(c.role), 'a focusable node with a control role: ' + JSON.stringify(c));
    assert.ok(c.name.trim(), 'named: ' + JSON.stringify(c));
    if (c.role === 'slider') assert.ok(c.valuetext && String(c.valuetext).trim(), 'value text: ' + c.name);
    if (c.role === 'combobox') assert.ok(String(c.value || '').trim(), 'shows its choice: ' + c.name);
    if (c.role === 'switch') assert.ok(c.props.checked !== undefined, 'on or off: ' + c.name);
  }
  // A selector's closed list (its popup node) is part of the selector.
  const hidden = tree.filter((n) => n.shown === false && n.role !== 'MenuListPopup');
  assert.deepEqual(hidden.map((n) => [n.role, n.name]), [], 'nothing out of sight is in the tree');
  const names = controls.map((c) => c.name);
  for (const gone of ['Close editor', 'Active', 'Empty this slot']) assert.ok(!names.includes(gone), gone);
  const sample = Object.fromEntries(controls.filter((c) => ['Fader Mic 1', 'Pan Guest', 'Mute Mic 1', 'Level send Reverb Mic 1']
    .includes(c.name)).map((c) => [c.name, [c.role, c.role === 'slider' ? c.valuetext : c.props.pressed]]));
  assert.deepEqual(sample, {
    'Fader Mic 1': ['slider', '-4.0 dB'], 'Pan Guest': ['slider', 'L100 · R100, width 100'],
    'Mute Mic 1': ['button', 'false'], 'Level send Reverb Mic 1': ['slider', '−18 dB'],
  });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a user\'s strip name with Indonesian words stays as typed in every label, tooltip, list and announcement in English', async () => {
  const NAME = 'Vokal dari panggung', AUXNAME = 'Gema mati';
  const page = await session({ 'NAME|Mic 1': NAME, 'NAME|Reverb': AUXNAME, 'SET|sendDb': 1, 'SSL|Mic 1|0': 'Reverb',
    'SEND|Mic 1|Reverb': -18 });
  // Every text and attribute of the mixer that carries a part of either name carries all of it.
  const carried = () => page.evaluate(([a, b]) => {
    const bad = [], seen = [];
    const check = (t, where) => {
      for (const [whole, part] of [[a, 'panggung'], [b, 'Gema']]) {
        if (!t.includes(part)) continue;
        seen.push(where);
        if (!t.includes(whole)) bad.push(where + ': ' + t);
      }
    };
    document.querySelectorAll('#app *, .pk, .pk *').forEach((el) => {
      for (const at of ['aria-label', 'title', 'aria-valuetext']) if (el.hasAttribute(at)) check(el.getAttribute(at), at);
      for (const t of el.childNodes) if (t.nodeType === 3) check(t.data, 'text');
    });
    return { bad, seen: seen.length };
  }, [NAME, AUXNAME]);
  const r = await carried();
  assert.deepEqual(r.bad, []);
  assert.ok(r.seen > 15, String(r.seen));

  const labels = await page.evaluate(() => {
    const q = (s) => document.querySelector('#app .c[data-cn="Mic 1"] ' + s);
    return [q('.trk').getAttribute('aria-label'), q('.mb').getAttribute('aria-label'), q('.mb').title,
      q('.pank').getAttribute('aria-label'), q('.panv').getAttribute('aria-label'), q('.panm').getAttribute('aria-label'),
      q('.isel').getAttribute('aria-label'), q('.flk').title, q('.sd').getAttribute('aria-label'),
      q('.sk').getAttribute('aria-label'), q('.ib').getAttribute('aria-label')];
  });
  assert.deepEqual(labels, ['Fader Vokal dari panggung', 'Mute Vokal dari panggung',
    'Mute Vokal dari panggung (same as the mute button on the browser screen)', 'Pan Vokal dari panggung',
    'Pan Vokal dari panggung: type a number', 'Pan Vokal dari panggung: Mono pan: tap to switch to Stereo pan',
    'Input Vokal dari panggung', 'Lock fader and pan Vokal dari panggung',
    'Vokal dari panggung send 1: Gema mati. Choose the send target', 'Level send Gema mati Vokal dari panggung',
    'Channel Strip Vokal dari panggung']);

  // What the screen reader hears after each action on Mic 1.
  // The live region is emptied first and filled 30 ms after the action: read it once filled.
  const quiet = () => page.evaluate(() => { document.getElementById('amsay').textContent = ''; });
  const heard = async () => {
    await page.waitForFunction(() => document.getElementById('amsay').textContent !== '');
    return page.textContent('#amsay');
  };
  const acts = [
    ['Mic 1|mute', 'Enter', 'Mute Vokal dari panggung on'],
    ['Mic 1|pan', 'ArrowRight', 'Pan Vokal dari panggung R1'],
    ['Mic 1|panm', 'Enter', 'Pan Vokal dari panggung: Stereo pan'],
    ['Mic 1|pan', 'Alt+ArrowDown', 'Pan Vokal dari panggung L98 R100 width 99'],
    ['Mic 1|sendk|0', 'ArrowUp', 'Send Gema mati Vokal dari panggung −17.5 dB'],
    ['Mic 1|lock', 'Enter', 'Fader and pan locked: Vokal dari panggung'],
    ['Mic 1|input', 'ArrowDown', 'Input Vokal dari panggung In 2'],
  ];
  for (const [key, press, want] of acts) {
    await focusKey(page, key);
    await quiet();
    await page.keyboard.press(press);
    assert.equal(await heard(), want, key + ' ' + press);
  }
  // The lists a strip's slot and send open, and what choosing in them says.
  await focusKey(page, 'Mic 1|send|1');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('.pk .pkt'), 'Send 2 · Vokal dari panggung');
  assert.ok((await page.$$eval('.pk .pki', (rows) => rows.map((x) => x.textContent))).every((t) => !t.includes('Gema')),
    'the aux in use is not offered again');
  await page.keyboard.press('Escape');
  await focusKey(page, 'Mic 1|slot|1');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('.pk .pkt'), 'Choose a plug-in for Vokal dari panggung · slot');
  await page.fill('.pk .pks', 'Hum');
  await quiet();
  await page.keyboard.press('Enter');
  assert.equal(await heard(), 'Vokal dari panggung slot 2: Hum Remover added, on');
  assert.deepEqual((await carried()).bad, [], 'after the rebuild too');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('at 720 x 480 the status bar keeps its longest status on one line, cut with an ellipsis, whole in its tooltip', async () => {
  const page = await session({}, { viewport: { width: 720, height: 480 }, clock: true });
  await page.clock.runFor(5100);
  const bar = await page.evaluate(() => {
    const ost = document.getElementById('ost'), b = document.querySelector('.bar').getBoundingClientRect();
    const r = ost.getBoundingClientRect(), lh = parseFloat(getComputedStyle(ost).lineHeight);
    return { text: ost.textContent, tip: ost.title, h: r.height, lh, top: r.top - b.top, bottom: b.bottom - r.bottom,
      cut: ost.scrollWidth > ost.clientWidth, ellipsis: getComputedStyle(ost).textOverflow, barH: b.height };
  });
  assert.equal(bar.text, 'Dock not available: update Tolva Mobile to 1.0.0 on the phone');
  assert.equal(bar.tip, bar.text);
  assert.ok(bar.h <= bar.lh + 0.5, 'one line: ' + JSON.stringify(bar));
  assert.ok(bar.top >= 0 && bar.bottom >= 0, 'inside the bar: ' + JSON.stringify(bar));
  assert.equal(bar.ellipsis, 'ellipsis');
  assert.equal(bar.barH, 38, 'the bar keeps its height');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'status-bar-720x480.png') });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('at 720 x 480 a crowded connect screen starts below the language switch and scrolls to its last button', async () => {
  const phones = Array.from({ length: 8 }, (_, i) => ({ ip: '127.0.0.' + (i + 2), name: 'Stage phone ' + (i + 1), port: 47830, ver: '1.0.7', uid: 'u' + i }));
  const page = await openPage(browser, {
    query: '?lang=en', viewport: { width: 720, height: 480 },
    natives: { rmPhones: '() => ' + JSON.stringify(phones), rmInfo: () => ({ lang: 'en' }) },
  });
  await page.waitForSelector('#dl .dev:nth-child(8)');
  await page.click('.man summary');
  await page.evaluate(() => {
    const fst = document.getElementById('fst');
    fst.className = 'cst err';
    fst.textContent = 'HP tidak membuktikan bahwa ia HP yang dipasangkan. Ketik kode yang tampil di HP untuk memasangkan lagi.';
  });
  await pause(50);
  const look = () => page.evaluate(() => {
    const cx = document.getElementById('cx'), lng = document.querySelector('.lng').getBoundingClientRect();
    const rect = (s) => document.querySelector(s).getBoundingClientRect();
    const sub = rect('#find .sub'), box = rect('#find'), nx = rect('#nx');
    const overlap = !(sub.right <= lng.left || sub.left >= lng.right || sub.bottom <= lng.top || sub.top >= lng.bottom);
    return { boxTop: box.top, lngBottom: lng.bottom, overlap, scrolls: cx.scrollHeight > cx.clientHeight,
      nxBottom: nx.bottom, h: innerHeight, scrollTop: cx.scrollTop };
  });
  const top = await look();
  assert.ok(top.boxTop >= top.lngBottom, 'the box starts below the switch: ' + JSON.stringify(top));
  assert.equal(top.overlap, false);
  assert.ok(top.scrolls, 'taller than the window, so it scrolls');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'connect-crowded-720x480.png') });
  // The keyboard reaches the last button, and the screen scrolls to it.
  await page.focus('#nx');
  const end = await look();
  assert.ok(end.scrollTop > 0 && end.nxBottom <= end.h, JSON.stringify(end));
  // In a larger window it fits whole, and its top stays where it is whatever the list holds.
  await page.evaluate(() => { document.querySelector('.man').open = false; document.getElementById('fst').textContent = ''; });
  await page.setViewportSize({ width: 1280, height: 820 });
  const measure = () => page.evaluate(() => {
    const b = document.getElementById('find').getBoundingClientRect(), cx = document.getElementById('cx');
    return { above: b.top, below: innerHeight - b.bottom, scrolls: cx.scrollHeight > cx.clientHeight };
  });
  const big = await measure();
  assert.equal(big.scrolls, false);
  assert.ok(big.above >= 40 && big.below >= 0, JSON.stringify(big));
  await page.evaluate(() => { document.getElementById('dl').style.display = 'none'; });
  assert.equal((await measure()).above, big.above);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('Channel 5\'s header reads whole beside its mute and remove buttons at the default size and the narrowest strip', async () => {
  for (const viewport of [{ width: 1280, height: 820 }, { width: 720, height: 480 }]) {
    const page = await session({ ADD5: 1 }, { viewport });
    const r = await page.evaluate(() => {
      const c = document.querySelector('#app .c[data-cn="Channel 5"]'), b = c.querySelector('.nm > b');
      const br = b.getBoundingClientRect();
      const hit = [...c.querySelectorAll('.mb, .rm5')].some((x) => {
        const o = x.getBoundingClientRect();
        return !(br.right <= o.left || br.left >= o.right || br.bottom <= o.top || br.top >= o.bottom);
      });
      return { text: b.textContent, cut: b.scrollWidth > b.clientWidth, hit, width: c.style.width };
    });
    assert.deepEqual([r.text, r.cut, r.hit], ['Channel 5', false, false], JSON.stringify([viewport, r]));
    await page.context().close();
  }
});
