// Reconnecting by itself after the link to the phone is lost: the backoff, the reasons that are
// never retried, the user's ways of stopping it, a refusal during a retry, the same phone at a new
// address, and the return to the mixer. The real page in Chromium, a fake host bridge, the page's
// timers on a paused clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, setNative, calls, tickThroughReload } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const A = { ip: '127.0.0.2', name: 'Studio A', port: 47830, ver: '1.0.7', uid: 'a1' };
const B = { ip: '127.0.0.10', name: 'Studio B', port: 47830, ver: '1.0.7', uid: 'b2' };
const LOST = 'sambungan ke HP terputus';
const NO_ANSWER = 'HP tidak menjawab di 127.0.0.2:47830. Nyalakan layar HP, buka Tolva, cek "Izinkan remote" dan Wi-Fi yang sama. '
  + 'Mac: System Settings > Privacy & Security > Local Network > Tolva Remote harus ON.';
const REPLACED = 'HP tidak membuktikan bahwa ia HP yang dipasangkan. Ketik kode yang tampil di HP untuk memasangkan lagi.';
const WRONG_CODE = 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).';

const answer = (v) => '() => (' + JSON.stringify(v) + ')';
const line = (page, msg) => emitHost(page, 'rm', JSON.stringify(msg));
const textOf = (page, sel) => page.$eval(sel, (e) => e.textContent);
const shown = (page, sel) => page.$eval(sel, (e) => !e.hidden && e.offsetParent !== null);
const connects = async (page) => (await calls(page, 'rmConnect')).map((c) => c.params);

async function tick(page, ms = 1000) {
  await page.clock.runFor(ms);
  await page.clock.runFor(1);
}

// A page connected to phone A through the connect screen (list, code, connect, welcome, state).
// Every announcement is recorded in window.__said.
async function connectedPage({ list = [A], query = '?lang=id', lang = 'id', storage, viewport } = {}) {
  const page = await openPage(browser, {
    query, storage, viewport,
    natives: { rmPhones: answer(list), rmInfo: answer({ computer: 'pc', last: '', ver: '1.0.7', lang }),
      rmConnect: '() => true', rmSetLang: '() => true', rmDisconnect: '() => true', rmSend: '() => true' },
  });
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.reload();
  await page.evaluate(() => {
    window.__said = [];
    const real = AM.say;
    AM.say = function (t) { window.__said.push(String(t)); return real.apply(this, arguments); };
  });
  await tick(page);
  await page.dblclick('#dl .dev');
  await page.type('#cd input', '123456');
  await page.click('#ok');
  await sessionUp(page);
  return page;
}

async function sessionUp(page) {
  await line(page, { t: 'welcome', tag: 'pc-1', name: 'Studio A', ver: '1.0.7', uid: 'a1' });
  await line(page, { t: 'state', s: { st: {}, byp: {} } });
}

const said = (page) => page.evaluate(() => { const s = window.__said; window.__said = []; return s; });

test('a lost link is retried with the stored pairing after 1, 2, 4, 8, 15 and then every 30 s, each wait announced once', async () => {
  const page = await connectedPage();
  assert.deepEqual(await connects(page), [['127.0.0.2', 47830, '123456']]);
  await said(page);

  await emitHost(page, 'rmclosed', LOST);
  assert.equal(await shown(page, '#find'), true);
  assert.equal(await textOf(page, '#fst'), LOST);
  assert.equal(await page.$eval('#fst', (e) => e.className), 'cst err');
  assert.equal(await textOf(page, '#rct'), 'Menyambung ulang otomatis dalam 1 s...');
  assert.equal(await shown(page, '#rcx'), true);

  const waits = [1, 2, 4, 8, 15, 30, 30, 30];
  for (let i = 0; i < waits.length; i++) {
    const before = (await connects(page)).length;
    await tick(page, waits[i] * 1000 - 20);
    assert.equal((await connects(page)).length, before, `no attempt before ${waits[i]} s are up (wait ${i + 1})`);
    if (waits[i] > 2) assert.equal(await textOf(page, '#rct'), 'Menyambung ulang otomatis dalam 1 s...');
    await tick(page, 40);
    const all = await connects(page);
    assert.equal(all.length, before + 1, `one attempt after ${waits[i]} s`);
    assert.deepEqual(all.at(-1), ['127.0.0.2', 47830, ''], 'the same phone, with no code');
    assert.equal(await textOf(page, '#rct'), 'Menyambung ulang...');
    // The attempts end as a phone that is still away ends them: no answer, or lost again.
    await emitHost(page, 'rmclosed', i % 2 ? LOST : NO_ANSWER);
    if (i + 1 < waits.length) {
      assert.equal(await textOf(page, '#rct'), `Menyambung ulang otomatis dalam ${waits[i + 1]} s...`);
    }
  }
  const announced = await said(page);
  // The ninth wait has begun after the eighth attempt failed.
  assert.deepEqual(announced, [...waits, 30].map((s) => `Menyambung ulang otomatis dalam ${s} s...`),
    'one announcement per attempt, none per second of the countdown');

  // The phone is back: the mixer returns and says so; the retries are over.
  await tick(page, 30000);
  await sessionUp(page);
  assert.equal(await shown(page, '#on'), true);
  assert.equal(await textOf(page, '#ost'), 'Tersambung.');
  assert.equal(await page.$eval('#rcl', (e) => e.hidden), true);
  await tick(page, 100);
  assert.deepEqual(await said(page), ['Tersambung lagi']);
  const n = (await connects(page)).length;
  await tick(page, 120000);
  assert.equal((await connects(page)).length, n);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the reasons that must not be retried leave the connect screen as it is', async () => {
  const page = await connectedPage();
  const cases = [
    ['Putuskan', () => page.click('#dc'), 'Diputus.'],
    ['a failed pairing proof', () => emitHost(page, 'rmclosed', REPLACED), REPLACED],
    ['a failed proof, as the link words it', () => emitHost(page, 'rmclosed', 'HP tidak terverifikasi (bukan HP yang dipasangkan)'),
      'HP tidak terverifikasi (bukan HP yang dipasangkan)'],
    ['a bad key', () => emitHost(page, 'rmclosed', 'sambungan tidak sah'), 'sambungan tidak sah'],
    ['a damaged record', () => emitHost(page, 'rmclosed', 'sambungan tidak sah (data rusak atau bukan dari HP ini)'),
      'sambungan tidak sah (data rusak atau bukan dari HP ini)'],
    ['an old phone app', () => emitHost(page, 'rmclosed', 'HP memakai Tolva Mobile lama: perbarui app di HP'),
      'HP memakai Tolva Mobile lama: perbarui app di HP'],
    ['a refusal', () => emitHost(page, 'rmclosed', 'ditolak'), 'ditolak'],
    ['no answer, outside a retry', () => emitHost(page, 'rmclosed', NO_ANSWER), NO_ANSWER],
    ['no reason', () => emitHost(page, 'rmclosed', ''), 'Terputus.'],
    ['a lost link with the switch off', async () => {
      await page.evaluate(() => { const s = document.getElementById('rcs'); s.click(); });
      await emitHost(page, 'rmclosed', LOST);
    }, LOST],
  ];
  for (const [what, end, shownReason] of cases) {
    const n = (await connects(page)).length;
    await end();
    assert.equal(await textOf(page, '#fst'), shownReason, what);
    assert.equal(await page.$eval('#rcl', (e) => e.hidden), true, what + ': no reconnect line');
    await tick(page, 70000);
    assert.equal((await connects(page)).length, n, what + ': no attempt');
    await sessionUp(page);
  }
  assert.equal(await page.evaluate(() => localStorage.getItem('tlr_reconn')), '0', 'the switch is kept');
  await page.context().close();
});

test('the switch is read from local storage, on when nothing is stored', async () => {
  const off = await connectedPage({ storage: { tlr_reconn: '0' } });
  assert.equal(await off.$eval('#rcs', (e) => e.checked), false);
  await emitHost(off, 'rmclosed', LOST);
  await tick(off, 5000);
  assert.equal((await connects(off)).length, 1);
  await off.context().close();

  const on = await connectedPage();
  assert.equal(await on.$eval('#rcs', (e) => [e.checked, e.getAttribute('role')].join()), 'true,switch');
  await on.context().close();
});

test('"Batal", another phone, a typed address, "Lanjut" or the switch stop the retries; the same phone\'s row does not', async () => {
  const page = await connectedPage({ list: [A, B] });
  const cases = [
    ['Batal', () => page.click('#rcx')],
    ['another phone picked', () => page.click('#dl .dev:nth-child(2)')],
    ['an address typed', async () => { await page.click('details.man summary'); await page.fill('#mip', '127.0.0.5'); }],
    ['Lanjut', () => page.click('#nx')],
    ['the switch off', () => page.click('#rcs')],
  ];
  for (const [what, stop] of cases) {
    await page.evaluate(() => { document.getElementById('mip').value = ''; document.getElementById('rcs').checked = true; localStorage.removeItem('tlr_reconn'); });
    await sessionUp(page);
    await emitHost(page, 'rmclosed', LOST);
    // A first attempt that finds no phone, so the stop comes during a countdown after one.
    await tick(page, 1000);
    await emitHost(page, 'rmclosed', NO_ANSWER);
    const n = (await connects(page)).length;
    if (what === 'another phone picked') {
      await page.click('#dl .dev:nth-child(1)');
      assert.equal(await shown(page, '#rcl'), true, 'the retried phone\'s own row keeps the retries');
    }
    await stop();
    assert.equal(await page.$eval('#rcl', (e) => e.hidden), true, what);
    await tick(page, 70000);
    assert.equal((await connects(page)).length, n, what + ': no attempt after it');
    await page.evaluate(() => { document.getElementById('code').hidden = true; document.getElementById('find').hidden = false; });
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a refusal during a retry stops it and shows the code screen for that phone with the wrong-code text', async () => {
  const page = await connectedPage({ list: [A, B] });
  await emitHost(page, 'rmclosed', LOST);
  await tick(page, 1000);
  assert.deepEqual((await connects(page)).at(-1), ['127.0.0.2', 47830, '']);
  const disconnects = (await calls(page, 'rmDisconnect')).length;
  await line(page, { t: 'denied' });
  assert.equal(await shown(page, '#code'), true);
  assert.match(await textOf(page, '#csub'), /"Studio A"/);
  assert.equal(await textOf(page, '#cst'), WRONG_CODE);
  assert.equal(await page.$eval('#cst', (e) => e.className), 'cst err');
  assert.equal((await calls(page, 'rmDisconnect')).length, disconnects + 1);
  await tick(page, 70000);
  assert.equal((await connects(page)).length, 2, 'no attempt after the refusal');
  // Typing the code then connects to that phone as always.
  await page.type('#cd input', '654321');
  await page.click('#ok');
  assert.deepEqual((await connects(page)).at(-1), ['127.0.0.2', 47830, '654321']);

  // A retry that ends with a reason other than the two of a lost link stops too.
  await sessionUp(page);
  await emitHost(page, 'rmclosed', LOST);
  await tick(page, 1000);
  await emitHost(page, 'rmclosed', REPLACED);
  assert.equal(await page.$eval('#rcl', (e) => e.hidden), true);
  assert.equal(await textOf(page, '#fst'), REPLACED);
  await tick(page, 70000);
  assert.equal((await connects(page)).length, 4);
  await page.context().close();
});

test('the same phone id at a new address is followed, another phone is not, and the strip row scrolls back', async () => {
  const page = await connectedPage({ viewport: { width: 620, height: 640 } });
  const before = await page.evaluate(() => {
    const row = document.querySelector('#app .gr');
    row.scrollLeft = 120;
    return [row.scrollLeft, row.scrollWidth > row.clientWidth];
  });
  assert.deepEqual(before, [120, true], 'the strip row scrolls in a narrow window');
  await emitHost(page, 'rmclosed', LOST);

  // Two addresses claim the phone's id (the router gave the phone a new address, or a stranger
  // beacons its id), beside another phone: the address whose session last came up is tried
  // first, the other one next.
  await setNative(page, 'rmPhones', answer([A, { ...A, ip: '127.0.0.3', port: 47999 }, { ...B, uid: 'c3' }]));
  await tick(page, 1000);
  assert.deepEqual((await connects(page)).at(-1), ['127.0.0.2', 47830, '']);
  await emitHost(page, 'rmclosed', NO_ANSWER);
  await tick(page, 2000);
  assert.deepEqual((await connects(page)).at(-1), ['127.0.0.3', 47999, '']);
  await emitHost(page, 'rmclosed', LOST);
  await setNative(page, 'rmPhones', answer([]));
  await tick(page, 4000);
  assert.deepEqual((await connects(page)).at(-1), ['127.0.0.3', 47999, ''], 'the new address is kept once the list forgets it');

  await sessionUp(page);
  assert.equal(await page.$eval('#app .gr', (e) => e.scrollLeft), 120);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a session that comes up and drops at once does not start the waits over; one that stayed up 30 s does', async () => {
  const page = await connectedPage();
  await emitHost(page, 'rmclosed', LOST);
  for (const wait of [1, 2, 4]) {
    const before = (await connects(page)).length;
    await tick(page, wait * 1000 + 20);
    assert.equal((await connects(page)).length, before + 1, `an attempt after ${wait} s`);
    await sessionUp(page);
    await emitHost(page, 'rmclosed', LOST);
  }
  assert.equal(await textOf(page, '#rct'), 'Menyambung ulang otomatis dalam 8 s...');
  await tick(page, 8000 + 20);
  await sessionUp(page);
  await tick(page, 30000);
  await emitHost(page, 'rmclosed', LOST);
  assert.equal(await textOf(page, '#rct'), 'Menyambung ulang otomatis dalam 1 s...');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('in English the reconnect line, its button and the switch read in English', async () => {
  const page = await connectedPage({ query: '?lang=en', lang: 'en' });
  await emitHost(page, 'rmclosed', LOST);
  await tick(page, 100);
  assert.equal(await textOf(page, '#fst'), 'the connection to the phone was lost');
  assert.equal(await textOf(page, '#rct'), 'Reconnecting automatically in 1 s...');
  assert.equal(await textOf(page, '#rcx'), 'Cancel');
  assert.equal(await textOf(page, '.rcs span'), 'Reconnect automatically');
  assert.equal(await page.$eval('#amsay', (e) => e.textContent), 'Reconnecting automatically in 1 s...');
  await page.context().close();
});

test('"Batal" after an attempt went out calls it off: its late state connects nothing, its closing keeps the reason', async () => {
  const page = await connectedPage();
  await emitHost(page, 'rmclosed', LOST);
  await tick(page, 1000);
  assert.equal((await connects(page)).length, 2, 'the attempt went out');
  await page.click('#rcx');
  assert.equal((await calls(page, 'rmDisconnect')).length, 1, 'the host is told to drop it');
  await sessionUp(page);
  assert.equal(await shown(page, '#find'), true, 'the connect screen stays');
  assert.equal(await page.$eval('#on', (e) => e.hidden), true, 'no mixer');
  await emitHost(page, 'rmclosed', 'Diputus.');
  assert.equal(await textOf(page, '#fst'), LOST);
  // The user's own connect afterwards is a connection as ever.
  await page.dblclick('#dl .dev');
  await page.type('#cd input', '123456');
  await page.click('#ok');
  await sessionUp(page);
  assert.equal(await shown(page, '#on'), true);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('while a lost session is retried the phone leaving the list keeps the reason on screen', async () => {
  const page = await connectedPage();
  await emitHost(page, 'rmclosed', LOST);
  await setNative(page, 'rmPhones', answer([]));
  await tick(page, 1000);
  await emitHost(page, 'rmclosed', NO_ANSWER);
  await tick(page, 1000);
  assert.equal(await page.$$eval('#dl .dev', (e) => e.length), 0, 'the list is empty');
  assert.equal(await textOf(page, '#fst'), NO_ANSWER);
  // Stopped, the list's own text comes back with the next change of the list.
  await page.click('#rcx');
  await setNative(page, 'rmPhones', answer([B]));
  await tick(page, 1000);
  assert.equal(await textOf(page, '#fst'), '1 HP ditemukan.');
  await page.context().close();
});

test('switching the language while connected reloads in it and takes the session up again at once, the strip row where it was', async () => {
  const page = await connectedPage({ viewport: { width: 900, height: 640 } });
  await page.evaluate(() => { document.querySelector('#app .gr').scrollLeft = 120; });
  assert.equal(await page.$eval('#app .gr', (e) => e.scrollLeft), 120, 'the strip row scrolls in this window');
  const nav = page.waitForURL(/\?lang=en$/);
  await page.focus('.lng [data-l="en"]');
  await page.keyboard.press('Enter');
  await Promise.all([nav, tickThroughReload(page)]);
  await page.waitForLoadState('load');
  await tick(page, 10);
  // The reloaded page asks the same phone with the stored pairing (no code), without a wait.
  assert.deepEqual(await connects(page), [['127.0.0.2', 47830, '']]);
  await sessionUp(page);
  const r = await page.evaluate(() => ({ on: !document.getElementById('on').hidden, left: document.querySelector('#app .gr').scrollLeft,
    lang: document.documentElement.lang, again: sessionStorage.getItem('tlr_resume') }));
  assert.deepEqual(r, { on: true, left: 120, lang: 'en', again: null });
  // A later reload is a fresh start: nothing connects by itself.
  await page.reload();
  await tick(page, 10);
  assert.deepEqual(await connects(page), []);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
