// Every screen of the page checked by axe-core in Chromium: the connect screen, the mixer with
// inserts and sends, an insert editor, the pick list, the knob menu, the strip menu, the name,
// copy and paste dialogs, the dock on both of its pages, the MIDI and OSC dialogs, the manual in
// both languages and the reconnect line. None may have a critical or serious violation; the
// moderate and minor ones that stand are listed in MODERATE_KEPT with their reason, and any other
// fails. On each screen every control's outline also stands at 3:1 against the ground under it
// (WCAG 1.4.11, which axe does not check).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, appendFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launch, openPage, emitHost } from './harness.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// rule id -> why it stands (moderate or minor only).
const MODERATE_KEPT = {};

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const PHONE = { ip: '127.0.0.2', name: 'Studio A', port: 47830, ver: '1.0.7', uid: 'a1' };
const STATE = { 'SET|sendDb': 1, 'SSL|Guest|0': 'Reverb', 'SSL|Guest|1': 'Harm', 'SEND|Guest|Reverb': -12, 'SEND|Guest|Harm': -20,
  'SSL|Mic 1|0': 'Echo', 'SEND|Mic 1|Echo': -8, 'SLOT|Guest|0': 'Comp', 'SLOT|Guest|1': 'EQ', 'NAME|Guest': 'Vokal tamu' };
const CTL = { t: 'ctl', b: [{ n: 'Mute\nMic 1', on: true, k: 0 }, { n: 'Reverb', on: 1, k: 1 }, { n: 'Key\nC', on: false, k: 2 }],
  p: [{ n: 'Tepuk tangan', h: true, c: '#c05050' }, { n: '', h: true, c: '' }, { n: 'Bel', h: true, c: 'rgb(96, 176, 96)' }], pl: 5 };
// The MIDI dialog with ports and a stored mapping (its table row has a mode choice and buttons);
// the OSC dialog of a running server open to the network (its list of senders shows).
const MIDI = { ready: true, api: 'alsa', systems: [{ api: 'alsa', ok: true, why: '' }], ins: ['nano:out'], outs: ['nano:in'],
  in: { name: 'nano:out', open: true }, out: { name: 'nano:in', open: true } };
const MIDI_MAPS = { v: 1, preset: 'none', maps: [{ t: 'FADER|Mic 1', m: { k: 'cc', ch: 0, n: 7 }, mode: 'pickup' }], in: 'nano:out', out: 'nano:in' };
const OSC = { on: true, port: 9000, lan: true, allow: ['192.168.1.20'], subscribers: 1, dropped: 0, flooded: 0, strangers: 0 };

async function page(lang) {
  const p = await openPage(browser, { query: '?lang=' + lang, storage: { tolva_midi: JSON.stringify(MIDI_MAPS) },
    natives: { rmPhones: '() => [' + JSON.stringify(PHONE) + ']', rmInfo: '() => ({ lang: "' + lang + '" })', rmSend: () => true,
      rmConnect: () => true, rmDisconnect: () => true, rmSetLang: () => true,
      midiState: '() => (' + JSON.stringify(MIDI) + ')', midiOpen: () => true, midiSend: () => true,
      oscStatus: '() => (' + JSON.stringify(OSC) + ')' } });
  await p.waitForLoadState('load');
  await p.addScriptTag({ content: AXE });
  await p.waitForSelector('#dl .dev');   // the first list poll
  return p;
}
async function connect(p) {
  await line(p, { t: 'welcome', tag: 'x', name: 'Studio A', ver: '1.0.7' });
  await line(p, { t: 'state', s: { st: STATE, byp: {} } });
  // The first "ctl" asks for one rebuild of the mixer: the scan waits for it, so no rebuild runs
  // under the scan however slow the machine.
  await p.evaluate(() => { window.__row = document.querySelector('#app .gr'); });
  await line(p, CTL);
  await p.waitForFunction(() => !window.__row.isConnected);
}

// Violations of the whole page as {id: [impact, count, first target]}.
async function scan(p) {
  const r = await p.evaluate(async () => {
    const res = await window.axe.run(document, { resultTypes: ['violations'] });
    return res.violations.map((v) => [v.id, v.impact, v.nodes.length, v.nodes[0].target.join(' '), v.nodes[0].failureSummary]);
  });
  return r;
}
// Controls whose outline falls below 3:1 against the ground under them, as 'selector ratio'. The
// outline is the border (the fader track's is drawn by ::before, a knob's is its ring); a control
// whose own fill stands at 3:1 has its boundary in that fill. Controls shown as not in effect
// (disabled, or greyed with .dim, or in a switched-off editor) are exempt, as WCAG has them.
function faintOutlines(p) {
  return p.evaluate(() => {
    const rgb = (s) => (String(s).match(/[\d.]+/g) || []).map(Number);
    const seen = (c) => c.length === 3 || c[3] > 0;
    const lum = (c) => c.slice(0, 3).map((x) => { x /= 255; return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; })
      .reduce((a, x, i) => a + x * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((m, n) => n - m); return (x + 0.05) / (y + 0.05); };
    // The nearest ancestor's paint: each stop of a gradient, else its colour.
    function ground(el) {
      for (let e = el.parentElement; e; e = e.parentElement) {
        const cs = getComputedStyle(e), stops = cs.backgroundImage.match(/rgba?\([^)]*\)/g);
        if (stops) return stops.map(rgb);
        if (seen(rgb(cs.backgroundColor))) return [rgb(cs.backgroundColor)];
      }
      return [rgb(getComputedStyle(document.documentElement).backgroundColor)];
    }
    function outline(el) {
      for (const cs of [getComputedStyle(el), getComputedStyle(el, '::before')]) {
        const c = rgb(cs.borderTopColor);
        if (parseFloat(cs.borderTopWidth) > 0 && cs.borderTopStyle !== 'none' && seen(c)) return c;
      }
      const ring = el.querySelector('svg circle[stroke]');
      return ring ? rgb(getComputedStyle(ring).stroke) : null;
    }
    const out = [];
    for (const el of document.querySelectorAll('button,select,input:not([type=checkbox]),[role=slider],.cap')) {
      if (!el.checkVisibility({ visibilityProperty: true }) || el.disabled || el.closest('.dim,.body.off')) continue;
      const line = outline(el), under = ground(el), fill = rgb(getComputedStyle(el).backgroundColor);
      if (!line || (seen(fill) && under.every((g) => ratio(fill, g) >= 3))) continue;
      const r = Math.min(...under.map((g) => ratio(line, g)));
      if (r < 3) out.push(el.tagName.toLowerCase() + '.' + [...el.classList].join('.') + ' ' + r.toFixed(2));
    }
    return [...new Set(out)];
  });
}
const serious = (vs) => vs.filter((v) => v[1] === 'critical' || v[1] === 'serious');
const unlisted = (vs) => vs.filter((v) => v[1] !== 'critical' && v[1] !== 'serious' && !Object.hasOwn(MODERATE_KEPT, v[0]));
const focusOn = (p, sel) => p.evaluate((s) => document.querySelector(s).focus(), sel);
const stripMenu = async (p, n) => { await focusOn(p, `#app .c[data-cn="${n}"] .nm > b`); await p.keyboard.press('Enter'); };
const menuButton = (p, re) => p.evaluate((s) => [...document.querySelectorAll('.smx .smb')].find((b) => new RegExp(s).test(b.textContent)).click(), re);
const closeAll = (p) => p.evaluate(() => { for (const l of document.querySelectorAll('.pkb,.sml,.ndl,.ckl,#tlk-ask')) l.remove(); });

const SCREENS = [
  ['the connect screen', async () => {}],
  ['the mixer with inserts and sends', connect],
  ['an insert editor', async (p) => { await focusOn(p, '#app .c[data-cn="Guest"] .ib[data-slot="0"]'); await p.keyboard.press('Enter');
    await p.waitForFunction(() => document.activeElement.matches('#app .ov .cl')); }],
  ['the pick list', async (p) => { await p.click('#app .ov.open .cl'); await focusOn(p, '#app .c[data-cn="Guest"] .ib.emp'); await p.keyboard.press('Enter'); }],
  ['the knob menu', async (p) => { await closeAll(p); await focusOn(p, '#app .c[data-cn="Guest"] .sk'); await p.keyboard.press('Shift+F10'); }],
  ['the strip menu', async (p) => { await closeAll(p); await stripMenu(p, 'Guest'); }],
  ['the name dialog', async (p) => { await menuButton(p, '^(Rename|Ganti nama)$'); }],
  ['the copy dialog', async (p) => { await closeAll(p); await stripMenu(p, 'Guest'); await menuButton(p, '^Copy channel$'); }],
  ['the paste dialog', async (p) => {
    await p.click('.ckf .pri'); await stripMenu(p, 'Guest 2'); await menuButton(p, '^Paste'); }],
  ['the dock on its control page', async (p) => { await closeAll(p); await p.click('#dk0'); }],
  ['the dock on its pads page', async (p) => { await p.click('#dk1'); }],
  ['the MIDI dialog', async (p) => { await p.click('#mdi'); await p.waitForSelector('#mdtab .mdtr select'); }],
  // The dialog is drawn from the server's state: opened once the bar shows it, its list of senders shows.
  ['the OSC dialog', async (p) => { await p.keyboard.press('Escape'); await p.waitForSelector('#osb.on');
    await p.click('#osb'); await p.waitForSelector('.oscx .osca'); }],
  ['the manual', async (p) => { await p.keyboard.press('Escape'); await p.click('#mno'); await pause(100); }],
  ['the reconnect line', async (p) => { await p.click('#mnx'); await emitHost(p, 'rmclosed', 'sambungan ke HP terputus'); await pause(50); }],
];

for (const lang of ['en', 'id']) {
  test(`axe finds no critical or serious violation and every control outline reads at 3:1 on any screen (${lang === 'en' ? 'English' : 'Indonesian'})`, async () => {
    const p = await page(lang);
    const found = {};
    for (const [what, go] of SCREENS) {
      await go(p);
      const vs = await scan(p);
      found[what] = { serious: serious(vs), unlisted: unlisted(vs), faint: await faintOutlines(p) };
      if (process.env.TOLVA_AXE_LOG) appendFileSync(process.env.TOLVA_AXE_LOG, '\n' + JSON.stringify([what, await p.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations.map((v) => [v.id, v.impact, v.nodes.map((n) => [n.target.join(' '), n.html.slice(0, 120), n.failureSummary.slice(0, 300)])]))]) + '\n');
    }
    const bad = Object.entries(found).filter(([, f]) => f.serious.length || f.unlisted.length || f.faint.length);
    assert.deepEqual(bad, []);
    assert.deepEqual(p.errors.map(String), []);
    await p.context().close();
  });
}
