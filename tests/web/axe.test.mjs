// Every screen of the page checked by axe-core in Chromium: the connect screen, the mixer with
// inserts and sends, an insert editor, the pick list, the knob menu, the strip menu, the name,
// copy and paste dialogs, the dock on both of its pages, the manual in both languages and the
// reconnect line. None may have a critical or serious violation; the moderate and minor ones
// that stand are listed in MODERATE_KEPT with their reason, and any other fails.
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

async function page(lang) {
  const p = await openPage(browser, { query: '?lang=' + lang,
    natives: { rmPhones: '() => [' + JSON.stringify(PHONE) + ']', rmInfo: '() => ({ lang: "' + lang + '" })', rmSend: () => true,
      rmConnect: () => true, rmDisconnect: () => true, rmSetLang: () => true } });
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
  ['the manual', async (p) => { await p.click('#mno'); await pause(100); }],
  ['the reconnect line', async (p) => { await p.click('#mnx'); await emitHost(p, 'rmclosed', 'sambungan ke HP terputus'); await pause(50); }],
];

for (const lang of ['en', 'id']) {
  test(`axe finds no critical or serious violation on any screen (${lang === 'en' ? 'English' : 'Indonesian'})`, async () => {
    const p = await page(lang);
    const found = {};
    for (const [what, go] of SCREENS) {
      await go(p);
      const vs = await scan(p);
      found[what] = { serious: serious(vs), unlisted: unlisted(vs) };
      if (process.env.TOLVA_AXE_LOG) appendFileSync(process.env.TOLVA_AXE_LOG, '\n' + JSON.stringify([what, await p.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations.map((v) => [v.id, v.impact, v.nodes.map((n) => [n.target.join(' '), n.html.slice(0, 120), n.failureSummary.slice(0, 300)])]))]) + '\n');
    }
    const bad = Object.entries(found).filter(([, f]) => f.serious.length || f.unlisted.length);
    assert.deepEqual(bad, []);
    assert.deepEqual(p.errors.map(String), []);
    await p.context().close();
  });
}
