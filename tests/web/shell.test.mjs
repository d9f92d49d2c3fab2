// The connect screen: the phone list and its refresh rule, rows and keys, the code screen and its
// six digit boxes, connecting, the language switch, and outside text kept as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, setNative, calls, tickThroughReload } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const A = { ip: '127.0.0.2', name: 'Studio A', port: 47830, ver: '1.2.0', uid: 'a1' };
const B = { ip: '127.0.0.10', name: 'Studio B', port: 47831, ver: '1.2.0', uid: 'b2' };

const SEARCHING = 'Mencari di jaringan... (HP: Setelan › Remote dari komputer › Izinkan remote)';
const NO_PHONE = 'Belum ada HP. Nyalakan "Izinkan remote" di HP atau ketik alamat manual.';
const WRONG_CODE = 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).';

const answer = (v) => '() => (' + JSON.stringify(v) + ')';

// The page with its timers under the test's control (the list polls once a second). Indonesian
// unless asked otherwise, so the texts read as the page writes them.
async function shell({ phones = [], query = '?lang=id', lang = 'id', natives = {}, bridge, viewport, init } = {}) {
  const page = await openPage(browser, {
    query, bridge, viewport, init,
    natives: { rmPhones: answer(phones), rmInfo: answer({ computer: 'pc', last: '', ver: '1.0.7', lang }),
      rmConnect: '() => true', rmSetLang: '() => true', rmDisconnect: '() => true', ...natives },
  });
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.reload();
  page.errors.length = 0;
  return page;
}

// Let the page's clock run: polls, answers of the bridge, short timers.
async function tick(page, ms = 1000) {
  await page.clock.runFor(ms);
  await page.clock.runFor(1);
}

const setPhones = (page, list) => setNative(page, 'rmPhones', answer(list));

function rows(page) {
  return page.$$eval('#dl .dev', (els) => els.map((e) => ({
    name: e.querySelector('b').textContent, line: e.querySelector('small').textContent,
    sel: e.classList.contains('sel'), aria: e.getAttribute('aria-selected'), role: e.getAttribute('role'),
    focused: e === document.activeElement,
  })));
}

const textOf = (page, sel) => page.$eval(sel, (e) => e.textContent);
const classOf = (page, sel) => page.$eval(sel, (e) => e.className);
const shown = (page, sel) => page.$eval(sel, (e) => !e.hidden);

function digits(page) {
  return page.$$eval('#cd input', (els) => ({
    values: els.map((e) => e.value), focus: els.indexOf(document.activeElement),
    labels: els.map((e) => e.getAttribute('aria-label')),
  }));
}

function paste(page, box, text) {
  return page.$$eval('#cd input', (els, [i, t]) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', t);
    els[i].focus();
    els[i].dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, [box, text]);
}

async function closePage(page) { await page.context().close(); }

test('the phone list shows every phone and redraws only when an address or a name changes', async () => {
  const page = await shell({ phones: [A, B] });
  assert.deepEqual(await rows(page), []);
  assert.equal(await textOf(page, '#fst'), SEARCHING);
  await tick(page);
  assert.deepEqual(await rows(page), [
    { name: 'Studio A', line: 'Tolva Mobile 1.2.0 · 127.0.0.2', sel: true, aria: 'true', role: 'option', focused: false },
    { name: 'Studio B', line: 'Tolva Mobile 1.2.0 · 127.0.0.10', sel: false, aria: 'false', role: 'option', focused: false },
  ]);
  assert.equal(await textOf(page, '#fst'), '2 HP ditemukan.');
  assert.equal(await page.$eval('#dl .dev', (e) => e.title), 'Pilih HP ini');

  const cases = [
    { what: 'a new version, port and phone id', list: [{ ...A, ver: '2.0.0', port: 5000, uid: 'ff' }, B], redraw: false },
    { what: 'a new name', list: [{ ...A, name: 'Studio C' }, B], redraw: true },
    { what: 'a new address', list: [{ ...A, ip: '127.0.0.3', name: 'Studio C' }, B], redraw: true },
    { what: 'the same phones in another order', list: [B, { ...A, ip: '127.0.0.3', name: 'Studio C' }], redraw: true },
    { what: 'no answer at all', list: null, redraw: true },
  ];
  for (const c of cases) {
    await page.$eval('#dl', (e) => { e.dataset.mark = 'old'; [...e.children].forEach((r) => { r.dataset.mark = 'old'; }); });
    await setPhones(page, c.list);
    await tick(page);
    const kept = await page.$$eval('#dl .dev', (els) => els.length > 0 && els.every((r) => r.dataset.mark === 'old'));
    assert.equal(!kept, c.redraw, c.what);
  }
  assert.deepEqual(await rows(page), []);
  assert.equal(await textOf(page, '#fst'), SEARCHING);
  assert.deepEqual(page.errors, []);
  await closePage(page);
});

test('without a host bridge the list stays empty and nothing fails', async () => {
  const page = await shell({ bridge: false, phones: [A] });
  await tick(page, 3000);
  assert.deepEqual(await rows(page), []);
  assert.equal(await textOf(page, '#fst'), SEARCHING);
  assert.deepEqual(page.errors, []);
  await closePage(page);
});

test('answers reach their own calls by number, in any order; unknown and repeated numbers are ignored', async () => {
  // Hold every call instead of answering it; the test answers them itself.
  const init = `(() => {
    const backend = window.__JUCE__.backend;
    window.__held = [];
    backend.emitEvent = (name, payload) => { if (name === '__juce__invoke') window.__held.push(payload); };
  })();`;
  const page = await shell({ init });
  await tick(page);
  await tick(page);
  const held = await page.evaluate(() => window.__held);
  assert.deepEqual(held.map((c) => c.name), ['rmInfo', 'rmPhones', 'rmPhones']);
  assert.deepEqual(held[1].params, []);
  assert.equal(new Set(held.map((c) => c.resultId)).size, 3);
  const answerCall = (i, result) => emitHost(page, '__juce__complete', { promiseId: held[i].resultId, result });
  await emitHost(page, '__juce__complete', { promiseId: 12345, result: [A] });
  await answerCall(2, [A]);
  assert.deepEqual((await rows(page)).map((r) => r.name), ['Studio A']);
  await answerCall(2, [A, B]);
  assert.deepEqual((await rows(page)).map((r) => r.name), ['Studio A']);
  await answerCall(1, [B]);
  assert.deepEqual((await rows(page)).map((r) => r.name), ['Studio B']);
  assert.deepEqual(page.errors, []);
  await closePage(page);
});

test('when the selected second phone disappears the first row is selected', async () => {
  const page = await shell({ phones: [A, B] });
  await tick(page);
  await page.click('#dl .dev:nth-child(2)');
  assert.deepEqual((await rows(page)).map((r) => r.sel), [false, true]);
  await setPhones(page, [A]);
  await tick(page);
  assert.deepEqual((await rows(page)).map((r) => r.sel), [true]);
  assert.equal(await textOf(page, '#fst'), '1 HP ditemukan.');
  await closePage(page);
});

test('arrow keys move the selection and the focus between rows, never past either end', async () => {
  const page = await shell({ phones: [A, B] });
  await tick(page);
  const cases = [
    { from: 0, key: 'ArrowDown', sel: [false, true], focus: 1 },
    { from: 1, key: 'ArrowDown', sel: [false, true], focus: 1 },
    { from: 1, key: 'ArrowUp', sel: [true, false], focus: 0 },
    { from: 0, key: 'ArrowUp', sel: [true, false], focus: 0 },
  ];
  for (const c of cases) {
    await page.focus(`#dl .dev:nth-child(${c.from + 1})`);
    await page.keyboard.press(c.key);
    const r = await rows(page);
    assert.deepEqual(r.map((x) => x.sel), c.sel, `${c.key} from row ${c.from}`);
    assert.equal(r.findIndex((x) => x.focused), c.focus, `${c.key} from row ${c.from}`);
  }
  await closePage(page);
});

test('a double click or Enter on a row opens the code screen for that phone', async () => {
  for (const how of ['dblclick', 'Enter']) {
    const page = await shell({ phones: [A, B] });
    await tick(page);
    if (how === 'dblclick') await page.dblclick('#dl .dev:nth-child(2)');
    else { await page.focus('#dl .dev:nth-child(2)'); await page.keyboard.press('Enter'); }
    assert.equal(await shown(page, '#code'), true, how);
    assert.equal(await shown(page, '#find'), false, how);
    assert.equal(await textOf(page, '#csub'), 'Ketik 6 angka yang tampil di HP "Studio B" (Setelan › Remote dari komputer).' +
      ' Komputer yang sudah pernah dipasangkan boleh langsung Sambungkan.', how);
    const d = await digits(page);
    assert.deepEqual(d.values, ['', '', '', '', '', ''], how);
    assert.equal(d.focus, 0, how);
    assert.deepEqual(d.labels, [1, 2, 3, 4, 5, 6].map((i) => `Angka ${i} dari 6`), how);
    await page.click('#ok');
    assert.deepEqual((await calls(page, 'rmConnect')).map((c) => c.params), [['127.0.0.10', 47831, '']], how);
    await closePage(page);
  }
});

test('the digit boxes take digits only, move along, and spread a pasted code', async () => {
  const page = await shell({ phones: [A] });
  await tick(page);
  await page.click('#nx');

  await page.keyboard.type('1a2');
  assert.deepEqual(await digits(page).then((d) => [d.values, d.focus]), [['1', '2', '', '', '', ''], 2]);

  // Backspace in an empty box only steps back; the digit there stays.
  await page.keyboard.press('Backspace');
  assert.deepEqual(await digits(page).then((d) => [d.values, d.focus]), [['1', '2', '', '', '', ''], 1]);

  const pastes = [
    { into: 0, text: '12-34-56', values: ['1', '2', '3', '4', '5', '6'], focus: 5 },
    { into: 3, text: '78', values: ['7', '8', '', '', '', ''], focus: 2 },
    { into: 0, text: 'code: 9 8 7 6 5 4 3 2', values: ['9', '8', '7', '6', '5', '4'], focus: 5 },
  ];
  for (const p of pastes) {
    await paste(page, p.into, p.text);
    assert.deepEqual(await digits(page).then((d) => [d.values, d.focus]), [p.values, p.focus], p.text);
  }
  // A paste without digits changes nothing that the boxes would keep.
  await paste(page, 0, 'abc');
  assert.deepEqual((await digits(page)).values, ['9', '8', '7', '6', '5', '4']);

  await page.keyboard.press('Enter');
  assert.deepEqual((await calls(page, 'rmConnect')).map((c) => c.params), [['127.0.0.2', 47830, '987654']]);
  assert.equal(await textOf(page, '#cst'), 'Menyambung...');
  assert.equal(await classOf(page, '#cst'), 'cst');
  await closePage(page);
});

test('a typed address wins over the selected phone, with the typed port or the usual one', async () => {
  const page = await shell({ phones: [A, B] });
  await tick(page);
  await page.click('#dl .dev:nth-child(2)');
  await page.click('.man summary');
  const ports = [
    ['5000', 5000], ['8123x', 8123], [' 81', 81], ['0', 47830], ['abc', 47830], ['', 47830], ['-5', 47830], ['70000', 47830],
  ];
  for (const [typed, port] of ports) {
    await page.fill('#mip', '  127.0.0.5 ');
    await page.fill('#mport', typed);
    await page.click('#nx');
    assert.match(await textOf(page, '#csub'), /HP "127\.0\.0\.5" \(/, `port box "${typed}"`);
    await page.click('#ok');
    assert.deepEqual((await calls(page, 'rmConnect')).at(-1).params, ['127.0.0.5', port, ''], `port box "${typed}"`);
    await page.click('#bk');
  }
  // Clearing the box brings the list back into play.
  await page.fill('#mip', '');
  await page.click('#nx');
  await page.click('#ok');
  assert.deepEqual((await calls(page, 'rmConnect')).at(-1).params, ['127.0.0.10', 47831, '']);
  await closePage(page);
});

test('with no phone and no address, Continue turns the status red with a hint and stays', async () => {
  const page = await shell({ phones: [] });
  await tick(page);
  await page.click('#nx');
  assert.equal(await textOf(page, '#fst'), NO_PHONE);
  assert.equal(await classOf(page, '#fst'), 'cst err');
  assert.equal(await shown(page, '#find'), true);
  assert.equal(await shown(page, '#code'), false);
  // A list that fills later sets the text again and leaves the colour alone.
  await setPhones(page, [A]);
  await tick(page);
  assert.equal(await textOf(page, '#fst'), '1 HP ditemukan.');
  assert.equal(await classOf(page, '#fst'), 'cst err');
  await closePage(page);
});

test('the connect box and its buttons keep their place while status lines come and go', async () => {
  const LONG = 'HP tidak menjawab di 192.168.100.200:47830. Nyalakan layar HP, buka Tolva, cek "Izinkan remote" dan '
    + 'Wi-Fi yang sama. Linux: firewall komputer harus mengizinkan UDP 47831 masuk dan TCP 47830 keluar.';
  const at = (page, sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top]; });
  for (const viewport of [{ width: 1280, height: 820 }, { width: 720, height: 480 }]) {
    const page = await shell({ phones: [A], viewport });
    await tick(page);
    const place = async () => [await at(page, '#find .h1'), await at(page, '#nx'), await at(page, '#mnc')];
    const first = await place();
    for (const text of ['', LONG, '1 HP ditemukan.']) {
      await page.$eval('#fst', (e, t) => { e.textContent = t; }, text);
      assert.deepEqual(await place(), first, `${viewport.width}: the list screen with "${text.slice(0, 20)}"`);
    }
    await page.click('#nx');
    const code = async () => [await at(page, '#code .h1'), await at(page, '#ok'), await at(page, '#bk')];
    const before = await code();
    for (const text of ['Menyambung...', LONG, '']) {
      await page.$eval('#cst', (e, t) => { e.textContent = t; }, text);
      assert.deepEqual(await code(), before, `${viewport.width}: the code screen with "${text.slice(0, 20)}"`);
    }
    await closePage(page);
  }
});

test('Back returns to the list without withdrawing a connect request already sent', async () => {
  const page = await shell({ phones: [A] });
  await tick(page);
  await page.click('#nx');
  await page.keyboard.type('123456');
  await page.click('#ok');
  await page.click('#bk');
  assert.equal(await shown(page, '#find'), true);
  assert.equal(await shown(page, '#code'), false);
  assert.deepEqual((await calls(page)).map((c) => c.name).filter((n) => n.startsWith('rmC') || n === 'rmDisconnect'),
    ['rmConnect']);
  // The list keeps polling on the code screen and after it.
  await setPhones(page, [A, B]);
  await tick(page);
  assert.equal((await rows(page)).length, 2);
  await closePage(page);
});

test('a wrong code shows the red wrong-code text, disconnects, and keeps it through the closing', async () => {
  const page = await shell({ phones: [A] });
  await tick(page);
  await page.click('#nx');
  await page.keyboard.type('000000');
  await page.click('#ok');
  await emitHost(page, 'rm', '{"t":"denied"}');
  await tick(page, 10);
  assert.equal(await textOf(page, '#cst'), WRONG_CODE);
  assert.equal(await classOf(page, '#cst'), 'cst err');
  assert.equal((await calls(page, 'rmDisconnect')).length, 1);
  await emitHost(page, 'rmclosed', 'sambungan ke HP terputus');
  assert.equal(await textOf(page, '#cst'), WRONG_CODE);
  assert.equal(await shown(page, '#code'), true);

  // Refused again; this time no closing follows (the page hung up itself). The next attempt
  // starts clean: its failure shows the host's reason on the code screen.
  await page.click('#ok');
  assert.equal(await textOf(page, '#cst'), 'Menyambung...');
  await emitHost(page, 'rm', '{"t":"denied"}');
  assert.equal(await textOf(page, '#cst'), WRONG_CODE);
  await page.click('#ok');
  assert.equal(await textOf(page, '#cst'), 'Menyambung...');
  await emitHost(page, 'rmclosed', 'HP tidak menjawab di 127.0.0.2:47830. Nyalakan layar HP.');
  assert.equal(await textOf(page, '#cst'), 'HP tidak menjawab di 127.0.0.2:47830. Nyalakan layar HP.');
  assert.equal(await classOf(page, '#cst'), 'cst err');
  assert.equal(await shown(page, '#code'), true);
  await closePage(page);
});

test('the language switch marks the page language and reloads only for the other one', async () => {
  // The host holds its answer to rmSetLang until the test lets it go, so the call can be read
  // before the page reloads.
  const page = await shell({ phones: [A], query: '?lang=id', lang: 'id',
    natives: { rmSetLang: '() => new Promise((r) => { window.__answerLang = r; })' } });
  const marks = () => page.$$eval('.lng [data-l]', (els) => els.map((e) => [e.dataset.l, e.classList.contains('on'), e.getAttribute('aria-checked')]));
  assert.deepEqual(await marks(), [['en', false, 'false'], ['id', true, 'true']]);

  let navigations = 0;
  page.on('framenavigated', (f) => { if (f === page.mainFrame()) navigations++; });
  await page.click('.lng [data-l="id"]');
  await page.focus('.lng [data-l="id"]');
  await page.keyboard.press('Enter');
  await tick(page, 10);
  assert.deepEqual(await calls(page, 'rmSetLang'), []);
  assert.equal(navigations, 0);
  assert.match(page.url(), /\?lang=id$/);

  for (const key of ['click', ' ']) {
    const nav = page.waitForURL(/index\.html\?lang=en$/);
    if (key === 'click') await page.click('.lng [data-l="en"]');
    else { await page.focus('.lng [data-l="en"]'); await page.keyboard.press(key); }
    const setLang = await calls(page, 'rmSetLang');
    assert.deepEqual(setLang.map((c) => c.params), [['en']], key);
    assert.match(page.url(), /\?lang=id$/, 'no reload before the host has answered');
    await page.evaluate(() => window.__answerLang(true));
    await Promise.all([nav, tickThroughReload(page)]);
    assert.deepEqual(await marks(), [['en', true, 'true'], ['id', false, 'false']], key);
    // Back to Indonesian for the keyboard round.
    await page.goto(page.url().replace('lang=en', 'lang=id'));
  }
  await closePage(page);
});

test('changing the language while connected also disconnects', async () => {
  const page = await shell({ phones: [A] });
  const seen = [];
  await page.exposeFunction('__seen', (n) => { seen.push(n); });
  await setNative(page, 'rmDisconnect', '() => { window.__seen("rmDisconnect"); return true; }');
  await setNative(page, 'rmSetLang', '(l) => { window.__seen("rmSetLang " + l); return true; }');
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));
  const nav = page.waitForURL(/\?lang=en$/);
  await page.click('.lng [data-l="en"]');
  await Promise.all([nav, tickThroughReload(page)]);
  assert.deepEqual(seen, ['rmSetLang en', 'rmDisconnect']);
  await closePage(page);
});

test('the page reloads once to the language the host remembers', async () => {
  const cases = [
    { query: '', host: 'id', url: /index\.html\?lang=id$/, lang: 'id' },
    { query: '', host: 'en', url: /index\.html$/, lang: 'en' },
    { query: '?lang=en', host: 'id', url: /\?lang=en$/, lang: 'en' },
  ];
  for (const c of cases) {
    const page = await openPage(browser, { query: c.query,
      natives: { rmPhones: answer([]), rmInfo: answer({ computer: 'pc', last: '', ver: '1.0.7', lang: c.host }) } });
    let navigations = 0;
    page.on('framenavigated', (f) => { if (f === page.mainFrame()) navigations++; });
    if (c.lang !== 'en' || c.query) await page.waitForURL(c.url);
    // Let the reloaded page ask the host again; it must stay where it is.
    await page.waitForFunction(() => window.__calls && window.__calls.some((x) => x.name === 'rmInfo'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.match(page.url(), c.url, JSON.stringify(c));
    assert.equal(await page.evaluate(() => window.AM.lang), c.lang, JSON.stringify(c));
    assert.ok(navigations <= 1, JSON.stringify(c));
    await closePage(page);
  }
});

test('outside text shows as text: a phone name or a reason made of markup runs nothing', async () => {
  const evil = '<img src=x onerror="window.__xss=1">';
  const page = await shell({ phones: [{ ...A, name: evil, ver: '<b>1</b>' }] });
  await tick(page);
  assert.deepEqual((await rows(page)).map((r) => [r.name, r.line]), [[evil, 'Tolva Mobile <b>1</b> · 127.0.0.2']]);
  await page.click('#nx');
  assert.match(await textOf(page, '#csub'), new RegExp('"' + evil.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '"'));
  await page.click('#ok');
  await emitHost(page, 'rmclosed', evil);
  assert.equal(await textOf(page, '#cst'), evil);
  await tick(page, 100);
  assert.equal(await page.evaluate(() => document.querySelectorAll('img, b b').length), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await closePage(page);
});

test('in English the screen is translated but a phone name never is', async () => {
  const page = await shell({ phones: [{ ...A, name: 'Kembali' }], query: '?lang=en', lang: 'en' });
  await tick(page);
  assert.equal(await textOf(page, '#find .h1'), 'Connect to a phone');
  assert.equal(await textOf(page, '#fst'), '1 phone(s) found.');
  assert.equal(await page.$eval('#dl .dev', (e) => e.title), 'Choose this phone');
  assert.equal((await rows(page))[0].name, 'Kembali');
  await page.click('#nx');
  assert.equal(await textOf(page, '#csub'), 'Type the 6 digits shown on the phone "Kembali" (Settings › Remote from a computer).' +
    ' A computer paired before can just press Connect.');
  assert.deepEqual((await digits(page)).labels, [1, 2, 3, 4, 5, 6].map((i) => `Digit ${i} of 6`));
  assert.equal(await textOf(page, '#bk'), 'Back');
  await closePage(page);
});

const BOOK = {
  en: '<div class="ms"><h1>0. About this manual</h1><p>Kembali means back.</p>' + '<p>filler</p>'.repeat(80) +
    '<h1>7. Troubleshooting</h1><p>Lanjut</p>' + '<p>filler</p>'.repeat(80) + '</div>',
  id: '<div class="ms"><h1>0. Tentang manual ini</h1><p>Isi.</p></div>',
};

async function manualPage(query) {
  const page = await openPage(browser, {
    query, natives: { rmPhones: answer([]), rmInfo: answer({ lang: query.includes('id') ? 'id' : 'en' }) },
  });
  await page.waitForLoadState('load');
  // A small book in place of the generated manual; the viewer reads it when it is first opened.
  await page.evaluate((book) => { window.RMAN = book; }, BOOK);
  return page;
}

test('the manual opens once built, in the page language, untranslated, and gives the focus back', async () => {
  const page = await manualPage('?lang=en');
  await page.click('#mnc');
  const viewer = () => page.evaluate(() => {
    const v = document.getElementById('mnv');
    const pick = document.getElementById('mns');
    return {
      count: document.querySelectorAll('#mnv').length, shown: !v.hidden, role: v.getAttribute('role'),
      label: v.getAttribute('aria-label'), options: [...pick.options].map((o) => [o.value, o.textContent]),
      picked: pick.selectedIndex, focus: document.activeElement.id, close: document.getElementById('mnx').textContent,
      body: document.querySelector('#mnb p').textContent,
    };
  });
  assert.deepEqual(await viewer(), {
    count: 1, shown: true, role: 'dialog', label: 'Manual',
    options: [['', 'Choose a chapter'], ['mh0', '0. About this manual'], ['mh1', '7. Troubleshooting']],
    picked: 0, focus: 'mnx', close: 'Close', body: 'Kembali means back.',
  });

  await page.selectOption('#mns', 'mh1');
  const chapter = await page.evaluate(() => {
    const b = document.getElementById('mnb');
    const h = document.getElementById('mh1');
    return { focus: document.activeElement.id, offset: Math.round(h.getBoundingClientRect().top - b.getBoundingClientRect().top),
      scrolled: b.scrollTop > 0, picked: document.getElementById('mns').selectedIndex };
  });
  assert.deepEqual(chapter, { focus: 'mh1', offset: 6, scrolled: true, picked: 0 });

  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('mnv').hidden), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mnc');

  // The status bar's button, in the connected view: the same viewer, the picker on its first option.
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));
  await page.click('#mno');
  assert.deepEqual(await viewer().then((v) => [v.count, v.shown, v.picked, v.focus]), [1, true, 0, 'mnx']);
  await page.click('#mnx');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mno');
  await closePage(page);

  const id = await manualPage('?lang=id');
  await id.click('#mnc');
  assert.deepEqual(await id.evaluate(() => [document.querySelector('#mnb h1').textContent, document.getElementById('mnx').textContent]),
    ['0. Tentang manual ini', 'Tutup']);
  await closePage(id);
});

test('in a narrow window the connected view hides the language switch and drops the reserve beside it', async () => {
  const cases = [
    { width: 1280, lng: 'flex', reserve: '200px' },
    { width: 690, lng: 'none', reserve: '12px' },
  ];
  for (const c of cases) {
    const page = await shell({ viewport: { width: c.width, height: 480 } });
    const look = () => page.evaluate(() => ({
      lng: getComputedStyle(document.querySelector('.lng')).display,
      reserve: getComputedStyle(document.querySelector('.bar')).paddingRight,
      on: getComputedStyle(document.getElementById('on')).display,
      code: getComputedStyle(document.getElementById('code')).display,
    }));
    // On the connect screen the switch always shows, and the hidden views stay hidden.
    assert.deepEqual(await look().then((l) => [l.lng, l.on, l.code]), ['flex', 'none', 'none'], `${c.width} px`);
    await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));
    const l = await look();
    assert.deepEqual([l.lng, l.reserve, l.on], [c.lng, c.reserve, 'flex'], `${c.width} px`);
    await closePage(page);
  }
});
