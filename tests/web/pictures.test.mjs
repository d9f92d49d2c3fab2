// Effect pictures and the touch EQ graph, in Chromium on a bare page with a scripted store and
// real pointer, key and wheel input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(['common.js', 'i18n.js'], '<div id="host" style="width:720px"></div>'),
    query: '?lang=id' });
});
after(async () => { await browser.close(); });

// Runs one picture maker on the given values and answers what probe (page-side source, given the
// parsed picture) reads from it.
function picture(base, values, probe, pageIndex = 0, p = page) {
  return p.evaluate(([base, values, probe, pageIndex]) => {
    const V = (n) => (Object.prototype.hasOwnProperty.call(values, n) ? values[n] : AM.V(base + '@Mic 1', n));
    AM.ST = {}; AM._init = {};
    const markup = AM.G[base](V, pageIndex);
    const doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
    const q = (sel) => Array.from(doc.querySelectorAll(sel));
    const num = (el, a) => Number(el.getAttribute(a));
    // The points of a path written as M x y L x y ...
    const pts = (el) => el.getAttribute('d').match(/-?[\d.]+ -?[\d.]+/g).map((s) => s.split(' ').map(Number));
    const texts = () => q('text').map((t) => t.textContent);
    return (0, eval)('(' + probe + ')')({ doc, q, num, pts, texts, markup });
  }, [base, values, probe.toString(), pageIndex]);
}

const NO_PICTURE = ['Transposer', 'Pitch Corrector', 'Distortion', 'AutoPan', 'Phaser', 'Flanger', 'Plurion', 'Tremolo'];

test('every listed plug-in draws a 340 by 130 picture from its values; the others leave the area empty', async () => {
  const r = await page.evaluate((none) => {
    const host = document.getElementById('host'), out = {};
    for (const base of Object.keys(AM.PL)) {
      AM.ST = {}; AM._init = {}; AM.H = {};
      AM.mountEditor(host, base + '@Mic 1');
      const svg = host.querySelector('.gph > svg');
      out[base] = { maker: typeof AM.G[base] === 'function', box: svg ? svg.getAttribute('viewBox') : '',
        nan: /NaN|Infinity/.test(host.querySelector('.gph').innerHTML) };
    }
    return { out, live: AM.GLIVE, cols: AM.EQ_BAND_COL, none };
  }, NO_PICTURE);
  for (const [base, o] of Object.entries(r.out)) {
    const want = base === 'EQ' ? '0 0 360 190' : NO_PICTURE.includes(base) || base === 'Denoise' ? '' : '0 0 340 130';
    assert.equal(o.box, want, base);
    assert.equal(o.maker, want === '0 0 340 130', base + ' picture maker');
    assert.equal(o.nan, false, base);
  }
  assert.deepEqual(r.live, { Harm: true });
  assert.deepEqual(r.cols, ['#e8963a', '#e0c040', '#40c0a0', '#70a0e0', '#b080e0', '#e06090']);
});

test('values of the wrong type from the phone never reach the markup as anything but numbers', async () => {
  const junk = '"><img src=x onerror="window.__pwned=1">';
  const faults = await page.evaluate((junk) => {
    const out = [];
    for (const base of Object.keys(AM.G)) {
      const V = () => junk;
      const markup = AM.G[base](V, 0);
      const doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
      if (doc.querySelector('parsererror')) out.push(base + ': not well formed');
      if (/NaN|Infinity|onerror|<img/.test(markup)) out.push(base + ': ' + markup.slice(0, 80));
      if (doc.documentElement.getAttribute('viewBox') !== '0 0 340 130') out.push(base + ': view box');
    }
    return out;
  }, junk);
  assert.deepEqual(faults, []);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

// Each case: plug-in, values, page index, a probe reading the picture, the expected reading.
const CASES = [
  // Comp: 0 dB in at threshold -20, ratio 4, hard knee gives -15 out; the threshold line at -20.
  ['Comp', { Threshold: -20, Ratio: 4, Knee: 0, Makeup: 0 }, 0,
    (o) => [o.pts(o.q('path')[0]).at(-1), o.num(o.q('line[stroke="#e0c040"]')[0], 'x1')], [[320, 44.36], 220]],
  // Inside a 6 dB knee at the threshold (-15): 0.5625 dB below the input.
  ['Comp', { Threshold: -15, Ratio: 4, Knee: 6, Makeup: 0 }, 0, (o) => o.pts(o.q('path')[0])[120], [245, 45.28]],
  // Makeup lifts the curve; the output is clamped at +6 dB (the top, y 10).
  ['Comp', { Threshold: 0, Ratio: 1, Knee: 0, Makeup: 24 }, 0, (o) => o.pts(o.q('path')[0]).at(-1)[1], 10],
  ['Comp', {}, 0, (o) => o.texts(), ['Out dB', 'In dB']],
  // Expander: below the threshold the larger of input - range and the expanded level.
  ['Expander', { Threshold: -40, Ratio: 3, Range: 40 }, 0,
    (o) => [o.pts(o.q('path')[0])[60], o.pts(o.q('path')[0])[0][1], o.q('line').length], [[132.5, 104.5], 118, 9 + 9 + 2]],
  ['Limiter', { Gain: 6, Ceiling: -3 }, 0,
    (o) => [o.texts(), o.num(o.q('line[stroke="#e04040"]')[0], 'y1'), o.pts(o.q('path')[0])[0][1]],
    [['Ceiling -3.0 dB'], 33.14, 102.57]],
  ['De-Esser', { Frequency: 6000, Q: 1.5, Threshold: -30, Range: 12 }, 0,
    (o) => { const r = o.q('rect')[0]; return [o.num(r, 'width'), o.num(r, 'opacity'), o.num(r, 'x') + 14, o.texts()]; },
    [28, 0.25, 20 + 300 * Math.log(6) / Math.log(20), ['1k', '3k', '6k', '10k', 'Thresh -30.0 dB']]],
  ['Multiband', {}, 2,
    (o) => [o.q('rect').map((r) => r.getAttribute('opacity')), o.texts()],
    [['0.28', '0.55', '0.28', '0.28'], ['Low', '2.5:1', 'Low-Mid', '2.3:1', 'Mid', '2.0:1', 'High', '1.8:1']]],
  // A band's bar: 1 pixel inside its edges, its top from threshold and gain.
  ['Multiband', { 'Low Thresh': 0, 'Low Gain': 24, 'Low / Low-Mid': 120 }, 0,
    (o) => { const r = o.q('rect')[0]; return [o.num(r, 'x'), o.num(r, 'y'), o.num(r, 'x') + o.num(r, 'width')]; },
    [21, 13.6, 20 + 300 * Math.log(3) / Math.log(250) - 1]],
  ['Stereo Wider', { Width: 100 }, 0, (o) => [o.num(o.q('ellipse')[0], 'rx'), o.num(o.q('ellipse')[0], 'ry'), o.texts()],
    [70, 50, ['L', 'R', 'Width 100%']]],
  ['Stereo Wider', { Width: 200 }, 0, (o) => o.num(o.q('ellipse')[0], 'rx'), 130],
  ['Stereo Wider', { Width: 0 }, 0, (o) => o.num(o.q('ellipse')[0], 'rx'), 1],
  ['Stereo Wider', { Width: 150, Mono: 1 }, 0, (o) => [o.num(o.q('ellipse')[0], 'rx'), o.num(o.q('ellipse')[0], 'ry')], [1, 55]],
  ['Feedback Killer', { 'Max Notches': 3, Depth: 12 }, 0,
    (o) => [o.q('line[stroke-width="3"]').length, o.q('circle').map((c) => o.num(c, 'cy')), o.texts().at(-1)],
    [3, [50, 50, 50], 'Notch (merah) muncul otomatis saat feedback terdeteksi']],
  ['Hum Remover', { Mains: 0, Harmonics: 3, Depth: 30 }, 0,
    (o) => [o.q('line[stroke-width="3"]').map((l) => o.num(l, 'y2')), o.texts().at(-1)],
    [[58, 58, 58], 'Notch pada 50 Hz dan harmonik']],
  ['Hum Remover', { Mains: 2, Harmonics: 8 }, 0,
    (o) => [o.q('line[stroke-width="3"]').length, o.texts().at(-1)], [8, 'Notch pada 60 Hz dan harmonik (Auto)']],
  // Echo: repeats while the level stays above 0.04, at most eight.
  ['Echo', { Feedback: 35, Base: 1 }, 0, (o) => [o.q('rect').length, o.texts()[0]],
    [4, 'Ulangan echo \u00b7 jarak = 375 ms (ikut tempo)']],
  ['Echo', { Feedback: 95 }, 0, (o) => o.q('rect').length, 8],
  ['Echo', { Feedback: 0 }, 0, (o) => o.q('rect').map((r) => r.getAttribute('fill')), ['#70a0e0']],
  ['Echo', { Base: 0, Time: 100, Feedback: 50 }, 0,
    (o) => [o.num(o.q('rect')[1], 'x'), o.num(o.q('rect')[1], 'height'), o.texts()[0]],
    [53.25, 47.5, 'Ulangan echo \u00b7 jarak = 100 ms']],
  ['Reverb', { 'Pre-Delay': 200, Decay: 2 }, 0, (o) => [o.q('path')[0].getAttribute('d').slice(0, 21), o.texts()[0]],
    ['M20 118L80 118L80 20Q', 'Peluruhan \u00b7 Decay 2.0 s \u00b7 Pre-Delay 200 ms']],
  ['Chorus', { Voices: 4, Rate: 0.6 }, 0, (o) => [o.q('path').map((p) => p.getAttribute('stroke')), o.texts()[0]],
    [['#70a0e0', '#40c040', '#e8963a', '#b080e0'], 'Modulasi tiap voice \u00b7 Rate 0.60 Hz']],
  ['Ducking', { Range: -12 }, 0, (o) => o.texts(), ['Input key', 'Channel ini turun 12 dB saat input key berbunyi']],
  // Bass Booster in Boost mode peaks at its boost frequency by 80 x amount.
  ['Bass Booster', { Mode: 1, Amount: 50, 'Boost Freq': 55 }, 0,
    (o) => {
      const p = o.pts(o.q('path')[1]), top = p.reduce((a, b) => (b[1] < a[1] ? b : a));
      return [Math.round(top[1]), Math.abs(top[0] - (20 + 300 * Math.log(55 / 20) / Math.log(15))) < 2];
    }, [64, true]],
];

test('each picture draws its settings as the numbers say', async () => {
  for (const [base, values, pg, probe, want] of CASES) {
    const got = await picture(base, values, probe, pg);
    const round = (x) => (typeof x === 'number' ? Math.round(x * 100) / 100 : Array.isArray(x) ? x.map(round) : x);
    assert.deepEqual(round(got), round(want), `${base} ${JSON.stringify(values)}`);
  }
});

test('the Harmonizer picture plays its melody by the clock: sung key blue, the voices green, C6 inside the picture', async () => {
  const cases = [
    // [time in ms, values, sung note name, keys filled green with their labels, top line]
    [0, { Voices: 2 }, 'E4', { 68: 'V1', 71: 'V2' }, 'Key: C major (musik)'],
    [3 * 750, { Voices: 4 }, 'C5', { 76: 'V1', 79: 'V2', 69: 'V3', 84: 'V4' }, 'Key: C major (musik)'],
    // 62 - 3 = 59 stays; 62 + 12 = 74; with Key Mode Manual the chosen key is shown.
    [7 * 750 + 100, { Voices: 1, 'Key Mode': 0, Key: 9 }, 'D4', { 66: 'V1' }, 'Key: A (manual)'],
  ];
  for (const [now, values, name, voices, top] of cases) {
    const r = await page.evaluate(([now, values]) => {
      const real = Date.now;
      Date.now = () => now;
      try {
        AM.ST = {}; AM._init = {};
        const V = (n) => (n in values ? values[n] : AM.V('Harm', n));
        const doc = new DOMParser().parseFromString(AM.G.Harm(V, 0), 'image/svg+xml');
        const rects = Array.from(doc.querySelectorAll('rect'));
        // Keys are drawn in note order, white keys first: rebuild the note of each rectangle.
        const notes = [];
        for (let n = 48; n <= 84; n++) if (![1, 3, 6, 8, 10].includes(n % 12)) notes.push(n);
        for (let n = 48; n <= 84; n++) if ([1, 3, 6, 8, 10].includes(n % 12)) notes.push(n);
        const fill = {};
        rects.forEach((r, i) => { fill[notes[i]] = r.getAttribute('fill'); });
        const texts = Array.from(doc.querySelectorAll('text')).map((t) => t.textContent);
        const right = Math.max(...rects.map((r) => Number(r.getAttribute('x')) + Number(r.getAttribute('width'))));
        return { fill, texts, right, keys: rects.length };
      } finally { Date.now = real; }
    }, [now, values]);
    assert.equal(r.keys, 37, 'C3 to C6');
    assert.ok(r.right <= 340, 'the keyboard ends inside the picture: ' + r.right);
    assert.equal(r.texts[0], top);
    assert.equal(r.texts[1], 'Nada vokal (biru) dan voice harmoni (hijau) bergerak mengikuti nyanyian  [contoh]');
    assert.equal(r.texts[2], name);
    const green = Object.keys(r.fill).filter((n) => r.fill[n] === '#40c040').map(Number).sort((a, b) => a - b);
    assert.deepEqual(green, Object.keys(voices).map(Number).sort((a, b) => a - b), name + ' voices');
    assert.deepEqual(r.texts.slice(3).sort(), Object.values(voices).sort());
    assert.equal(Object.values(r.fill).filter((c) => c === '#70a0e0').length, 1, 'one sung key');
  }
});

test('the Harmonizer editor redraws its picture as the demonstration moves on', async () => {
  await page.evaluate(() => {
    window.__realNow = window.__realNow || Date.now;
    window.__t = 0;
    Date.now = () => window.__t;
    AM.ST = {}; AM._init = {}; AM.H = {};
    AM.mountEditor(document.getElementById('host'), 'Harm');
  });
  const sung = () => page.evaluate(() => document.querySelectorAll('#host .gph text')[2].textContent);
  try {
    assert.equal(await sung(), 'E4');
    await page.evaluate(() => { window.__t = 750; });
    await page.waitForFunction(() => document.querySelectorAll('#host .gph text')[2].textContent === 'G4');
  } finally {
    await page.evaluate(() => { Date.now = window.__realNow; });
  }
});

// ---- the touch EQ ----

async function mountEq(values = {}, id = 'EQ@Mic 1', p = page) {
  await p.evaluate(([id, values]) => {
    AM.ST = {}; AM.BYP = {}; AM._init = {}; AM.H = {};
    window.__sent = [];
    AM.hook = (...a) => window.__sent.push(a);
    for (const [k, v] of Object.entries(values)) AM.ST[id + '|' + k] = v;
    document.getElementById('amsay').textContent = '';
    window.__ed = AM.mountEditor(document.getElementById('host'), id);
  }, [id, values]);
}
// Client coordinates of a frequency and gain on the graph.
async function at(f, g, p = page) {
  const r = await p.locator('#host svg.eqg').boundingBox();
  const vx = 26 + 320 * Math.log(f / 20) / Math.log(1000), vy = 93 - g / 18 * 79;
  return [r.x + vx * r.width / 360, r.y + vy * r.height / 190];
}
const eqv = (n, id = 'EQ@Mic 1', p = page) => p.evaluate(([id, n]) => AM.ST[id + '|' + n], [id, n]);
const chip = (p = page) => p.evaluate(() => document.querySelector('#host .pg div.on').textContent);
const handle = (name) => `#host svg.eqg [aria-label="${name}"]`;

test('pressing the empty graph switches on the first band that is off there and selects it; with all six on it does nothing', async () => {
  await mountEq({ 'B4 On': 0, 'B5 On': 0, 'B6 On': 0 });
  const [x, y] = await at(1500, 6);
  await page.mouse.click(x, y);
  assert.equal(await eqv('B4 On'), 1);
  assert.ok(Math.abs((await eqv('B4 Freq')) / 1500 - 1) < 0.03, 'frequency where pressed');
  assert.ok(Math.abs((await eqv('B4 Gain')) - 6) < 0.4, 'gain where pressed');
  assert.equal(await eqv('B5 On'), 0);
  assert.equal(await chip(), 'B4');
  const s = await page.evaluate(() => ({ r: document.querySelector('#host [aria-label="Band 4"] circle:last-child').getAttribute('r'),
    vt: document.querySelector('#host [aria-label="Band 5"]').getAttribute('aria-valuetext') }));
  assert.deepEqual(s, { r: '9', vt: 'B5 mati' });

  await mountEq();
  const [x2, y2] = await at(1500, -9);
  await page.mouse.click(x2, y2);
  assert.deepEqual(await page.evaluate(() => window.__sent), [], 'nothing changes, nothing is sent');
  assert.equal(await chip(), 'HP');
});

test('dragging a handle sets frequency and gain unrounded within its range, switching it on, with a read-out', async () => {
  await mountEq({ 'B2 On': 0, 'B2 Q': 1.5 });
  const [x, y] = await at(250, 0);
  await page.mouse.move(x, y);
  await page.mouse.down();
  assert.equal(await eqv('B2 On'), 1, 'pressed on');
  const [x1, y1] = await at(1000, 6);
  await page.mouse.move(x1, y1, { steps: 5 });
  const ro = await page.evaluate(() => {
    const t = document.querySelector('#host svg.eqg text[style*="pre"]');
    return { shown: t.parentNode.style.display !== 'none', text: t.textContent };
  });
  const f = await eqv('B2 Freq'), g = await eqv('B2 Gain');
  assert.ok(Math.abs(f / 1000 - 1) < 0.03 && Math.abs(g - 6) < 0.4, `${f} Hz ${g} dB`);
  assert.ok(!Number.isInteger(f) || !Number.isInteger(g * 10), 'values stored as the pointer gives them');
  const signed = g.toFixed(1);
  assert.deepEqual(ro, { shown: true, text: (f >= 1000 ? (f / 1000).toFixed(2) + ' kHz' : Math.round(f) + ' Hz') +
    '  +' + signed + ' dB  Q 1.50' });
  // Far beyond the plot: clamped to 20 kHz and +18 dB.
  await page.mouse.move(x1 + 2000, y1 - 2000, { steps: 3 });
  assert.deepEqual([await eqv('B2 Freq'), await eqv('B2 Gain')], [20000, 18]);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.querySelector('#host svg.eqg text[style*="pre"]').parentNode.style.display), 'none');
  assert.equal(await chip(), 'B2');
  assert.equal(await page.evaluate(() => document.body.classList.contains('knobdrag')), false);

  // The filters keep their own ranges: HP up to 1 kHz, LP down to 1 kHz, neither has a gain.
  for (const [name, key, from, to, want] of [['Filter HP', 'HP', 30, 15000, 1000], ['Filter LP', 'LP', 16000, 30, 1000]]) {
    await mountEq();
    const [a, b] = await at(from, 0);
    await page.mouse.move(a, b);
    await page.mouse.down();
    const [c, d] = await at(to, 12);
    await page.mouse.move(c, d, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual([await eqv(key + ' On'), await eqv(key + ' Freq'), await eqv(key + ' Gain')], [1, want, undefined], name);
  }
});

test('a drag on the graph is one undo step per value it moved, however long it lasts', async () => {
  await mountEq({ 'B4 On': 0, 'B5 On': 0, 'B6 On': 0, 'B3 Gain': 2 });
  // Press the empty plot (band 4 comes on there) and drag it around for a while.
  const [x, y] = await at(4000, -6);
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 40; i++) await page.mouse.move(x + (i % 7) * 9, y - (i % 5) * 7);
  await page.mouse.up();
  const sent = await page.evaluate(() => window.__sent.length);
  assert.ok(sent > 40, 'every move reaches the phone');
  const steps = await page.evaluate(() => AM.H['EQ@Mic 1'].u.map((e) => [e.n, e.o]));
  assert.deepEqual(steps, [['B4 On', 0], ['B4 Freq', 2500], ['B4 Gain', 0]]);
  const undo = page.locator('#host .etb button').first();
  for (let i = 0; i < 3; i++) await undo.click();
  assert.deepEqual([await eqv('B4 On'), await eqv('B4 Freq'), await eqv('B4 Gain')], [0, 2500, 0]);
  assert.equal(await undo.isDisabled(), true);
});

test('the response curve sums the bands that are on, the filters and the output gain, clamped to 18 dB', async () => {
  const curve = (values) => page.evaluate((values) => {
    AM.ST = {}; AM._init = {};
    for (const [k, v] of Object.entries(values)) AM.ST['EQ|' + k] = v;
    const host = document.createElement('div');
    document.body.appendChild(host);
    const eq = AM.mountEq(host, {});
    const d = eq.el.querySelectorAll('path')[1].getAttribute('d');
    host.remove();
    const pts = d.match(/-?[\d.]+ -?[\d.]+/g).map((s) => s.split(' ').map(Number));
    const gain = (y) => Math.round((93 - y) / 79 * 18 * 10) / 10;
    return { n: pts.length, first: gain(pts[0][1]), mid: gain(pts[100][1]), last: gain(pts[200][1]) };
  }, values);
  const flat = { 'B1 Gain': 0, 'B2 Gain': 0, 'B3 Gain': 0, 'B4 Gain': 0, 'B5 Gain': 0, 'B6 Gain': 0 };
  assert.deepEqual(await curve(flat), { n: 201, first: 0, mid: 0, last: 0 });
  assert.deepEqual(await curve({ ...flat, 'Out Gain': 6 }), { n: 201, first: 6, mid: 6, last: 6 });
  // A bell of +12 dB exactly at the middle frequency (632 Hz); off, it adds nothing.
  const bell = { ...flat, 'B3 Gain': 12, 'B3 Freq': Math.sqrt(20 * 20000), 'B3 Q': 1 };
  assert.equal((await curve(bell)).mid, 12);
  assert.equal((await curve({ ...bell, 'B3 On': 0 })).mid, 0);
  assert.equal((await curve({ ...bell, 'Out Gain': 12 })).mid, 18, 'clamped');
  // Shelves: band 1 low shelf lifts the bottom, band 6 high shelf the top.
  const sh = await curve({ ...flat, 'B1 Gain': 10, 'B6 Gain': -10 });
  assert.ok(sh.first > 9 && sh.last < -8.5 && Math.abs(sh.mid) < 0.5, JSON.stringify(sh));
  // An active high-pass pulls the bottom down, steeper with its slope.
  const hp12 = await curve({ ...flat, 'HP On': 1, 'HP Freq': 200, 'HP Slope': 0 });
  const hp48 = await curve({ ...flat, 'HP On': 1, 'HP Freq': 200, 'HP Slope': 3 });
  assert.ok(hp12.first < -5 && hp48.first === -18 && hp12.mid === 0, JSON.stringify([hp12, hp48]));
});

test('keys on a focused handle move, lift, narrow and switch it, and announce the result', async () => {
  const say = () => page.waitForFunction(() => document.getElementById('amsay').textContent)
    .then(() => page.evaluate(() => { const t = document.getElementById('amsay').textContent; document.getElementById('amsay').textContent = ''; return t; }));
  // [handle, key, parameter, value before, value after, announcement]
  const cases = [
    ['Band 3', 'ArrowRight', 'B3 Freq', 800, 816, 'B3 816 Hz, 0.0 dB, Q 1.00'],
    ['Band 3', 'Shift+ArrowLeft', 'B3 Freq', 800, 800 / Math.pow(1.02, 6), 'B3 710 Hz, 0.0 dB, Q 1.00'],
    ['Band 3', 'ArrowUp', 'B3 Gain', 0, 0.5, 'B3 800 Hz, 0.5 dB, Q 1.00'],
    ['Band 3', 'Shift+ArrowDown', 'B3 Gain', -16, -18, 'B3 800 Hz, -18.0 dB, Q 1.00'],
    ['Band 3', '+', 'B3 Q', 1, 1.1, 'B3 800 Hz, 0.0 dB, Q 1.10'],
    ['Band 3', '-', 'B3 Q', 0.105, 0.1, 'B3 800 Hz, 0.0 dB, Q 0.10'],
    ['Band 3', 'Enter', 'B3 On', 1, 0, 'B3 800 Hz, 0.0 dB, Q 1.00'],
    ['Filter LP', 'ArrowRight', 'LP Freq', 19900, 20000, 'LP 20000 Hz'],
    ['Filter HP', ' ', 'HP On', 0, 1, 'HP 30 Hz'],
  ];
  for (const [name, key, n, from, want, text] of cases) {
    await mountEq({ [n]: from });
    await page.focus(handle(name));
    await page.keyboard.press(key === ' ' ? 'Space' : key);
    const got = await eqv(n);
    assert.ok(Math.abs(got - want) < 1e-9, `${name} ${key}: ${got}`);
    assert.equal(await say(), text);
    assert.equal(await chip(), name === 'Band 3' ? 'B3' : name.slice(-2));
  }
  // A filter has no gain and no Q: Up and "+" leave it be.
  await mountEq();
  await page.focus(handle('Filter HP'));
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('+');
  assert.deepEqual(await page.evaluate(() => window.__sent), []);
});

test('the wheel over a band narrows or widens it without scrolling the page', async () => {
  await page.evaluate(() => { document.body.style.height = '4000px'; window.scrollTo(0, 0); });
  try {
    await mountEq({ 'B3 Q': 2 });
    const [x, y] = await at(800, 0);
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => AM.ST['EQ@Mic 1|B3 Q'] !== 2);
    assert.ok(Math.abs((await eqv('B3 Q')) - 2.2) < 1e-9);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => Math.abs(AM.ST['EQ@Mic 1|B3 Q'] - 1.98) < 1e-9);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  } finally {
    await page.evaluate(() => { document.body.style.height = ''; });
  }
});

test('a second finger on a dragged band pinches its Q and holds its place; lifting it goes back to dragging', async () => {
  await mountEq({ 'B3 Q': 1, 'B3 Gain': 0 });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  try {
    const [x, y] = (await at(800, 0)).map(Math.round);
    await touch('touchStart', [{ x, y, id: 1 }]);
    await touch('touchStart', [{ x, y, id: 1 }, { x: x + 40, y, id: 2 }]);
    const before = [await eqv('B3 Freq'), await eqv('B3 Gain')];
    for (let i = 1; i <= 4; i++) await touch('touchMove', [{ x, y: y + i, id: 1 }, { x: x + 40 + 10 * i, y, id: 2 }]);
    // The engine hands moves over by frame; wait for the last one.
    await page.waitForFunction(() => Math.abs(AM.ST['EQ@Mic 1|B3 Q'] - 2) < 0.05, null, { timeout: 10000 })
      .catch(() => {});
    const q = await eqv('B3 Q');
    assert.ok(Math.abs(q - 80 / 40) < 0.05, 'Q follows the finger distance: ' + q);
    assert.deepEqual([await eqv('B3 Freq'), await eqv('B3 Gain')], before, 'two fingers down: the band stays');
    // Spreading far clamps at 10.
    await touch('touchMove', [{ x: x - 300, y, id: 1 }, { x: x + 300, y, id: 2 }]);
    await page.waitForFunction(() => AM.ST['EQ@Mic 1|B3 Q'] === 10, null, { timeout: 10000 }).catch(() => {});
    assert.equal(await eqv('B3 Q'), 10);
    // Lift the second finger: the first drags the band again.
    // The engine's touch end names the finger lifted.
    await touch('touchEnd', [{ x: x + 300, y, id: 2 }]);
    const [x2, y2] = (await at(2000, 9)).map(Math.round);
    for (let i = 1; i <= 4; i++) await touch('touchMove', [{ x: Math.round(x - 300 + (x2 - x + 300) * i / 4), y: Math.round(y + (y2 - y) * i / 4), id: 1 }]);
    await page.waitForFunction(() => Math.abs(AM.ST['EQ@Mic 1|B3 Freq'] / 2000 - 1) < 0.04, null, { timeout: 10000 }).catch(() => {});
    assert.ok(Math.abs((await eqv('B3 Freq')) / 2000 - 1) < 0.04, 'dragging again');
    assert.equal(await eqv('B3 Q'), 10);
    await touch('touchEnd', []);
  } finally {
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    await cdp.detach();
  }
});

test('the handles are named sliders that follow the editor page; Out selects none', async () => {
  await mountEq({ 'HP On': 0, 'B2 On': 0 });
  const read = () => page.evaluate(() => {
    const g = document.querySelector('#host svg.eqg');
    return { group: [g.getAttribute('role'), g.getAttribute('aria-label'), g.style.touchAction],
      handles: Array.from(g.querySelectorAll('[role="slider"]')).map((h) => [h.getAttribute('aria-label'), h.getAttribute('aria-valuetext'),
        h.getAttribute('tabindex'), h.lastElementChild.getAttribute('stroke-width')]) };
  });
  const r = await read();
  assert.deepEqual(r.group, ['group', 'Grafik EQ, geser titik untuk mengubah Freq dan Gain', 'none']);
  assert.deepEqual(r.handles.map((h) => h.slice(0, 3)), [['Filter HP', 'HP mati', '0'], ['Band 1', 'B1', '0'], ['Band 2', 'B2 mati', '0'],
    ['Band 3', 'B3', '0'], ['Band 4', 'B4', '0'], ['Band 5', 'B5', '0'], ['Band 6', 'B6', '0'], ['Filter LP', 'LP mati', '0']]);
  assert.deepEqual(r.handles.map((h) => h[3]), ['3', '1.5', '1.5', '1.5', '1.5', '1.5', '1.5', '1.5']);
  for (const [pg, sel] of [['B5', 5], ['LP', 7], ['Out', -1]]) {
    await page.locator('#host .pg div', { hasText: new RegExp('^' + pg + '$') }).click();
    const widths = (await read()).handles.map((h) => h[3]);
    assert.deepEqual(widths.map((w, i) => (w === '3' ? i : -2)).filter((i) => i >= 0), sel < 0 ? [] : [sel], pg);
  }
});

test('in English the graph and the picture texts read in English', async () => {
  const en = await openPage(browser, { html: barePage(['common.js', 'i18n.js'], '<div id="host" style="width:720px"></div>') });
  try {
    const r = await en.evaluate(async () => {
      AM.ST = { 'EQ@Mic 1|B2 On': 0 }; AM._init = {};
      const host = document.getElementById('host');
      const ed = AM.mountEditor(host, 'EQ@Mic 1');
      await new Promise((res) => setTimeout(res, 0));
      ed.redraw();
      await new Promise((res) => setTimeout(res, 0));
      const eq = host.querySelector('svg.eqg').getAttribute('aria-label');
      const off = host.querySelector('[aria-label="Band 2"]').getAttribute('aria-valuetext');
      AM.ST['Hum Remover@Mic 1|Mains'] = 2;
      AM.mountEditor(host, 'Hum Remover@Mic 1');
      await new Promise((res) => setTimeout(res, 0));
      const texts = Array.from(host.querySelectorAll('.gph text')).map((t) => t.textContent);
      return { eq, off, hum: texts.at(-1) };
    });
    assert.deepEqual(r, { eq: 'EQ graph, drag a point to change Freq and Gain', off: 'B2 off', hum: 'Notch at 60 Hz and harmonics (Auto)' });
  } finally {
    await en.context().close();
  }
});
