// Phrase translation: the matcher, the parts of the page it touches, the observer of later
// changes, and the promise that a translated text never grows on a second pass.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, openPage, WEB } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// Extra rows in front of the real table: a phrase whose English begins with itself, a two-word
// phrase over two single words, and a second "Tutup" (the first of equal phrases wins).
const FIXTURE_ROWS = [
  ['Paste', 'Paste'],
  ['ke', 'into'],
  ['Paste ke', 'Paste to'],
  ['mix + meter', 'mix + meters'],
  ['Tutup', 'Shut'],
];

const BODY = `
<p id="a">Kembali</p>
<div data-noi18n id="q"><span id="q1" title="Kembali">Kembali</span></div>
<textarea id="ta" placeholder="Kembali">Kembali</textarea>
<script type="text/plain" id="sc">Kembali</script>
<style id="sy">/* Kembali */</style>
<input id="in" placeholder="Alamat IP HP" aria-label="Alamat IP HP" value="">
<span id="at" title="Kembali" aria-label="Lanjut" placeholder="Tutup" aria-valuetext="Kosong" data-x="Kembali" alt="Kembali"></span>
<!-- Kembali -->`;

// The real i18n.js with the fixture rows, on a small page of its own.
function fixturePage(query) {
  const src = readFileSync(path.join(WEB, 'i18n.js'), 'utf8')
    .replace('var PHRASES = [', 'var PHRASES = [' + FIXTURE_ROWS.map((r) => JSON.stringify(r) + ',').join(''));
  assert.ok(src.includes('mix + meters'), 'the fixture rows went in');
  const html = '<!DOCTYPE html><html lang="id"><head><meta charset="utf-8"></head><body>' + BODY +
    '<script>' + src + '</script></body></html>';
  return openPage(browser, { html, query, bridge: false });
}

// Mutate, then let the observer run.
function change(page, fn, arg) {
  return page.evaluate(async ([src, a]) => {
    // eslint-disable-next-line no-new-func
    new Function('a', src)(a);
    await new Promise((r) => setTimeout(r, 0));
  }, [`(${fn.toString()})(a)`, arg]);
}

const REASON = 'HP tidak menjawab di 127.0.0.9:47830. Nyalakan layar HP, buka Tolva, cek "Izinkan remote" dan Wi-Fi yang sama. ' +
  'Mac: System Settings > Privacy & Security > Local Network > Tolva Remote harus ON.';
const REASON_EN = 'The phone does not answer at 127.0.0.9:47830. Turn the phone screen on, open Tolva, check "Allow remote" and ' +
  'the same Wi-Fi. Mac: System Settings > Privacy & Security > Local Network > Tolva Remote must be ON.';

test('phrases are replaced anywhere in a text, the longest first, single words only as whole words', async () => {
  const page = await fixturePage('?lang=en');
  const cases = [
    ['3 HP ditemukan.', '3 phone(s) found.'],
    ['Angka 2 dari 6', 'Digit 2 of 6'],
    ['Angkanya daripada Angka_1 Angka1 xdari', 'Angkanya daripada Angka_1 Angka1 xdari'],
    ['Paste ke Mic 1 dari Mic 2', 'Paste to Mic 1 of Mic 2'],
    ['ke Paste', 'into Paste'],
    [REASON, REASON_EN],
    // The same reason with the hint of the system the program runs on.
    [REASON.replace(/Mac: .*$/, 'Linux: firewall komputer harus mengizinkan UDP 47831 masuk dan TCP 47830 keluar.'),
      REASON_EN.replace(/Mac: .*$/, "Linux: the computer's firewall must let UDP 47831 in and TCP 47830 out.")],
    [REASON.replace(/Mac: .*$/, 'Windows: Windows Defender Firewall harus mengizinkan Tolva Remote di jaringan Private.'),
      REASON_EN.replace(/Mac: .*$/, 'Windows: Windows Defender Firewall must allow Tolva Remote on Private networks.')],
    ['sambungan tidak sah (data rusak atau bukan dari HP ini)', 'invalid connection (damaged data, or not from this phone)'],
    ['HP ini tidak', 'this phone no'],
    ['Kalimat tanpa pasangan', 'Kalimat tanpa pasangan'],
    ['Mencari di jaringan...', 'Searching the network...'],
    ['Mencari di jaringan!!!', 'Mencari di jaringan!!!'],
    ['kembali', 'kembali'],
    ['Tutup', 'Shut'],
    ['mix + meter', 'mix + meters'],
    ['', ''],
  ];
  const got = await page.evaluate((list) => list.map(([s]) => {
    const once = window.AM.tr(s);
    return [once, window.AM.tr(once), window.AM.tr(window.AM.tr(once))];
  }), cases);
  cases.forEach(([input, want], i) => {
    assert.equal(got[i][0], want, input);
    assert.equal(got[i][1], want, 'a second pass over ' + input);
    assert.equal(got[i][2], want, 'a third pass over ' + input);
  });
  assert.equal(await page.evaluate(() => window.AM.lang), 'en');
  await page.context().close();
});

test('the page, its four attributes and every later change are translated, untranslatable parts never', async () => {
  const page = await fixturePage('?lang=en');
  const state = () => page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const at = $('at');
    return {
      lang: document.documentElement.lang,
      a: $('a').textContent,
      q1: [$('q1').textContent, $('q1').title],
      ta: [$('ta').value, $('ta').placeholder],
      sc: $('sc').textContent, sy: $('sy').textContent,
      in: [$('in').value, $('in').placeholder, $('in').getAttribute('aria-label')],
      at: ['title', 'aria-label', 'placeholder', 'aria-valuetext', 'data-x', 'alt'].map((n) => at.getAttribute(n)),
      comment: [...document.body.childNodes].find((n) => n.nodeType === 8).data,
    };
  });
  assert.deepEqual(await state(), {
    lang: 'en',
    a: 'Back',
    q1: ['Kembali', 'Kembali'],
    ta: ['Kembali', 'Back'],
    sc: 'Kembali', sy: '/* Kembali */',
    in: ['', 'Phone IP address', 'Phone IP address'],
    at: ['Back', 'Continue', 'Shut', 'Empty', 'Kembali', 'Kembali'],
    comment: ' Kembali ',
  });

  // Later changes: new nodes, changed texts, the four attributes, inside and outside the mark.
  await change(page, () => {
    const p = document.createElement('p');
    p.id = 'new';
    p.title = 'Lanjut';
    p.innerHTML = '<b>Kembali</b> <i data-noi18n>Kembali</i>';
    document.body.appendChild(p);
    document.getElementById('a').firstChild.data = '2 HP ditemukan.';
    const at = document.getElementById('at');
    at.setAttribute('title', 'Sambungkan');
    at.setAttribute('aria-valuetext', 'penuh');
    at.setAttribute('data-x', 'Lanjut');
    document.getElementById('q1').setAttribute('title', 'Lanjut');
    document.getElementById('q').appendChild(document.createTextNode(' Kembali'));
    document.getElementById('q1').firstChild.data = 'Lanjut';
    [...document.body.childNodes].find((n) => n.nodeType === 8).data = 'Lanjut';
  });
  await page.fill('#in', 'Kembali');
  await page.fill('#ta', 'Lanjut');
  const after = await page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      added: [$('new').title, $('new').querySelector('b').textContent, $('new').querySelector('i').textContent],
      a: $('a').textContent,
      at: ['title', 'aria-valuetext', 'data-x'].map((n) => $('at').getAttribute(n)),
      q: [$('q').textContent, $('q1').title],
      typed: [$('in').value, $('ta').value],
      comment: [...document.body.childNodes].find((n) => n.nodeType === 8).data,
    };
  });
  assert.deepEqual(after, {
    added: ['Continue', 'Back', 'Kembali'],
    a: '2 phone(s) found.',
    at: ['Connect', 'full', 'Lanjut'],
    q: ['Lanjut Kembali', 'Lanjut'],
    typed: ['Kembali', 'Lanjut'],
    comment: 'Lanjut',
  });
  await page.context().close();
});

test('the translation never feeds on its own output, in the page or through AM.tr', async () => {
  const page = await fixturePage('?lang=en');
  await change(page, () => {
    const p = document.createElement('p');
    p.id = 'mm';
    p.title = 'mix + meter';
    p.textContent = 'Paste ke mix + meter';
    document.body.appendChild(p);
    const q = document.createElement('p');
    q.id = 'own';
    q.textContent = window.AM.tr('mix + meter');
    document.body.appendChild(q);
  });
  // Give the observer several rounds to see its own writes.
  for (let i = 0; i < 3; i++) await change(page, () => {});
  const before = await page.evaluate(() => document.body.innerHTML);
  assert.equal(await page.$eval('#mm', (e) => e.textContent), 'Paste to mix + meters');
  assert.equal(await page.$eval('#mm', (e) => e.title), 'mix + meters');
  assert.equal(await page.$eval('#own', (e) => e.textContent), 'mix + meters');
  await change(page, () => { window.AM.trTree(document.body); window.AM.trTree(document.body); });
  assert.equal(await page.evaluate(() => document.body.innerHTML), before);
  // Long after, with many other texts translated in between, the same nodes moved elsewhere.
  await change(page, () => {
    for (let i = 0; i < 20000; i++) window.AM.tr('Angka ' + i + ' dari 6');
    const box = document.createElement('div');
    box.append(document.getElementById('mm'), document.getElementById('own'));
    document.body.appendChild(box);
  });
  assert.deepEqual(await page.evaluate(() => ['mm', 'own'].map((id) => document.getElementById(id).textContent)),
    ['Paste to mix + meters', 'mix + meters']);
  assert.equal(await page.$eval('#mm', (e) => e.title), 'mix + meters');
  await page.context().close();
});

test('in Indonesian nothing is translated and nothing is watched', async () => {
  const page = await fixturePage('?lang=id');
  await change(page, () => {
    const p = document.createElement('p');
    p.id = 'new';
    p.title = 'Lanjut';
    p.textContent = 'Kembali';
    document.body.appendChild(p);
    window.AM.trTree(document.body);
  });
  assert.deepEqual(await page.evaluate(() => [
    window.AM.lang, document.documentElement.lang, window.AM.tr('Kembali'), window.AM.tr(''),
    document.getElementById('a').textContent, document.getElementById('at').title,
    document.getElementById('new').textContent, document.getElementById('new').title,
  ]), ['id', 'id', 'Kembali', '', 'Kembali', 'Kembali', 'Kembali', 'Lanjut']);
  await page.context().close();
});

test('the language comes from the address: lang=en or lang=id as a whole value, English otherwise', async () => {
  const cases = [['?lang=id', 'id'], ['?x=1&lang=id', 'id'], ['?lang=en', 'en'], ['', 'en'], ['?lang=idx', 'en'],
    ['?lang=fr', 'en'], ['?xlang=id', 'en'], ['?lang=id&x=1', 'id']];
  for (const [query, lang] of cases) {
    const page = await fixturePage(query);
    assert.equal(await page.evaluate(() => window.AM.lang), lang, query);
    await page.context().close();
  }
});

// Every text and the four attributes of the page as it is written, outside untranslatable parts.
function sourceTexts() {
  const out = [];
  const walk = (n) => {
    if (n.nodeType === 3) { if (n.data.trim()) out.push(n.data.trim()); return; }
    if (n.nodeType !== 1 || n.hasAttribute('data-noi18n') || n.localName === 'script') return;
    for (const a of ['title', 'aria-label', 'placeholder', 'aria-valuetext']) if (n.getAttribute(a)) out.push(n.getAttribute(a));
    for (const c of n.childNodes) walk(c);
  };
  walk(document.body);
  return out;
}

test('every text of the page as written has its English, and announcements are translated too', async () => {
  // The Indonesian page, with the code screen built, gives the texts as written.
  const natives = { rmPhones: '() => [{"ip":"127.0.0.2","name":"A","port":47830,"ver":"1","uid":"a"}]',
    rmInfo: '() => ({"lang":"en"})' };
  const id = await openPage(browser, { query: '?lang=id', natives });
  await id.waitForSelector('#dl .dev');
  await id.click('#nx');
  const texts = await id.evaluate(sourceTexts);
  await id.context().close();

  const en = await openPage(browser, { query: '?lang=en', natives });
  // Texts that read the same in both languages.
  const same = new Set(['Manual', 'Port', '192.168.1.23', 'Pad', 'MIDI', 'OSC']);
  const untranslated = await en.evaluate(([list, keep]) => list.filter((t) => !keep.includes(t) && window.AM.tr(t) === t),
    [texts, [...same]]);
  assert.deepEqual(untranslated, []);
  assert.ok(texts.includes('Sambungkan ke HP') && texts.some((t) => t.startsWith('Ketik 6 angka')));

  await en.evaluate(() => window.AM.say('Tersambung.'));
  await en.waitForFunction(() => document.querySelector('[aria-live="polite"]#amsay, #amsay')?.textContent === 'Connected.');
  await en.context().close();
});
