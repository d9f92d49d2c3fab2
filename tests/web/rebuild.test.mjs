// What a full rebuild of the mixer may leave out without changing what the user sees.
//
// The desktop layout's measuring pass leaves undrawn what sets no size (the meter bars, the
// pictures in their fixed boxes, what is placed absolutely), so the fitted mixer must come out
// exactly as it would from a measuring pass that draws everything: the same second mount, zoom
// and frame. The real page and mixer in Chromium, with a fake host bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, emitHost, barePage } from './harness.mjs';
import { barSegments } from './meterpics.mjs';
import { fullInserts, fullSends } from '../../bench/states.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// One connected page; drawAll: the measuring pass is drawn like any other mount (its mark on #app
// is never set).
async function fitted(viewport, st, drawAll) {
  const page = await openPage(browser, {
    query: '?lang=en',
    viewport,
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true },
  });
  await page.waitForLoadState('load');
  await page.evaluate((draw) => {
    if (draw) {
      const add = DOMTokenList.prototype.add;
      DOMTokenList.prototype.add = function (...names) { return add.apply(this, names.filter((x) => x !== 'meas')); };
    }
    window.__mounts = [];
    window.__measured = [];
    const real = AM.mountMixer;
    AM.mountMixer = function (host, land, o) {
      window.__mounts.push(Object.assign({}, o));
      const r = real.apply(this, arguments);
      // What the bars of this mount show while the session measures.
      window.__measured.push(getComputedStyle(host.querySelector('.mw')).display);
      return r;
    };
  }, drawAll);
  await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'pc', name: 'Pixel', ver: '1.0.7' }));
  await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st, byp: {} } }));
  const r = await page.evaluate(() => {
    const app = document.getElementById('app'), sh = app.querySelector('.sh').getBoundingClientRect();
    return {
      mounts: window.__mounts, zoom: app.style.zoom, height: app.style.height,
      sheet: [sh.left, sh.top, sh.width, sh.height].map((x) => Math.round(x * 100) / 100),
      segments: [...app.querySelectorAll('.mt > b')].reduce((n, b) => n + Number(getComputedStyle(b).getPropertyValue('--n')), 0),
      shown: getComputedStyle(app.querySelector('.mw')).display,
      measured: window.__measured,
    };
  });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
  return r;
}

test('the fitted mixer is the same whether or not the measuring pass draws what sets no size', async () => {
  const cases = [
    [{ width: 1280, height: 820 }, {}],
    [{ width: 600, height: 738 }, { 'NAME|Guest': 'Nama yang sangat panjang sekali', CHN2: 1, AUXOFF: 'Echo' }],
    [{ width: 2400, height: 1158 }, { ADD5: 1, HIDE: 'Pad' }],
    // Every insert slot and send filled: the send rows are left undrawn, the slots are not.
    [{ width: 1280, height: 820 }, Object.assign(fullInserts(), fullSends())],
  ];
  for (const [viewport, st] of cases) {
    const what = JSON.stringify([viewport, st]);
    const quick = await fitted(viewport, st, false);
    const drawn = await fitted(viewport, st, true);
    assert.deepEqual(quick.measured, ['none', 'flex'], what + ': only the measuring pass leaves its meter wells undrawn');
    assert.deepEqual(drawn.measured, ['flex', 'flex'], what);
    assert.equal(quick.mounts.length, 2, what);
    assert.deepEqual(quick.mounts, drawn.mounts, what);
    assert.deepEqual([quick.zoom, quick.height, quick.sheet], [drawn.zoom, drawn.height, drawn.sheet], what);
    assert.equal(quick.shown, 'flex', what + ': the mixer shown draws its bars');
    assert.equal(quick.segments, drawn.segments, what);
    assert.ok(quick.segments > 0, what);
  }
});

test('a new meter bar writes only a lit count at its first drawing; dark bars are left as drawn', async () => {
  const page = await openPage(browser, {
    html: barePage(['common.js', 'i18n.js', 'strip.js', 'mixer.js'], '<div id="host" style="height:800px"></div>'),
    query: '?lang=id',
  });
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  await page.evaluate(() => {
    window.__lv = 0;
    AM.meterFn = (n, side) => (n === 'Mic 1' && side === 0 ? window.__lv : -100);
    AM.ST = {};
    AM.mountMixer(document.getElementById('host'), true, { app: true, remote: true, desktop: true });
  });
  // What each bar carries beyond the copy of the empty bar it started as, and what it shows.
  const view = () => page.evaluate(() => [...document.querySelectorAll('#host .mt')].map((bar) => ({
    written: bar.getAttribute('style'), children: bar.children.length,
  })));
  await page.clock.runFor(33);
  let bars = await view();
  assert.deepEqual(bars[0], { written: '--lit: 51;', children: 1 }, 'Mic 1 left at 0 dB');
  assert.ok(bars.slice(1).every((b) => b.written === null && b.children === 1), JSON.stringify(bars.slice(1, 3)));
  assert.equal((await barSegments(page, 'Mic 1', 0)).length, 51);
  assert.deepEqual(await barSegments(page, 'Mic 1', 1), [], 'a bar never written is dark');
  // Falling to silence darkens what was lit.
  await page.evaluate(() => { window.__lv = -100; });
  await page.clock.runFor(2000);
  bars = await view();
  assert.deepEqual(bars[0], { written: '--lit: 0;', children: 1 });
  assert.deepEqual(await barSegments(page, 'Mic 1', 0), []);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
