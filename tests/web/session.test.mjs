// The remote session on the page: lines from the phone, echoes, rebuilds, the desktop layout and
// the end of a session. The real page and mixer in Chromium, a fake host bridge, the page's timers
// on a controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, calls } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const TAG = 'pc-7f3a';
const T0 = Date.parse('2025-03-01T10:00:00Z');

// The connected page: welcome and full state from the phone. Every mount is counted.
async function session(opts = {}) {
  const page = await openPage(browser, {
    query: `?lang=${opts.lang || 'id'}`,
    viewport: opts.viewport,
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'id', computer: 'pc', ver: '1.0.7', last: '' }),
      rmSend: () => true, rmDisconnect: () => true },
  });
  await page.waitForLoadState('load');
  // A paused page clock: timers fire only when the test moves time on.
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.evaluate(() => {
    window.__mounts = [];
    window.__kinds = [];
    window.__resized = 0;
    window.addEventListener('resize', () => { window.__resized++; });
    const real = AM.mountMixer;
    AM.mountMixer = function (host, land, o) {
      window.__mounts.push(Object.assign({}, o));
      window.__kinds.push(host.classList.contains('meas') ? 'measure' : 'mount');
      return real.apply(this, arguments);
    };
  });
  if (opts.connect !== false) {
    await line(page, { t: 'welcome', tag: TAG, name: 'Pixel <b>7</b>', ver: '1.0.7', uid: 'ab12' });
    await line(page, { t: 'state', s: { st: opts.st || {}, byp: opts.byp || {} } });
  }
  return page;
}
const line = (page, msg) => emitHost(page, 'rm', typeof msg === 'string' ? msg : JSON.stringify(msg));
const mounts = (page) => page.evaluate(() => { const m = window.__mounts; window.__mounts = []; window.__kinds = []; return m; });
// The passes since the last look: 'measure' for a measuring pass, 'mount' for the mixer drawn.
const passes = (page) => page.evaluate(() => { const k = window.__kinds; window.__mounts = []; window.__kinds = []; return k; });
const sent = async (page) => (await calls(page, 'rmSend')).map((c) => c.params[0]);

test('the phone\'s echo of our own change changes nothing; the same change made on the phone is applied and rebuilt once', async () => {
  const page = await session();
  const first = await mounts(page);
  assert.equal(first.length, 2, 'the state mounts the mixer in two passes at once');
  assert.deepEqual(first[0], { app: true, remote: true, desktop: true, fdH: 300, wScale: 1 });

  await line(page, { t: 'p', k: 'FADER|Mic 1', v: -20, o: TAG });
  await line(page, { t: 'set', pl: 'Comp@Mic 1', n: 'Threshold', v: -30, o: TAG });
  await page.clock.runFor(1000);
  assert.deepEqual(await page.evaluate(() => [AM.g('FADER|Mic 1', 'absent'), AM.g('Comp@Mic 1|Threshold', 'absent')]),
    ['absent', 'absent']);
  assert.equal((await mounts(page)).length, 0, 'no rebuild for our own echo');

  // A burst from the phone: applied at once, one rebuild after the changes pause.
  await line(page, { t: 'p', k: 'FADER|Mic 1', v: -20 });
  await page.clock.runFor(100);
  await line(page, { t: 'set', pl: 'Comp@Mic 1', n: 'Threshold', v: -30, o: 'other-pc' });
  await page.clock.runFor(100);
  await line(page, { t: 'byp', id: 'Comp@Mic 1', v: 1 });
  assert.deepEqual(await page.evaluate(() => [AM.g('FADER|Mic 1'), AM.g('Comp@Mic 1|Threshold'), AM.BYP['Comp@Mic 1']]),
    [-20, -30, true]);
  assert.equal((await mounts(page)).length, 0);
  await page.clock.runFor(1000);
  assert.equal((await mounts(page)).length, 2, 'one rebuild, both passes');
  assert.equal(await page.textContent('#app .c[data-cn="Mic 1"] .vb'), '-20.0 dB');
  assert.deepEqual(await sent(page), [], 'applying the phone\'s changes sends nothing back');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('each user change goes to the phone as one line, and nothing while a rebuild runs or when not connected', async () => {
  const page = await session({ connect: false });
  await page.evaluate(() => AM.p('FADER|Mic 1', -3));
  await line(page, { t: 'welcome', tag: TAG });
  await line(page, { t: 'state', s: {} });
  await page.evaluate(() => {
    AM.p('FADER|Mic 1', -3);
    AM.set('Comp@Mic 1', 'Threshold', -12);
    AM.setByp('Comp@Mic 1', 1);
    AM.setByp('Comp@Mic 1', 0);
    AM.hook('menu', 'x', 1);
    // Whatever a mount writes through the store stays on the page.
    const real = AM.mountMixer;
    AM.mountMixer = function () { AM.p('SET|mount', 1); return real.apply(this, arguments); };
    AM.build();
    AM.mountMixer = real;
  });
  assert.deepEqual(await sent(page), [
    '{"t":"p","k":"FADER|Mic 1","v":-3}',
    '{"t":"set","pl":"Comp@Mic 1","n":"Threshold","v":-12}',
    '{"t":"byp","id":"Comp@Mic 1","v":true}',
    '{"t":"byp","id":"Comp@Mic 1","v":false}',
  ]);
  assert.equal(await page.evaluate(() => AM.g('SET|mount')), 1);
  await emitHost(page, 'rmclosed', 'sambungan ke HP terputus');
  await page.evaluate(() => AM.p('FADER|Mic 1', 0));
  assert.equal((await sent(page)).length, 4, 'after the end of the session nothing more is sent');
  await page.context().close();
});

test('a lock change from the phone is folded into LOCKS, never stored under its own key', async () => {
  const page = await session();
  const cases = [
    [undefined, 1, ['Mic 1']],
    [['Mic 1', 'Guest'], 1, ['Guest', 'Mic 1']],
    [['Mic 1', 'Guest', 'Mic 1'], 0, ['Guest']],
    ['Mic 1', '1', ['Mic 1']],
    [['Guest'], 0, ['Guest']],
  ];
  for (const [before, v, want] of cases) {
    await page.evaluate((b) => { if (b === null) delete AM.ST.LOCKS; else AM.ST.LOCKS = b; }, before === undefined ? null : before);
    await line(page, { t: 'p', k: 'LOCK|Mic 1', v });
    const r = await page.evaluate(() => [AM.ST.LOCKS, 'LOCK|Mic 1' in AM.ST]);
    assert.deepEqual(r, [want, false], JSON.stringify([before, v]));
  }
  assert.deepEqual(await sent(page), []);
  await page.context().close();
});

test('a rebuild waits while a pointer is held or an editor is open, then runs once; a resize does not wait', async () => {
  const page = await session();
  await mounts(page);
  await page.mouse.move(640, 20);
  await page.mouse.down();
  await line(page, { t: 'p', k: 'FADER|Mic 2', v: -7 });
  await page.clock.runFor(2000);
  assert.equal((await mounts(page)).length, 0, 'not under the user\'s finger');
  assert.equal(await page.evaluate(() => AM.g('FADER|Mic 2')), -7, 'the change itself is applied at once');

  // The window is resized meanwhile: that rebuild has its own timer and goes ahead.
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.waitForFunction(() => window.__resized > 0);
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), ['mount'], 'one pass: the sizes the mixer was measured at still hold');
  await page.mouse.up();
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), ['mount'], 'the postponed rebuild runs once after the release');
  await page.clock.runFor(1000);
  assert.equal((await mounts(page)).length, 0);

  await page.evaluate(() => document.querySelector('#app .ov').classList.add('open'));
  await line(page, { t: 'p', k: 'FADER|Mic 2', v: -8 });
  await page.clock.runFor(2000);
  assert.equal((await mounts(page)).length, 0, 'not inside an open editor');
  await page.evaluate(() => document.querySelector('#app .ov').classList.remove('open'));
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), ['mount']);
  await page.context().close();
});

test('a rebuild measures the mixer again only when what it draws may change size; a send is drawn in place', async () => {
  const page = await session();
  await mounts(page);
  await line(page, { t: 'p', k: 'NAME|Mic 1', v: 'Vokal utama' });
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), ['measure', 'mount'], 'a longer name');
  await line(page, { t: 'p', k: 'SEND|Mic 1|Echo', v: -10 });
  await line(page, { t: 'p', k: 'SSL|Guest|1', v: 'Reverb' });
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), [], 'the send columns are drawn again in place');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#app .c[data-cn="Guest"] .sg [data-send="1"] span')[0].textContent),
    'Reverb');
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.waitForFunction(() => window.__resized > 0);
  await page.clock.runFor(250);
  assert.deepEqual(await passes(page), ['mount'], 'a resize: the measured sizes still hold');
  await page.context().close();
});

test('meters come from the latest report, two sides per channel; mutes are set without a message back', async () => {
  const page = await session();
  await mounts(page);
  const before = await page.evaluate(() => [AM.meterFn('Mic 1'), AM.meterFn('Master', 1)]);
  assert.deepEqual(before, [-100, -100]);
  const v = Array.from({ length: 30 }, (_, i) => String(-i - 1));
  v[3] = 'x'; v[29] = '';
  const mu = Array.from({ length: 16 }, (_, i) => (i === 1 ? '1' : '0'));
  await line(page, { t: 'm', v: v.join(','), mu: mu.join(',') });
  const r = await page.evaluate(() => ({
    mic1: [AM.meterFn('Mic 1', 0), AM.meterFn('Mic 1', 1), AM.meterFn('Mic 1')],
    mic2: [AM.meterFn('Mic 2', 0), AM.meterFn('Mic 2', 1)],
    guest2: [AM.meterFn('Guest 2', 0), AM.meterFn('Guest 2', 1)],
    ch5: AM.meterFn('Channel 5'), nobody: AM.meterFn('Nobody'),
    mute2: AM.g('MUTE|Mic 2'), mute1: AM.g('MUTE|Mic 1', 0),
    pressed: document.querySelector('#app .c[data-cn="Mic 2"] .mb').getAttribute('aria-pressed'),
  }));
  assert.deepEqual(r.mic1, [-1, -2, -1]);
  assert.equal(r.mic2[0], -3);
  assert.ok(Number.isNaN(r.mic2[1]), 'a non-numeric entry is no number');
  assert.equal(r.guest2[0], -29);
  assert.ok(Number.isNaN(r.guest2[1]), 'an empty entry is no number');
  assert.deepEqual([r.ch5, r.nobody], [-100, -100]);
  assert.deepEqual([r.mute2, r.mute1, r.pressed], [1, 0, 'true']);
  await page.clock.runFor(1000);
  assert.equal((await mounts(page)).length, 0, 'meters and mutes never rebuild');
  assert.deepEqual(await sent(page), []);
  await page.context().close();
});

// A stand-in mixer of n strips of a given width whose sheet is 100 px taller than its faders, so
// the layout figures can be checked by hand.
async function fixtureMixer(page, n, width) {
  await page.evaluate(([n, width]) => {
    AM.mountMixer = function (host, land, o) {
      window.__mounts.push(Object.assign({}, o));
      host.textContent = '';
      const row = AM.h('div', { class: 'gr', style: 'display:flex;overflow:auto;gap:0' });
      for (let i = 0; i < n; i++) row.appendChild(AM.h('div', { style: 'flex:none;height:10px;width:' + Math.round(width * o.wScale) + 'px' }));
      host.appendChild(AM.h('div', { class: 'sh', style: 'box-sizing:border-box;padding:0;border:0;max-width:100%;height:' + (o.fdH + 100) + 'px' }, row));
      return {};
    };
  }, [n, width]);
}

test('the mixer is zoomed to the window: 1 up to 700 px of height, 1.6 from 1120 px, never below 0.8', async () => {
  // [window, dock height, expected zoom, width scale, fader height, #app height]
  const cases = [
    [{ width: 1600, height: 738 }, 0, 1, 1.309, 565, 700],
    [{ width: 2400, height: 1158 }, 0, 1.6, 1.228, 565, 700],
    [{ width: 1280, height: 900 }, 0, 1.021, 1, 702, 844.2],
    [{ width: 600, height: 738 }, 0, 0.8, 1, 731, 875],
    [{ width: 1600, height: 838 }, 100, 1, 1.309, 565, 700],
  ];
  for (const [viewport, dock, z, ws, fdH, appH] of cases) {
    const page = await session({ viewport, connect: false });
    await fixtureMixer(page, 14, 80);
    if (dock) await page.evaluate((h) => { const d = document.getElementById('dock'); d.hidden = false; d.style.height = h + 'px'; }, dock);
    await line(page, { t: 'state', s: {} });
    const m = await mounts(page);
    const app = await page.evaluate(() => { const a = document.getElementById('app'); return { zoom: Number(a.style.zoom), h: parseFloat(a.style.height), cls: a.className }; });
    const label = JSON.stringify(viewport) + ' dock ' + dock;
    assert.equal(m.length, 2, label);
    assert.deepEqual([m[0].fdH, m[0].wScale], [300, 1]);
    assert.ok(Math.abs(app.zoom - z) < 1e-3, label + ' zoom ' + app.zoom);
    assert.ok(Math.abs(m[1].wScale - ws) < 1e-3, label + ' width scale ' + m[1].wScale);
    assert.equal(m[1].fdH, fdH, label);
    assert.ok(Math.abs(app.h - appH) < 0.2, label + ' height ' + app.h);
    assert.match(app.cls, /\bland\b/);
    assert.match(app.cls, /\bdesk\b/);
    await page.context().close();
  }
});

test('a rebuild keeps the strip row where the user scrolled it; no sheet means one pass only', async () => {
  const page = await session({ viewport: { width: 600, height: 738 }, connect: false });
  await fixtureMixer(page, 14, 80);
  await line(page, { t: 'state', s: {} });
  await mounts(page);
  await page.evaluate(() => { document.querySelector('#app .gr').scrollLeft = 100; AM.build(); });
  assert.equal(await page.evaluate(() => document.querySelector('#app .gr').scrollLeft), 100);
  await mounts(page);
  await page.evaluate(() => { AM.mountMixer = (host, land, o) => { window.__mounts.push(o); }; AM.build(); });
  assert.equal((await mounts(page)).length, 1, 'the measuring pass drew no sheet: no second pass');
  assert.equal(await page.evaluate(() => document.getElementById('app').style.zoom), '1');
  await page.context().close();
});

test('the status bar says when the phone sends no dock within five seconds', async () => {
  for (const [ctl, want] of [[false, 'Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP'], [true, 'Tersambung.']]) {
    const page = await session();
    assert.equal(await page.textContent('#ost'), 'Tersambung.');
    if (ctl) await line(page, { t: 'ctl', b: [], p: [], pl: 0 });
    await page.clock.runFor(4900);
    assert.equal(await page.textContent('#ost'), 'Tersambung.');
    await page.clock.runFor(200);
    assert.equal(await page.textContent('#ost'), want, 'ctl ' + ctl);
    await page.context().close();
  }
});

test('the welcome names the phone as text and a new state replaces the mirror', async () => {
  const page = await session({ st: { 'FADER|Mic 1': -9, 'Comp@Mic 1|Ratio': 3 }, byp: { 'Comp@Mic 1': true } });
  assert.equal(await page.textContent('#pname'), 'Pixel <b>7</b> · Tolva Mobile 1.0.7');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#pname b').length), 0);
  const shown = await page.evaluate(() => ({ conn: document.body.classList.contains('conn'),
    cx: document.getElementById('cx').hidden, on: document.getElementById('on').hidden }));
  assert.deepEqual(shown, { conn: true, cx: true, on: false });
  await page.evaluate(() => { AM._init['Comp@Mic 1'] = true; });
  await mounts(page);
  await line(page, { t: 'state', s: { st: { 'FADER|Mic 2': -1 } } });
  const r = await page.evaluate(() => ({ st: AM.ST, byp: AM.BYP, init: Object.keys(AM._init) }));
  assert.deepEqual(r.st['FADER|Mic 1'], undefined);
  assert.equal(r.st['FADER|Mic 2'], -1);
  assert.deepEqual(r.byp, {});
  assert.ok(!r.init.includes('Comp@Mic 1'), 'defaults are filled again on demand');
  assert.equal((await mounts(page)).length, 2, 'a further state rebuilds at once');
  await page.context().close();
});

test('lines that are no JSON object or of no known type are ignored', async () => {
  const page = await session();
  const keys = await page.evaluate(() => Object.keys(AM.ST).length);
  for (const l of ['not json', '[1,2]', 'null', '42', '{"t":"zzz","k":"FADER|Mic 1","v":1}', '{"t":"p"}',
    '{"t":"set","v":1}', '{"t":"toString"}', '{"t":"__proto__"}', '{"k":"FADER|Mic 1","v":1}']) await line(page, l);
  await page.clock.runFor(1000);
  assert.equal(await page.evaluate(() => Object.keys(AM.ST).length), keys);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

// [what happened before, reason] -> where the page ends and how the reason shows.
test('the end of a session shows its reason where the user is', async () => {
  const onCode = () => { document.getElementById('find').hidden = true; document.getElementById('code').hidden = false; };
  const cases = [
    ['connected', 'sambungan ke HP terputus', { on: true, find: false, code: true, fst: ['sambungan ke HP terputus', 'cst err'] }],
    ['connected', '', { on: true, find: false, code: true, fst: ['Terputus.', 'cst err'] }],
    ['code', 'HP tidak menjawab di 127.0.0.1:1', { on: true, find: true, code: false, cst: ['HP tidak menjawab di 127.0.0.1:1', 'cst err'] }],
    ['denied', 'ditolak', { on: true, find: true, code: false,
      cst: ['Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).', 'cst err'] }],
    ['find', 'HP tidak menjawab di 127.0.0.1:1', { on: true, find: false, code: true, fst: ['HP tidak menjawab di 127.0.0.1:1', 'cst'] }],
  ];
  for (const [was, reason, want] of cases) {
    const page = await session({ connect: was === 'connected' });
    if (was === 'code' || was === 'denied') await page.evaluate(onCode);
    if (was === 'denied') await line(page, { t: 'denied' });
    await emitHost(page, 'rmclosed', reason);
    const r = await page.evaluate(() => {
      const el = (id) => document.getElementById(id);
      return { on: el('on').hidden, find: el('find').hidden, code: el('code').hidden,
        fst: [el('fst').textContent, el('fst').className], cst: [el('cst').textContent, el('cst').className],
        conn: document.body.classList.contains('conn') };
    });
    for (const k of Object.keys(want)) assert.deepEqual(r[k], want[k], was + ' ' + k);
    assert.equal(r.conn, false);
    if (was === 'denied') {
      assert.equal((await calls(page, 'rmDisconnect')).length, 1);
      await emitHost(page, 'rmclosed', 'HP tidak menjawab di 127.0.0.1:1');
      assert.equal(await page.textContent('#cst'), 'HP tidak menjawab di 127.0.0.1:1', 'the wrong-code text holds only once');
    }
    await page.context().close();
  }
});

test('a refusal in the phone\'s own words (its pause after wrong codes) shows those words, not "Wrong code"', async () => {
  const PAUSE = 'Terlalu banyak kode salah, coba lagi dalam 7 detik';
  const WRONG = 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).';
  const cases = [
    ['id', PAUSE, PAUSE],
    ['en', PAUSE, 'Too many wrong codes, try again in 7 s'],
    ['id', '<img src=x onerror="window.__hit=1">', '<img src=x onerror="window.__hit=1">'], // text, never markup
    ['id', '', WRONG],
    ['id', 42, WRONG],
    ['id', 'x'.repeat(301), WRONG],
  ];
  for (const [lang, why, shown] of cases) {
    const page = await session({ connect: false, lang });
    await page.evaluate(() => { document.getElementById('find').hidden = true; document.getElementById('code').hidden = false; });
    await line(page, { t: 'denied', why });
    await emitHost(page, 'rmclosed', 'ditolak');
    assert.equal(await page.textContent('#cst'), shown, `${lang} ${String(why).slice(0, 40)}`);
    assert.equal(await page.getAttribute('#cst', 'class'), 'cst err');
    assert.equal(await page.evaluate(() => document.querySelector('#cst').children.length + (window.__hit || 0)), 0);
    await page.context().close();
  }
});

test('while the keyring is slow the code screen says so, and a pairing it did not keep is said once', async () => {
  const WAIT = 'Menunggu keyring sistem... Bila sistem meminta kata sandi keyring, jawab di jendelanya.';
  const page = await session({ connect: false });
  await page.evaluate(() => {
    document.getElementById('find').hidden = true; document.getElementById('code').hidden = false;
    document.getElementById('cst').textContent = 'Menyambung...';
  });
  for (const junk of [42, null, 'other', 'toString', '__proto__']) await emitHost(page, 'rmstore', junk);
  assert.equal(await page.textContent('#cst'), 'Menyambung...');
  await emitHost(page, 'rmstore', 'waiting');
  assert.equal(await page.textContent('#cst'), WAIT);
  await emitHost(page, 'rmstore', 'answered');
  assert.equal(await page.textContent('#cst'), 'Menyambung...');

  await emitHost(page, 'rmstore', 'unsaved-noanswer');
  await line(page, { t: 'welcome', tag: TAG, name: 'HP', ver: '1.0.7', uid: 'ab12' });
  await line(page, { t: 'state', s: { st: {}, byp: {} } });
  const notice = 'Tersambung. Pasangan ini tidak diingat (keyring sistem tidak menjawab). Lain kali ketik kode lagi.';
  assert.deepEqual([await page.textContent('#ost'), await page.getAttribute('#ost', 'class')], [notice, 'cst err']);
  // Once: a later state of the same session, and the next session, read as usual.
  await line(page, { t: 'state', s: { st: {}, byp: {} } });
  assert.equal(await page.textContent('#ost'), 'Tersambung.');
  await page.context().close();

  const en = await session({ connect: false, lang: 'en' });
  await emitHost(en, 'rmstore', 'unsaved-refused');
  await line(en, { t: 'state', s: { st: {}, byp: {} } });
  await en.waitForFunction(() => document.getElementById('ost').textContent.startsWith('Connected. This'));
  assert.equal(await en.textContent('#ost'),
    'Connected. This pairing is not remembered (the system keyring refused or failed). Type the code again next time.');
  await en.context().close();
});

test('Putuskan returns to the phone list with "Diputus." in red and sends nothing to the phone', async () => {
  const page = await session();
  await page.click('#dc');
  const r = await page.evaluate(() => ({ fst: document.getElementById('fst').textContent, cls: document.getElementById('fst').className,
    find: document.getElementById('find').hidden, on: document.getElementById('on').hidden }));
  assert.deepEqual(r, { fst: 'Diputus.', cls: 'cst err', find: false, on: true });
  assert.equal((await calls(page, 'rmDisconnect')).length, 1);
  await page.evaluate(() => AM.p('FADER|Mic 1', 0));
  assert.deepEqual(await sent(page), []);
  // A line still on its way from the left connection is applied to the mirror, but the hook stays shut.
  await line(page, { t: 'p', k: 'FADER|Mic 1', v: -2 });
  assert.equal(await page.evaluate(() => AM.g('FADER|Mic 1')), -2);
  await page.context().close();
});

test('meter levels start anew with each session: a new connection reads -100 until its first report', async () => {
  const page = await session();
  const levels = () => page.evaluate(() => [AM.meterFn('Mic 1', 0), AM.meterFn('Mic 1', 1), AM.meterFn('Master')]);
  const report = () => line(page, { t: 'm', v: Array.from({ length: 30 }, () => '-6').join(',') });
  const ends = [
    ['Putuskan', () => page.click('#dc')],
    ['the host\'s closing', () => emitHost(page, 'rmclosed', 'sambungan ke HP terputus')],
    ['a new welcome without an end seen', async () => {}],
  ];
  for (const [what, end] of ends) {
    await report();
    assert.deepEqual(await levels(), [-6, -6, -6], what);
    await end();
    await line(page, { t: 'welcome', tag: TAG, name: 'Pixel', ver: '1.0.7' });
    await line(page, { t: 'state', s: { st: {}, byp: {} } });
    assert.deepEqual(await levels(), [-100, -100, -100], what);
  }
  await page.context().close();
});

test('a meter entry that is no finite number reads as silence for that report, and the next one lights the bar', async () => {
  const page = await session();
  const lit = () => page.evaluate(() => {
    // The bar's lit count and segment count (its picture: meters.test.mjs).
    const bar = document.querySelector('#app .c[data-cn="Mic 1"] .mt');
    return [Number(getComputedStyle(bar).getPropertyValue('--lit')) || 0, Number(getComputedStyle(bar.firstChild).getPropertyValue('--n'))];
  });
  const v = Array.from({ length: 30 }, () => '-100');
  v[0] = 'Infinity'; v[1] = '-Infinity'; v[2] = 'NaN'; v[3] = '1e999';
  await line(page, { t: 'm', v: v.join(',') });
  const r = await page.evaluate(() => [AM.meterFn('Mic 1', 0), AM.meterFn('Mic 1', 1), AM.meterFn('Mic 2', 0), AM.meterFn('Mic 2', 1)]);
  assert.ok(r.every(Number.isNaN), 'no number kept: ' + JSON.stringify(r));
  await page.clock.runFor(100);
  assert.equal((await lit())[0], 0, 'dark while it reports no number');
  v[0] = '0';
  await line(page, { t: 'm', v: v.join(',') });
  await page.clock.runFor(100);
  const [n, all] = await lit();
  assert.equal(n, Math.round(0.8 * all), '0 dB lights the bar to the fader law position');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
