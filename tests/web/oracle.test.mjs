// After any change, the mixer on screen is exactly what a complete new mount of the same mirror
// gives: the same elements, attributes, texts and scroll offsets, the same pixels, and the focus
// still on the control it was on. Each case changes a connected page (a line from the phone, a
// resize, a paste made on the page), then a second page is connected with the first page's mirror
// and stored layout, and the two are compared. The real page in Chromium, with a fake host bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, connectedPage, emitHost } from './harness.mjs';
import { fullInserts, fullSends } from '../../bench/states.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const BASE = { ...fullInserts(), ...fullSends(), 'FADER|Mic 1': -6, 'COL|Guest': '#50c070' };

const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const phone = (k, v) => (page) => line(page, { t: 'p', k, v });

// What settles after a change: the phone's burst rule waits 200 ms of quiet before it draws. The
// pages run on a paused clock, so both pages of a case have seen the same timers whatever the
// machine's load (no status turns over between the change and its picture).
const settled = (page) => page.clock.runFor(450);

// The mixer's tree as data: tags, every attribute, texts, and the offsets of whatever scrolls.
function snapshot() {
  const app = document.getElementById('app');
  const walk = (n) => {
    if (n.nodeType === 3) return n.data;
    if (n.nodeType !== 1) return null;
    // An empty style attribute (left where a style was set and cleared) draws and reads as none.
    const attrs = [...n.attributes].filter((a) => !(a.name === 'style' && a.value === ''))
      .map((a) => a.name + '=' + a.value).sort();
    const out = { t: n.tagName, a: attrs, c: [...n.childNodes].map(walk).filter((x) => x !== null) };
    if (n.scrollLeft || n.scrollTop) out.s = [n.scrollLeft, n.scrollTop];
    return out;
  };
  const path = (el) => {
    const p = [];
    for (; el && el !== app && el.parentElement; el = el.parentElement) p.unshift([...el.parentElement.children].indexOf(el));
    return el === app ? p.join('/') : null;
  };
  return { tree: walk(app), style: app.getAttribute('style'), focus: path(document.activeElement) };
}

// A picture of the mixer, after its transitions.
function picture(page) {
  return page.locator('#app').screenshot({ animations: 'disabled' });
}

// Pixels that differ between two pictures by more than rounding (ImageMagick's compare, 2 % of
// the range: a few levels). A page drawn in steps blends the edges of its rounded corners a level
// apart from one drawn at once (measured: 2 to 47 pixels, each one level off, only at corners);
// any changed text, colour or place differs by far more.
function differingPixels(a, b) {
  const dir = mkdtempSync(path.join(tmpdir(), 'oracle-'));
  try {
    writeFileSync(path.join(dir, 'a.png'), a);
    writeFileSync(path.join(dir, 'b.png'), b);
    const r = spawnSync('compare', ['-metric', 'AE', '-fuzz', '2%', 'a.png', 'b.png', 'null:'], { cwd: dir, encoding: 'utf8' });
    if (r.status === 2 || r.error) throw new Error('compare failed: ' + (r.stderr || r.error));
    return Number(r.stderr.trim());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function connected(viewport, st, storage) {
  const page = await connectedPage(browser, { clock: true });
  await page.setViewportSize(viewport);
  if (storage) await page.evaluate((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, storage);
  await line(page, { t: 'state', s: { st, byp: {} } });
  await settled(page);
  return page;
}

// [what, change, window, the control focused before the change]
const ALL = [
  ['a fader from the phone', phone('FADER|Mic 1', -20)],
  ['a mute from the phone', phone('MUTE|Guest', 1)],
  ['a pan from the phone', phone('PAN|Player', -40)],
  ['a stereo width from the phone', async (page) => {
    await line(page, { t: 'p', k: 'SPM|Browser', v: 1 });
    await settled(page);
    await line(page, { t: 'p', k: 'SPW|Browser', v: 40 });
  }],
  ['a fader from the phone under a held pointer, drawn after the release', async (page) => {
    await page.mouse.move(640, 814);   // the window background below the sheet
    await page.mouse.down();
    await line(page, { t: 'p', k: 'FADER|Guest', v: -9 });
    await page.clock.runFor(400);   // the page's clock: the rebuild comes due and is held
    await page.mouse.up();
  }],
  ['a name from the phone', phone('NAME|Guest', 'Tamu dari jauh')],
  ['a slot added', phone('SLOT|Browser|5', 'Echo')],
  ['a slot removed', phone('SLOT|Mic 2|3', '-')],
  ['a slot moved', async (page) => {
    await line(page, { t: 'p', k: 'SLOT|Guest|0', v: 'Comp' });
    await line(page, { t: 'p', k: 'SLOT|Guest|1', v: 'EQ' });
  }],
  ['a send slot', phone('SSL|Player|2', '-')],
  ['a lock', phone('LOCK|Mic 2', 1)],
  ['a colour', phone('COL|Player', '#a070e0')],
  ['a channel removed', phone('DELCH', 'Guest 2')],
  ['a new "state"', (page) => line(page, { t: 'state', s: { st: { ...BASE, 'FADER|Master': -3, 'SLOT|Pad|0': '-' }, byp: {} } })],
  ['a send level from the phone', phone('SEND|Mic 1|Echo', -12)],
  ['a send muted and made pre fader from the phone', async (page) => {
    await line(page, { t: 'p', k: 'SMUTE|Guest|Reverb', v: 1 });
    await line(page, { t: 'p', k: 'SPRE|Guest|Chorus', v: 1 });
  }],
  ['a resize across a zoom step', (page) => page.setViewportSize({ width: 1600, height: 1000 })],
  ['a resize to a window narrower than the row', (page) => page.setViewportSize({ width: 760, height: 600 })],
  ['a resize from a narrow window to a wide one', (page) => page.setViewportSize({ width: 1280, height: 820 }),
    { width: 760, height: 600 }],
  ['a paste', async (page) => {
    await page.evaluate(() => AM.copyChannel('Mic 1'));
    await page.evaluate(() => [...document.querySelectorAll('.ckl .ckf button')].pop().click());
    await page.evaluate(() => AM.pasteChannel('Guest'));
    await page.evaluate(() => [...document.querySelectorAll('.ckl .ckf button')].pop().click());
  }],
  ['a fader with the row scrolled and a control focused', phone('FADER|Player', -12), { width: 900, height: 700 },
    () => {
      document.querySelector('#app .gr').scrollLeft = 240;
      document.querySelector('#app .c[data-cn="Player"] .trk').focus();
    }],
];

const CASES = process.env.ORACLE_ONLY ? ALL.filter((c) => c[0].includes(process.env.ORACLE_ONLY)) : ALL;

test('after each change the mixer equals a fresh mount of the same mirror, in its tree, its pixels and its focus', async () => {
  for (const [what, change, viewport = { width: 1280, height: 820 }, prepare] of CASES) {
    const page = await connected(viewport, BASE);
    if (prepare) await page.evaluate(prepare);
    const before = await page.evaluate(snapshot);
    await change(page);
    await settled(page);
    const changed = await page.evaluate(snapshot);
    if (prepare) assert.equal(changed.focus, before.focus, what + ': the focus stays on its control');
    const mirror = await page.evaluate(() => ({
      st: AM.ST, byp: AM.BYP, storage: Object.fromEntries(Object.entries(localStorage)),
      scroll: [document.querySelector('#app .gr').scrollLeft, document.querySelector('#app .gr').scrollTop],
      viewport: { width: innerWidth, height: innerHeight },
    }));
    assert.deepEqual(page.errors.map(String), [], what);

    const fresh = await connected(mirror.viewport, mirror.st, mirror.storage);
    await fresh.evaluate(({ byp, scroll }) => {
      AM.BYP = byp;
      const row = document.querySelector('#app .gr');
      [row.scrollLeft, row.scrollTop] = scroll;
    }, mirror);
    await fresh.evaluate(() => AM.build());
    await fresh.evaluate(([l, t]) => {
      const row = document.querySelector('#app .gr');
      row.scrollLeft = l; row.scrollTop = t;
    }, mirror.scroll);
    // The focus a change left is put on the same control of the new mount, as a mount keeps it.
    if (changed.focus) await fresh.evaluate((p) => {
      const app = document.getElementById('app');
      let el = app;
      for (const i of p.split('/')) el = el.children[Number(i)];
      el.focus();
    }, changed.focus);
    await settled(fresh);
    const mounted = await fresh.evaluate(snapshot);
    assert.deepEqual(changed, mounted, what + ': the same tree as a new mount');
    const [a, b] = [await picture(page), await picture(fresh)];
    assert.equal(differingPixels(a, b), 0, what + ': the same pixels as a new mount');
    await page.context().close();
    await fresh.context().close();
  }
});
