// The built-in manual: its chapters in both languages, the viewer (built once, the chapter picker,
// Escape and the close button, the focus given back), its look, and that the manual's own words
// never pass through the phrase translation. Also that the troubleshooting chapter names every
// message the program can show when a connection fails or ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, openPage, emitHost, WEB } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const CHAPTERS = {
  en: ['0. About this manual', '1. Introduction and installation', '2. Connecting to a phone',
    '3. The mixer window', '4. Mouse, trackpad, touch and keyboard',
    '5. The dock: control buttons and sample pads', '6. Disconnecting and pairing again',
    '7. Troubleshooting', '8. Control surfaces (MIDI)', 'Appendix A - Network, security and files', 'Appendix B - Not yet verified',
    'Appendix C - Legal notices'],
  id: ['0. Tentang manual ini', '1. Pendahuluan dan pemasangan', '2. Menyambung ke HP', '3. Jendela mixer',
    '4. Mouse, trackpad, sentuhan dan keyboard', '5. Dock: tombol kontrol dan sample pad',
    '6. Memutus dan pairing ulang', '7. Mengatasi masalah', '8. Permukaan kontrol (MIDI)', 'Lampiran A - Jaringan, keamanan dan file',
    'Lampiran B - Belum diverifikasi', 'Lampiran C - Pemberitahuan hukum'],
};

// The page in one language, as the host would start it (no reload for the language).
async function manualPage(lang, opts = {}) {
  const page = await openPage(browser, {
    query: '?lang=' + lang,
    viewport: opts.viewport,
    natives: { rmPhones: () => [], rmInfo: '() => (' + JSON.stringify({ computer: 'pc', last: '', ver: '1.0.7', lang }) + ')', rmSend: () => true, rmDisconnect: () => true },
  });
  await page.waitForLoadState('load');
  return page;
}

async function connect(page) {
  await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'pc-1', name: 'Studio', ver: '1.0.7' }));
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));
  await page.waitForSelector('#on:not([hidden])');
}

const viewerState = (page) => page.evaluate(() => {
  const v = document.getElementById('mnv');
  return {
    count: document.querySelectorAll('#mnv').length,
    shown: !!v && !v.hidden,
    focus: document.activeElement && document.activeElement.id,
    pick: document.getElementById('mns') && document.getElementById('mns').selectedIndex,
  };
});

// The text of one chapter: its heading and everything up to the next chapter heading.
const chapterText = (page, i) => page.evaluate((k) => {
  let out = '';
  for (let e = document.getElementById('mh' + k); e; e = e.nextElementSibling) {
    if (e.tagName === 'H1' && e.id !== 'mh' + k) break;
    out += ' ' + e.textContent;
  }
  return out.replace(/\s+/g, ' ');
}, i);

test('both languages show the twelve chapters in order, as headings and in the picker', async () => {
  for (const lang of ['en', 'id']) {
    const page = await manualPage(lang);
    await page.click('#mnc');
    const got = await page.evaluate(() => ({
      heads: [...document.querySelectorAll('#mnb h1')].map((h) => h.id + '|' + h.textContent),
      options: [...document.querySelectorAll('#mns option')].map((o) => o.value + '|' + o.textContent),
      title: document.querySelector('#mnv .mh b').textContent,
      close: document.getElementById('mnx').textContent,
      dialog: ['role', 'aria-modal', 'aria-label'].map((a) => document.getElementById('mnv').getAttribute(a)),
      picker: [document.getElementById('mns').getAttribute('aria-label'), document.getElementById('mns').title],
      block: document.querySelectorAll('#mnb > .ms').length,
    }));
    const ids = CHAPTERS[lang].map((h, i) => 'mh' + i + '|' + h);
    assert.deepEqual(got.heads, ids, lang);
    const choose = lang === 'en' ? 'Choose a chapter' : 'Pilih bab';
    assert.deepEqual(got.options, ['|' + choose, ...ids], lang);
    assert.deepEqual(got.picker, [choose, choose]);
    assert.equal(got.title, 'Manual');
    assert.equal(got.close, lang === 'en' ? 'Close' : 'Tutup');
    assert.deepEqual(got.dialog, ['dialog', 'true', 'Manual']);
    assert.equal(got.block, 1);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('opening the manual twice builds one viewer and shows the picker on its first option', async () => {
  const page = await manualPage('en');
  await page.click('#mnc');
  await page.evaluate(() => { document.getElementById('mnv').__first = true; document.getElementById('mns').selectedIndex = 4; });
  await page.click('#mnx');
  assert.equal((await viewerState(page)).shown, false);
  await page.click('#mnc');
  const s = await viewerState(page);
  assert.deepEqual({ count: s.count, shown: s.shown, focus: s.focus, pick: s.pick }, { count: 1, shown: true, focus: 'mnx', pick: 0 });
  assert.equal(await page.evaluate(() => document.getElementById('mnv').__first), true);
  await page.context().close();
});

test('choosing "7. Troubleshooting" scrolls its heading 6 px below the top and focuses it, and the same chapter can be chosen again', async () => {
  const page = await manualPage('en');
  await page.click('#mnc');
  const where = () => page.evaluate(() => {
    const body = document.getElementById('mnb'), head = document.getElementById('mh7');
    return { gap: head.getBoundingClientRect().top - body.getBoundingClientRect().top, scroll: body.scrollTop,
      want: Math.round(head.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop - 6), focus: document.activeElement.id, tab: head.getAttribute('tabindex'),
      pick: document.getElementById('mns').selectedIndex };
  });
  await page.selectOption('#mns', 'mh7');
  let w = await where();
  assert.ok(w.scroll > 0);
  assert.equal(w.scroll, w.want);
  assert.ok(Math.abs(w.gap - 6) < 1, 'heading stands ' + w.gap + ' px below the top');
  assert.deepEqual([w.focus, w.tab, w.pick], ['mh7', '-1', 0]);
  // Somewhere else, then chapter 7 once more.
  await page.evaluate(() => { document.getElementById('mnb').scrollTop = 0; });
  await page.selectOption('#mns', 'mh7');
  w = await where();
  assert.ok(Math.abs(w.gap - 6) < 1);
  assert.deepEqual([w.focus, w.pick], ['mh7', 0]);
  await page.context().close();
});

test('Escape anywhere in the viewer closes it and gives the focus back to the Manual button that opened it, on either screen', async () => {
  const page = await manualPage('id');
  // Connect screen, opened from the keyboard; Escape pressed on a chapter heading.
  await page.focus('#mnc');
  await page.keyboard.press('Enter');
  assert.equal((await viewerState(page)).focus, 'mnx');
  await page.selectOption('#mns', 'mh2');
  const prevented = await page.evaluate(() => {
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    document.activeElement.dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  assert.equal(prevented, true);
  let s = await viewerState(page);
  assert.deepEqual([s.shown, s.focus], [false, 'mnc']);
  // Connected view: the status bar's button, Escape from the close button itself.
  await connect(page);
  await page.click('#mno');
  await page.keyboard.press('Escape');
  s = await viewerState(page);
  assert.deepEqual([s.shown, s.focus, s.count], [false, 'mno', 1]);
  // The close button does the same.
  await page.click('#mno');
  await page.click('#mnx');
  s = await viewerState(page);
  assert.deepEqual([s.shown, s.focus], [false, 'mno']);
  await page.context().close();
});

test('the manual words are not changed by the phrase translation in English mode', async () => {
  const page = await manualPage('en');
  await page.click('#mnc');
  // Let the translation observer see the new viewer.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  const r = await page.evaluate(() => {
    const tpl = document.createElement('template');
    tpl.innerHTML = window.RMAN.en;
    const source = tpl.content.textContent;
    const shown = document.getElementById('mnb').textContent;
    return { same: source === shown, bites: AM.tr(source) !== source, hasPhrase: shown.includes('(Setelan › Remote dari komputer)') };
  });
  // The English manual quotes the phone's Indonesian menu names, which the table would translate.
  assert.equal(r.bites, true);
  assert.equal(r.hasPhrase, true);
  assert.equal(r.same, true);
  await page.context().close();
});

// Every reason the host hands the page, read from the program's own source, and the page's own
// status texts of a failed or ended connection.
function reasons() {
  const src = (f) => readFileSync(path.join(WEB, '..', 'Source', f), 'utf8');
  // The reasons are named values of the wire module, each with its text.
  const wire = src('Wire.h');
  const literal = (text) => [...text.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((x) => JSON.parse('"' + x[1] + '"')).join('');
  const consts = {};
  for (const m of wire.matchAll(/case Reason::(\w+): return ("(?:[^"\\]|\\.)*");/g)) {
    consts['reason' + m[1][0].toUpperCase() + m[1].slice(1)] = literal(m[2]);
  }
  consts.reasonNoAnswerPrefix = consts.reasonNoAnswer;
  const sentence = wire.match(/noAnswerSentence\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)/);
  consts.reasonNoAnswerSentence = sentence ? literal(sentence[1]) : '';
  const replacement = src('Pairing.h').match(/replacementReason\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)/);
  const old = replacement ? literal(replacement[1]) : '';
  assert.ok(old.length > 20 && consts.reasonLost && consts.reasonNoAnswerPrefix && consts.reasonNoAnswerSentence, 'reasons found in the source');
  const list = [consts.reasonNoAnswerPrefix + '192.168.1.23:47830' + consts.reasonNoAnswerSentence, consts.reasonDenied,
    consts.reasonOldPhone, consts.reasonBadKey, old, consts.reasonBadRecord, consts.reasonLost,
    'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).',
    'Belum ada HP. Nyalakan "Izinkan remote" di HP atau ketik alamat manual.',
    'Mencari di jaringan... (HP: Setelan › Remote dari komputer › Izinkan remote)',
    'Diputus.', 'Terputus.', 'Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP'];
  // The host never lets the failed-proof reason through: it shows the pair-again sentence instead.
  return { list, unseen: consts.reasonUnverified };
}

test('the troubleshooting chapter names every message of a failed or ended connection as the page shows it', async () => {
  const { list, unseen } = reasons();
  assert.equal(list.length, 13);
  for (const lang of ['en', 'id']) {
    const page = await manualPage(lang);
    await page.click('#mnc');
    const text = await chapterText(page, 7);
    const shown = await page.evaluate((l) => l.map((t) => AM.tr(t).replace(/\s+/g, ' ')), list);
    for (const msg of shown) assert.ok(text.includes(msg), lang + ' chapter 7 lacks: ' + msg);
    assert.equal(text.includes(unseen), false);
    await page.context().close();
  }
});

test('the viewer covers the window on its own dark ground in the style of the page', async () => {
  const page = await manualPage('en', { viewport: { width: 1000, height: 700 } });
  await connect(page);
  await page.click('#mno');
  const s = await page.evaluate(() => {
    const cs = (sel, ...props) => { const st = getComputedStyle(document.querySelector(sel)); return props.map((p) => st[p]).join(' '); };
    const r = document.getElementById('mnv').getBoundingClientRect();
    return {
      rect: [r.left, r.top, r.width, r.height].join(' '),
      viewer: cs('#mnv', 'position', 'zIndex', 'backgroundColor', 'flexDirection'),
      head: cs('#mnv .mh', 'gap', 'padding', 'backgroundColor', 'borderBottomColor', 'color'),
      title: cs('#mnv .mh b', 'fontSize'),
      picker: cs('#mns', 'height', 'fontSize', 'backgroundColor', 'flexGrow'),
      body: cs('#mnb', 'padding', 'color', 'fontSize', 'lineHeight', 'overflowY', 'overflowWrap'),
      block: cs('#mnb .ms', 'maxWidth', 'marginLeft') + ' ' + Math.round(document.querySelector('#mnb .ms').getBoundingClientRect().width),
      h1: cs('#mnb h1', 'fontSize', 'color', 'borderBottomColor'),
      h2: cs('#mnb h2', 'fontSize', 'color'),
      h3: cs('#mnb h3', 'fontSize', 'color'),
      table: cs('#mnb table', 'borderCollapse', 'fontSize'),
      cell: cs('#mnb td', 'borderTopColor', 'padding'),
      th: cs('#mnb th', 'backgroundColor'),
      code: cs('#mnb code', 'backgroundColor', 'borderTopColor', 'fontSize'),
      kbd: cs('#mnb kbd', 'backgroundColor', 'fontSize'),
      note: cs('#mnb .note', 'borderLeftWidth', 'borderLeftColor', 'backgroundColor'),
      warn: cs('#mnb .note.warn', 'borderLeftColor'),
      small: cs('#mnb .small', 'fontSize', 'color'),
    };
  });
  assert.deepEqual(s, {
    rect: '0 0 1000 700',
    viewer: 'fixed 9000 rgb(28, 28, 31) column',
    head: '8px 8px 12px rgb(35, 35, 38) rgb(21, 21, 23) rgb(255, 255, 255)',
    title: '14px',
    picker: '36px 14px rgb(26, 26, 30) 1',
    body: '6px 18px 40px rgb(230, 230, 234) 14px 21.7px auto anywhere',
    block: '860px 52px 860',
    h1: '20px rgb(158, 193, 255) rgb(68, 68, 68)',
    h2: '16px rgb(255, 255, 255)',
    h3: '14px rgb(255, 255, 255)',
    table: 'collapse 12.5px',
    cell: 'rgb(74, 74, 80) 5px 7px',
    th: 'rgb(58, 58, 63)',
    code: 'rgb(45, 45, 49) rgb(58, 58, 63) 12px',
    kbd: 'rgb(45, 45, 49) 12px',
    note: '4px rgb(37, 99, 235) rgb(37, 40, 47)',
    warn: 'rgb(217, 119, 6)',
    small: '12px rgb(170, 170, 170)',
  });
  await page.context().close();
});
