// The mixer mirror, its history, the fader law and knobs, taps and the number box, in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, {
    html: barePage(['common.js'], '<div id="host"><button id="anchor" style="position:absolute;left:2px;top:600px">a</button></div>'),
    // A controllable clock on top of the real one, for the history's merge window and tap holds.
    init: () => {
      const real = Date.now.bind(Date);
      let off = 0, frozen = null;
      Date.now = () => (frozen === null ? real() : frozen) + off;
      window.__skip = (ms) => { off += ms; };
      // A test that steps to 1 ms before a bound holds the real clock, which may tick meanwhile.
      window.__freeze = (on) => { frozen = on ? real() : null; };
    },
  });
});
after(async () => { await browser.close(); });

// A fresh mirror with a recording hook and a small catalogue of one plug-in.
async function freshStore() {
  await page.evaluate(() => {
    AM.ST = {}; AM.BYP = {}; AM._init = {}; AM.H = {};
    window.__hooked = [];
    AM.hook = (...a) => window.__hooked.push(a);
    const pages = [{ n: '', groups: [['DYN', [
      { k: 'n', n: 'Threshold', mn: -60, mx: 0, df: -18, un: 'dB', dec: 1 },
      { k: 'n', n: 'Ratio', mn: 1, mx: 20, df: 4, un: ':1', dec: 1 },
      { k: 'e', n: 'Mode', o: ['A', 'B'], df: 1 }]]] }];
    const fixture = { Tst: { title: 'Tst', pages, auxDf: { Ratio: 8 } } };
    AM.defOf = (id) => fixture[AM.base(id)] || null;
  });
}

test('the fader law puts every table level at its position and back', async () => {
  const r = await page.evaluate(() => {
    const table = [[-60, 0], [-50, 0.04], [-40, 0.09], [-30, 0.18], [-20, 0.36], [-15, 0.46], [-10, 0.55],
      [-6, 0.64], [-3, 0.72], [0, 0.8], [3, 0.9], [6, 1]];
    const off = [];
    for (const [db, p] of table) {
      if (Math.abs(AM.d2p(db) - p) > 1e-12 || Math.abs(AM.p2d(p) - db) > 1e-9) off.push(db);
    }
    let worst = 0;
    for (let db = -60; db <= 6; db += 0.1) worst = Math.max(worst, Math.abs(AM.p2d(AM.d2p(db)) - db));
    return { off, worst, half: AM.p2d(0.5), three: AM.p2d(0.75), below: AM.d2p(-75), above: AM.d2p(9),
      lowPos: AM.p2d(-1), highPos: AM.p2d(2) };
  });
  assert.deepEqual(r.off, []);
  assert.ok(r.worst < 1e-9, 'inverse over the whole range, worst ' + r.worst);
  assert.equal(r.half.toFixed(2), '-12.78');
  assert.equal(r.three, -1.875);
  assert.deepEqual([r.below, r.above, r.lowPos, r.highPos], [0, 1, -60, 6]);
});

test('levels are formatted, rounded and snapped to their grids', async () => {
  const cases = [
    ['fmtDb', [-60], '-inf'], ['fmtDb', [-75], '-inf'], ['fmtDb', [0], '0.0'], ['fmtDb', [-3], '-3.0'],
    ['fmtDb', [4.5], '+4.5'], ['fmtDb', [0.04], '+0.0'], ['fmtDb', [-12.345], '-12.3'],
    ['qf', [-59.8], -60], ['qf', [-59.7], -59.5], ['qf', [-3.26], -3.5], ['qf', [-80], -60], ['qf', [-0.2], 0],
    ['q', [-59.94], -60], ['q', [-59.86], -60], ['q', [-59.84], -59.8], ['q', [2.26], 2.3],
    ['snap', [3.26, false, 'dB'], 3.5], ['snap', [3.26, false, 'ms'], 3], ['snap', [3.26, true, 'dB'], 3.3],
    ['snap', [3.26, true, ''], 3.3], ['snap', [0.04, true, 'Hz'], 0],
  ];
  const got = await page.evaluate((cs) => cs.map(([f, a]) => AM[f](...a)), cases);
  cases.forEach(([f, a, want], i) => assert.equal(got[i], want, f + '(' + a.join(', ') + ')'));
  // No -0 leaks out of the rounding (it would read as "-0" in a value box).
  assert.equal(await page.evaluate(() => Object.is(AM.qf(-0.2), 0) && Object.is(AM.q(-0.04), 0)), true);
});

test('wide ranges above zero turn logarithmically, every other range linearly', async () => {
  const r = await page.evaluate(() => {
    const par = (mn, mx) => ({ mn, mx });
    const mid = (mn, mx) => AM.toVal(par(mn, mx), 50);
    return {
      freq: mid(20, 20000), q: mid(0.1, 10), att: mid(0.1, 100), lin20: mid(1, 20), lin8: mid(2, 16),
      lin12: mid(5, 60), zero: mid(0, 100), neg: mid(-18, 18),
      back: AM.toPosF(par(20, 20000), 632.4555320336759), posRound: AM.toPos(par(0, 100), 33.4),
      clampLow: AM.toPosF(par(20, 20000), 5), clampHigh: AM.toPosF(par(0, 100), 140),
    };
  });
  assert.ok(Math.abs(r.freq - 632.456) < 1e-3, 'log 20 Hz .. 20 kHz');
  assert.ok(Math.abs(r.q - 1) < 1e-12, 'log 0.1 .. 10');
  assert.ok(Math.abs(r.att - Math.sqrt(10)) < 1e-9, 'log 0.1 .. 100 ms');
  assert.deepEqual([r.lin20, r.lin8, r.lin12, r.zero, r.neg], [10.5, 9, 32.5, 50, 0]);
  assert.ok(Math.abs(r.back - 50) < 1e-9);
  assert.deepEqual([r.posRound, r.clampLow, r.clampHigh], [33, 0, 100]);
});

test('a knob shows its arc from the start, a pan knob from the top', async () => {
  const r = await page.evaluate(() => {
    const host = document.getElementById('host');
    const mk = (size, ticks, centre) => {
      const d = document.createElement('div');
      d.innerHTML = AM.knob(size, ticks);
      host.appendChild(d);
      let v = 0;
      const draw = AM.drawer(d.querySelector('svg'), () => v, centre);
      return (x) => {
        v = x; draw();
        const arc = d.querySelector('.arc');
        return { d: arc.getAttribute('d'), rot: d.querySelector('.ptr').getAttribute('transform') };
      };
    };
    const edit = mk(46, true, false), pan = mk(30, false, true);
    const svg = host.querySelectorAll('svg')[0];
    return {
      role: svg.getAttribute('role'), view: svg.getAttribute('viewBox'), ticks: svg.querySelectorAll('line').length - 1,
      panLines: host.querySelectorAll('svg')[1].querySelectorAll('line').length,
      e05: edit(0.5), e50: edit(50), e100: edit(100), p496: pan(49.6), p49: pan(49), p80: pan(80),
    };
  });
  assert.equal(r.role, 'slider');
  assert.equal(r.view, '0 0 46 46');
  assert.equal(r.ticks, 11);
  assert.equal(r.panLines, 1, 'no ticks on the pan knob, only its pointer');
  assert.equal(r.e05.d, '', 'no arc below 1 %');
  assert.match(r.e05.rot, /^rotate\(-133\.65 23 23\)$/);
  // Arc radius c - 4.5 = 18.5 from -135 degrees; 50 % sweeps 135 degrees (short), 100 % sweeps 270 (long).
  assert.match(r.e50.d, /^M9\.92 36\.08A18\.5 18\.5 0 0 1 23 4\.5$/);
  assert.match(r.e100.d, /A18\.5 18\.5 0 1 1 /);
  assert.equal(r.p496.d, '', 'a pan knob within half a percent of the centre shows no arc');
  assert.match(r.p49.d, /^M15 2\.5A12\.5 12\.5 0 0 0 /, 'a short counter-clockwise arc from the top');
  assert.match(r.p80.d, /^M15 2\.5A12\.5 12\.5 0 0 1 /);
});

test('a read of an absent key returns the default and stores nothing; every write reaches the hook', async () => {
  await freshStore();
  const r = await page.evaluate(() => {
    const d = AM.g('FADER|Mic 1', -4);
    const stored = 'FADER|Mic 1' in AM.ST;
    AM.p('FADER|Mic 1', -4);
    AM.p('FADER|Mic 1', -4);
    AM.setByp('Comp@Mic 1', true);
    AM.p('__proto__', 5);
    return { d, stored, hooked: window.__hooked, byp: AM.byp('Comp@Mic 1'), none: AM.byp('EQ@Mic 1'),
      protoIntact: Object.getPrototypeOf(AM.ST) === Object.prototype, proto: AM.g('__proto__') };
  });
  assert.equal(r.d, -4);
  assert.equal(r.stored, false);
  assert.deepEqual(r.hooked, [['p', 'FADER|Mic 1', -4], ['p', 'FADER|Mic 1', -4], ['byp', 'Comp@Mic 1', true],
    ['p', '__proto__', 5]]);
  assert.deepEqual([r.byp, r.none], [true, false]);
  assert.deepEqual([r.protoIntact, r.proto], [true, 5], 'a key from outside stays a plain entry');
});

test('a first read of a plug-in fills its defaults silently and keeps what the phone sent', async () => {
  await freshStore();
  const r = await page.evaluate(() => {
    AM.ST['Tst@Mic 1|Ratio'] = 2;
    const th = AM.V('Tst@Mic 1', 'Threshold');
    const insert = { th: AM.ST['Tst@Mic 1|Threshold'], ratio: AM.ST['Tst@Mic 1|Ratio'], mode: AM.ST['Tst@Mic 1|Mode'] };
    AM.ensure('Tst');
    const aux = AM.ST['Tst|Ratio'];
    const unknown = AM.V('Nope@Mic 1', 'Gain');
    AM.set('Nope@Mic 1', 'Gain', 3);
    // The phone's full state replaces the mirror: defaults are filled again on demand.
    AM.ST = { 'Tst@Mic 1|Threshold': -30 }; AM._init = {};
    const again = [AM.V('Tst@Mic 1', 'Threshold'), AM.V('Tst@Mic 1', 'Ratio')];
    return { th, insert, aux, unknown, again, hooked: window.__hooked, init: Object.keys(AM._init).sort() };
  });
  assert.equal(r.th, -18);
  assert.deepEqual(r.insert, { th: -18, ratio: 2, mode: 1 });
  assert.equal(r.aux, 8, 'an aux channel\'s own effect takes the aux default');
  assert.equal(r.unknown, undefined);
  assert.deepEqual(r.hooked, [['set', 'Nope@Mic 1', 'Gain', 3]], 'defaults never reach the phone');
  assert.deepEqual(r.again, [-30, 4]);
  assert.deepEqual(r.init, ['Tst@Mic 1']);
});

test('quick changes of one knob merge into one undo step; a pause or another knob starts a new one', async () => {
  await freshStore();
  const r = await page.evaluate(() => {
    const id = 'Tst@Mic 1';
    AM.ensure(id);
    window.__freeze(true);
    AM.set(id, 'Threshold', -17); window.__skip(500);
    AM.set(id, 'Threshold', -16); window.__skip(799);
    AM.set(id, 'Threshold', -15);                 // still one step: each under 800 ms after the last
    const merged = AM.H[id].u.map((e) => [e.n, e.o, e.v]);
    window.__skip(800);
    AM.set(id, 'Threshold', -14);                 // 800 ms of quiet: a new step
    AM.set(id, 'Ratio', 5);                       // another parameter: a new step
    AM.set(id, 'Threshold', -13);                 // and back: a new step again
    AM.set(id, 'Threshold', -13);                 // equal value: nothing recorded
    AM.set(id, 'Threshold', '-13');               // 1 and "1" differ
    const steps = AM.H[id].u.map((e) => [e.n, e.o, e.v]);
    window.__freeze(false);
    return { merged, steps };
  });
  assert.deepEqual(r.merged, [['Threshold', -18, -15]]);
  assert.deepEqual(r.steps, [['Threshold', -18, -15], ['Threshold', -15, -14], ['Ratio', 4, 5],
    ['Threshold', -14, '-13']]);
});

test('undo and redo write back through the hook, the 201st step drops the oldest, a new change empties redo', async () => {
  await freshStore();
  const r = await page.evaluate(() => {
    const id = 'Tst@Mic 1';
    AM.ensure(id);
    for (let i = 1; i <= 201; i++) { AM.set(id, i % 2 ? 'Threshold' : 'Ratio', -i); }
    const len = AM.H[id].u.length, oldest = [AM.H[id].u[0].n, AM.H[id].u[0].v];
    window.__hooked = [];
    const u = AM.undo(id), ru = AM.undo(id, true);
    const sent = window.__hooked.slice();
    AM.undo(id);
    const canRedo = AM.canUndo(id, true);
    window.__skip(800);
    AM.set(id, 'Ratio', 9);
    return { len, oldest, u, ru, sent, canRedo, afterNew: AM.canUndo(id, true), lenAfter: AM.H[id].u.length,
      nothing: [AM.undo('Other@Mic 1'), AM.undo(id, true), AM.canUndo('Other@Mic 1')] };
  });
  assert.equal(r.len, 200);
  assert.deepEqual(r.oldest, ['Ratio', -2], 'the first step was dropped');
  assert.deepEqual([r.u, r.ru], [true, true]);
  assert.deepEqual(r.sent, [['set', 'Tst@Mic 1', 'Threshold', -199], ['set', 'Tst@Mic 1', 'Threshold', -201]]);
  assert.equal(r.canRedo, true);
  assert.equal(r.afterNew, false);
  assert.equal(r.lenAfter, 200, 'one undone, one new');
  assert.deepEqual(r.nothing, [false, false, false]);
});

test('the same announcement said twice is announced twice', async () => {
  const texts = await page.evaluate(() => new Promise((resolve) => {
    const seen = [];
    const region = document.querySelector('[aria-live="polite"]');
    new MutationObserver(() => { if (region.textContent) seen.push(region.textContent); })
      .observe(region, { childList: true, characterData: true, subtree: true });
    AM.say('Mute Mic 1 nyala');
    setTimeout(() => AM.say('Mute Mic 1 nyala'), 60);
    setTimeout(() => resolve({ seen, inBody: document.body.contains(region), left: getComputedStyle(region).left }), 150);
  }));
  assert.deepEqual(texts.seen, ['Mute Mic 1 nyala', 'Mute Mic 1 nyala']);
  assert.equal(texts.inBody, true);
  assert.ok(parseFloat(texts.left) < -1000, 'kept off screen');
});

// Taps by real pointer presses on an element, on a page whose clock is paused: only the test moves
// time, so a busy machine cannot stretch a tap into a hold or let the tap wait run out early. A
// long press moves the date alone (no timer runs); the wait is then let run out.
async function tapScenario(page, steps) {
  await page.evaluate(() => {
    document.getElementById('tapz')?.remove();
    const el = AM.h('div', { id: 'tapz', style: 'position:absolute;left:100px;top:100px;width:80px;height:80px;background:#333' });
    document.body.appendChild(el);
    window.__taps = [];
    AM.taps(el, (e) => window.__taps.push(['single', e.type]), () => window.__taps.push(['double']),
      () => window.__taps.push(['triple']));
  });
  for (const s of steps) {
    await page.mouse.move(140, 140);
    await page.mouse.down();
    if (s === 'move') await page.mouse.move(150, 140);
    if (s === 'hold') await page.clock.setSystemTime(await page.evaluate(() => Date.now()) + 301);
    await page.mouse.up();
  }
  const immediately = await page.evaluate(() => window.__taps.slice());
  await page.clock.runFor(320);
  return { immediately, after: await page.evaluate(() => window.__taps.slice()) };
}

test('taps count together into single, double and triple; a drag or a long press is no tap', async () => {
  const cases = [
    [['tap'], [], [['single', 'pointerup']]],
    [['tap', 'tap'], [], [['double']]],
    [['tap', 'tap', 'tap'], [['triple']], [['triple']]],
    [['move', 'tap'], [], [['single', 'pointerup']]],
    [['hold', 'tap', 'tap'], [], [['double']]],
    [['tap', 'hold'], [], []],
  ];
  const tp = await openPage(browser, { html: barePage(['common.js'], '<div id="host"></div>') });
  await tp.clock.install({ time: 0 });
  await tp.clock.pauseAt(1000);
  for (const [steps, immediately, after] of cases) {
    const r = await tapScenario(tp, steps);
    assert.deepEqual(r.immediately, immediately, steps.join(',') + ' right after the last release');
    assert.deepEqual(r.after, after, steps.join(','));
  }
  await tp.context().close();
});

test('fine steps follow a second finger and Ctrl or Cmd; a drag marks the page', async () => {
  const r = await page.evaluate(() => {
    const fire = (type, id, kind) => document.body.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: kind, bubbles: true }));
    const out = {};
    out.plain = AM.isFine(new PointerEvent('pointermove'));
    out.ctrl = AM.isFine(new KeyboardEvent('keydown', { ctrlKey: true }));
    out.meta = AM.isFine(new PointerEvent('pointermove', { metaKey: true }));
    out.none = AM.isFine();
    fire('pointerdown', 11, 'touch'); out.one = AM.isFine();
    fire('pointerdown', 12, 'touch'); out.two = AM.isFine();
    fire('pointerup', 12, 'touch'); out.lifted = AM.isFine();
    fire('pointercancel', 11, 'touch');
    fire('pointerdown', 13, 'mouse'); fire('pointerdown', 14, 'pen'); out.mousePen = AM.isFine();
    fire('pointerup', 13, 'mouse'); fire('pointerup', 14, 'pen');
    AM.dragOn(true); out.marked = document.body.classList.contains('knobdrag');
    AM.dragOn(false); out.unmarked = document.body.classList.contains('knobdrag');
    return out;
  });
  assert.deepEqual(r, { plain: false, ctrl: true, meta: true, none: false, one: false, two: true, lifted: false,
    mousePen: false, marked: true, unmarked: false });
});

async function openAsk(cur, mn, mx, unit) {
  await page.evaluate(([c, a, b, u]) => {
    window.__got = [];
    AM.askValue(document.getElementById('anchor'), c, a, b, u, (v) => window.__got.push(v));
  }, [cur, mn, mx, unit]);
}

test('the number box reads commas, k and kHz, clamps, and stays open on text that is no number', async () => {
  const cases = [
    ['1,5', 0, 10, 1.5], ['2k', 0, 20000, 2000], ['2k', 0, 1000, 1000], ['1.5 kHz', 20, 20000, 1500],
    ['1.5KHZ', 20, 20000, 1500], ['-5', 0, 100, 0], [' -3.5 dB ', -18, 18, -3.5], ['12abc', 0, 100, 12],
  ];
  for (const [text, mn, mx, want] of cases) {
    await openAsk(0, mn, mx, 'Hz');
    await page.fill('#tlk-ask input', text);
    await page.press('#tlk-ask input', 'Enter');
    const r = await page.evaluate(() => ({ got: window.__got, open: !!document.getElementById('tlk-ask'),
      focus: document.activeElement && document.activeElement.id }));
    assert.deepEqual(r, { got: [want], open: false, focus: 'anchor' }, JSON.stringify(text));
  }
  await openAsk(0, 0, 100, '');
  await page.fill('#tlk-ask input', 'abc');
  await page.click('#tlk-ask button');
  const kept = await page.evaluate(() => {
    const f = document.querySelector('#tlk-ask input');
    return { got: window.__got, open: !!f, selected: f && f.selectionEnd - f.selectionStart };
  });
  assert.deepEqual(kept, { got: [], open: true, selected: 3 });
  await page.press('#tlk-ask input', 'Escape');
  const esc = await page.evaluate(() => ({ got: window.__got, open: !!document.getElementById('tlk-ask'),
    focus: document.activeElement.id }));
  assert.deepEqual(esc, { got: [], open: false, focus: 'anchor' });
});

test('the number box names its range, sits inside the window, and closes on a press outside it', async () => {
  await openAsk(-3, -18, 18, 'dB');
  const r = await page.evaluate(() => {
    const box = document.getElementById('tlk-ask'), f = box.querySelector('input'), rect = box.getBoundingClientRect();
    return { label: f.getAttribute('aria-label'), name: box.getAttribute('aria-label'), role: box.getAttribute('role'),
      value: f.value, mode: f.getAttribute('inputmode'), hint: f.getAttribute('enterkeyhint'), title: f.title,
      left: rect.left, top: rect.top, limit: innerHeight * 0.28, unit: box.querySelector('span').textContent,
      selected: f.selectionEnd - f.selectionStart, focus: document.activeElement === f };
  });
  assert.equal(r.label, 'Isi angka (-18 sampai 18 dB)');
  assert.deepEqual([r.name, r.role, r.value, r.mode, r.hint, r.unit], ['Isi angka', 'dialog', '-3', 'text', 'done', 'dB']);
  assert.equal(r.title, 'Ketik angka lalu Enter. Esc = batal');
  assert.equal(r.left, 4, 'kept 4 px from the left edge');
  assert.ok(Math.abs(r.top - r.limit) < 1, 'no lower than 28 % of the window height');
  assert.deepEqual([r.selected, r.focus], [2, true]);
  // A second box replaces the first without a value; a press on the anchor is outside the box.
  await openAsk(5, 0, 100, '');
  assert.equal(await page.evaluate(() => [document.querySelectorAll('#tlk-ask').length,
    document.querySelector('#tlk-ask input').getAttribute('inputmode')].join()), '1,decimal');
  // The box listens for outside presses from its next task on: a timer queued after its own has run.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  await page.click('#anchor');
  assert.deepEqual(await page.evaluate(() => [!!document.getElementById('tlk-ask'), window.__got.length]), [false, 0]);
});

test('with the page\'s own catalogue an aux channel\'s effect and an insert get their own defaults', async () => {
  const fresh = await openPage(browser, { html: barePage(['common.js']) });
  const r = await fresh.evaluate(() => {
    const hooked = [];
    AM.hook = (...a) => hooked.push(a);
    return { chorusAux: AM.V('Chorus', 'Mix'), chorusInsert: AM.V('Chorus@Mic 1', 'Mix'),
      echoInsert: AM.V('Echo@Mic 1', 'Mix'), threshold: AM.V('Comp 2@Guest', 'Threshold'),
      filled: Object.keys(AM.ST).filter((k) => k.startsWith('Comp 2@Guest|')).length > 3, hooked };
  });
  assert.deepEqual(r, { chorusAux: 100, chorusInsert: 50, echoInsert: 30, threshold: -18, filled: true, hooked: [] });
  await fresh.context().close();
});

test('in English the number box reads its range as "Enter a value (-18 to 18 dB)"', async () => {
  const en = await openPage(browser, { html: barePage(['common.js', 'i18n.js'], '<button id="anchor">a</button>'), query: '?lang=en' });
  await en.evaluate(() => AM.askValue(document.getElementById('anchor'), 0, -18, 18, 'dB', () => {}));
  await en.waitForFunction(() => document.querySelector('#tlk-ask').getAttribute('aria-label') === 'Enter a value');
  const r = await en.evaluate(() => { const f = document.querySelector('#tlk-ask input'); return [f.getAttribute('aria-label'), f.title]; });
  assert.deepEqual(r, ['Enter a value (-18 to 18 dB)', 'Type a number, then Enter. Esc = cancel']);
  await en.context().close();
});

test('a box inside a zoomed mixer is reported in the pointer\'s view pixels', async () => {
  const r = await page.evaluate(() => {
    const inner = AM.h('div', { style: 'position:absolute;left:100px;top:50px;width:40px;height:20px' });
    const zoomed = AM.h('div', { style: 'position:absolute;left:0;top:0;width:800px;height:400px;zoom:1.5' }, inner);
    document.body.appendChild(zoomed);
    const v = AM.visualRect(inner);
    const hit = document.elementFromPoint(v.left + v.width / 2, v.top + v.height / 2) === inner;
    const z = AM.zoomOf(inner);
    zoomed.remove();
    return { hit, w: v.width, h: v.height, z };
  });
  assert.deepEqual(r, { hit: true, w: 60, h: 30, z: 1.5 });
});
