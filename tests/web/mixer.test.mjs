// The mixer screen in Chromium: strip set and names, sizes, input selectors, fader, mute, pan,
// meters, locks, the fifth channel's removal, the panel frame and the row's scrolling.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage, mixerHelpers as pageHelpers } from './harness.mjs';
import { barSegments } from './meterpics.mjs';

const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];
const BODY = '<div id="host" style="height:800px"></div>';

let browser;
let page;     // Indonesian page: texts as the code writes them
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
});
after(async () => { await browser.close(); });

async function mount(st, opts, p = page) {
  await p.evaluate(([s, o]) => window.mx(s, o), [st, opts]);
}
const sent = (p = page) => p.evaluate(() => window.__sent);

test('the strip set and headers follow HIDE, AUXOFF, DELCH, ADD5, CHN2 and user names', async () => {
  const cases = [
    { st: {}, order: ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Browser', 'Player', 'Pad', 'Chorus', 'Echo', 'Reverb',
      'Harm', 'Phaser', 'Flanger', 'Master'],
    heads: ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Browser', 'Media', 'Pad', 'Chorus', 'Delay', 'Reverb', 'Harmony',
      'Phaser', 'Flanger', 'Master'] },
    { st: { HIDE: 'Master,Pad' }, absent: ['Pad'], present: ['Master'] },
    { st: { HIDE: ['Guest 2', '', 'Nobody'], DELCH: 'Mic 2, Master' }, absent: ['Guest 2', 'Mic 2'], present: ['Master', 'Guest'] },
    { st: { AUXOFF: 'Echo' }, absent: ['Echo'], present: ['Reverb'], mirror: { 'AUXOFF|Echo': 1 } },
    { st: { ADD5: 1 }, after: ['Guest 2', 'Channel 5'], mirror: { 'INPUT|Channel 5': 0 } },
    { st: { ADD5: 1, HIDE: 'Guest 2' }, after: ['Guest', 'Channel 5'] },
    { st: { CHN2: 1, 'NAME|Guest': 'Tamu' }, first: ['Channel 1', 'Channel 2', 'Tamu', 'Channel 4'] },
    { st: { 'CHR|Mic 2': 1, 'NAME|Player': 'Musik' }, first: ['Mic 1', 'Channel 2'], head: { Player: 'Musik' } },
    { st: { 'NAME|Harm': 'Vox' }, head: { Harm: 'Vox' }, sub: { Harm: 'Harmonizer' } },
    { st: { 'NAME|Reverb': 'Hall', 'NAME|Chorus': 'Chorus' }, sub: { Reverb: 'Reverb', Chorus: 'Aux', Harm: 'Harmonizer', Browser: 'Bawaan', Player: 'Internal', Master: 'Out 1/2' } },
  ];
  for (const c of cases) {
    await mount(c.st);
    const r = await page.evaluate(() => ({
      order: strips(),
      heads: [...document.querySelectorAll('#host .c > .nm > b')].map((b) => b.textContent),
      subs: Object.fromEntries([...document.querySelectorAll('#host .c')].map((el) =>
        [el.getAttribute('data-cn'), (el.querySelector('.nm > span') || {}).textContent])),
      mirror: AM.ST, sent: window.__mountSent,
    }));
    const what = JSON.stringify(c.st);
    if (c.order) assert.deepEqual(r.order, c.order, what);
    if (c.heads) assert.deepEqual(r.heads, c.heads, what);
    for (const n of c.absent || []) assert.ok(!r.order.includes(n), what + ' draws ' + n);
    for (const n of c.present || []) assert.ok(r.order.includes(n), what + ' lacks ' + n);
    if (c.after) assert.equal(r.order.indexOf(c.after[1]), r.order.indexOf(c.after[0]) + 1, what);
    if (c.first) assert.deepEqual(r.heads.slice(0, c.first.length), c.first, what);
    for (const [n, t] of Object.entries(c.head || {})) assert.equal(r.heads[r.order.indexOf(n)], t, what);
    for (const [n, t] of Object.entries(c.sub || {})) assert.equal(r.subs[n], t, what + ' ' + n);
    for (const [k, v] of Object.entries(c.mirror || {})) assert.equal(r.mirror[k], v, what + ' ' + k);
    assert.deepEqual(r.sent, [], what + ': the mount itself sends nothing');
  }
  assert.equal(await page.evaluate(() => AM.dispName('Player')), 'Player');
});

test('a strip order saved on this computer is applied and Master stays last', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers,
    storage: { tolva_chord: JSON.stringify(['Pad', 'Master', 'Nobody', 'Mic 2']) } });
  await mount({ HIDE: 'Mic 2' }, {}, p);
  const order = await p.evaluate(() => strips());
  assert.deepEqual(order.slice(0, 3), ['Pad', 'Mic 1', 'Guest']);
  assert.equal(order[order.length - 1], 'Master');
  assert.equal(order.length, 13);
  await p.context().close();
});

test('a name with markup in it is shown as text', async () => {
  await mount({ 'NAME|Mic 1': '<img src=x onerror="window.__pwn=1">', 'NAME|Echo': '<b>x</b>' });
  const r = await page.evaluate(() => ({
    head: strip('Mic 1').querySelector('.nm > b').textContent,
    imgs: document.querySelectorAll('#host img').length,
    mute: strip('Echo').querySelector('.mb').getAttribute('aria-label'),
    pwn: window.__pwn,
  }));
  assert.equal(r.head, '<img src=x onerror="window.__pwn=1">');
  assert.equal(r.imgs, 0);
  assert.equal(r.mute, 'Mute <b>x</b>');
  assert.equal(r.pwn, undefined);
});

test('fader height, meter segments and strip widths follow fdH and wScale, clamped', async () => {
  const cases = [
    [{}, 300, 64, 112, 88, 122],
    [{ fdH: 1000, wScale: 3 }, 700, 149, 224, 176, 244],
    [{ fdH: 100, wScale: 0.5 }, 150, 32, 112, 88, 122],
    [{ fdH: 'tall', wScale: 'wide' }, 300, 64, 112, 88, 122],
    [{ fdH: 423.6, wScale: 1.5 }, 424, 90, 168, 132, 183],
  ];
  for (const [opts, F, segs, mic, guest, master] of cases) {
    await mount({}, opts);
    const r = await page.evaluate(() => ({
      fd: strip('Mic 1').querySelector('.fd').style.height,
      sg: strip('Mic 1').querySelector('.sg').style.height,
      segs: Number(getComputedStyle(strip('Guest').querySelectorAll('.mt')[1].firstChild).getPropertyValue('--n')),
      bars: strip('Guest').querySelectorAll('.mt').length,
      w: ['Mic 1', 'Guest', 'Master'].map((n) => strip(n).getBoundingClientRect().width),
      masterSends: strip('Master').querySelectorAll('.sg').length,
    }));
    const what = JSON.stringify(opts);
    assert.equal(r.fd, F + 'px', what);
    assert.equal(r.sg, F + 'px', what);
    assert.equal(r.segs, segs, what);
    assert.equal(r.bars, 2);
    assert.deepEqual(r.w, [mic, guest, master], what);
    assert.equal(r.masterSends, 0, 'Master has no send column');
  }
});

test('strips carry their borders and extra margins, and the structure the other controls fill', async () => {
  await mount({});
  const r = await page.evaluate(() => {
    const cs = (n) => getComputedStyle(strip(n));
    const kids = [...strip('Mic 1').children].map((e) => e.className);
    return {
      aux: cs('Echo').borderTopColor, auxW: cs('Echo').borderTopWidth, master: cs('Master').borderTopColor,
      chorus: cs('Chorus').marginLeft, masterM: cs('Master').marginLeft, echoM: cs('Echo').marginLeft,
      kids, nmOrder: getComputedStyle(strip('Mic 1').querySelector('.nm')).order,
      fd: [...strip('Mic 1').querySelector('.fd').children].map((e) => e.className),
      host: [...document.getElementById('host').children].map((e) => e.className),
      sheetOpen: document.querySelector('#host .sh').classList.contains('open'),
      ovOpen: document.querySelector('#host .ov').classList.contains('open'),
    };
  });
  assert.equal(r.aux, 'rgb(112, 160, 224)');
  assert.equal(r.auxW, '2px');
  assert.equal(r.master, 'rgb(224, 192, 64)');
  assert.deepEqual([r.chorus, r.masterM, r.echoM], ['10px', '10px', '0px']);
  assert.deepEqual(r.kids, ['nm', 'ig', 'mid', 'cr']);
  assert.equal(r.nmOrder, '9');
  assert.deepEqual(r.fd, ['scl', 'trk', 'mw']);
  assert.deepEqual(r.host.slice(1), ['sh open', 'pop', 'ov']);
  assert.equal(r.sheetOpen, true);
  assert.equal(r.ovOpen, false);
});

test('the scale marks sit at the fader law positions with their labels', async () => {
  await mount({});
  const marks = await page.evaluate(() => [...strip('Pad').querySelectorAll('.scl > span')].map((s) => [s.textContent, s.style.top]));
  assert.deepEqual(marks.map((m) => m[0]), ['6 –', '0 –', '-10 –', '-20 –', '-40 –', 'inf –']);
  const expected = [0, 0.2, 0.45, 0.64, 0.91, 1];
  marks.forEach((m, i) => assert.ok(Math.abs(parseFloat(m[1]) - expected[i] * 100) < 1e-9, m.join(' ')));
});

test('input selectors offer their inputs, show unknown values, and write the choice', async () => {
  await mount({ 'INPUT|Mic 1': 5, 'INPUT|Guest': 5, 'INPUT|Guest 2': 21, ADD5: 1 });
  const r = await page.evaluate(() => {
    const sel = (n) => strip(n).querySelector('select');
    const view = (n) => ({ opts: [...sel(n).options].map((o) => o.value + '=' + o.textContent), idx: sel(n).selectedIndex,
      shown: sel(n).selectedIndex >= 0 ? sel(n).options[sel(n).selectedIndex].textContent : null,
      label: sel(n).getAttribute('aria-label') });
    return { mic1: view('Mic 1'), mic2: view('Mic 2'), guest: view('Guest'), guest2: view('Guest 2'), ch5: view('Channel 5'),
      title: sel('Mic 2').title, tip5: sel('Channel 5').title };
  });
  assert.deepEqual(r.mic2.opts, ['0=In 1', '1=In 2', '2=In 1+2']);
  assert.equal(r.mic2.shown, 'In 2');
  assert.equal(r.mic1.idx, -1, 'a microphone with an unknown input shows nothing selected');
  assert.equal(r.guest.opts.length, 18);
  assert.deepEqual(r.guest.opts.slice(0, 3), ['-1=Mati', '0=Stereo In 1/2', '1=Stereo In 3/4']);
  assert.deepEqual(r.guest.opts.slice(4, 6), ['3=Stereo In 7/8', '10=Mono In 1']);
  assert.deepEqual(r.guest.opts.slice(-2), ['23=Mono In 7+8', '5=In ?']);
  assert.equal(r.guest.shown, 'In ?');
  assert.equal(r.guest2.shown, 'Mono In 3+4');
  assert.equal(r.ch5.shown, 'Stereo In 1/2');
  assert.equal(r.mic2.label, 'Input Mic 2');
  assert.equal(r.ch5.label, 'Input Channel 5');
  assert.equal(r.title, 'Input untuk Mic 2: In 1, In 2 atau In 1+2 (digabung). In 1+2 = suara tetap masuk ke Mic 2 walaupun interface menukar kanal');
  assert.equal(r.tip5, 'Input Channel 5: stereo (pasangan), mono (satu input) atau mono 1+2 digabung, atau Mati');

  await page.selectOption('#host .c[data-cn="Guest"] select', '12');
  await page.selectOption('#host .c[data-cn="Mic 1"] select', '2');
  assert.deepEqual(await sent(), [['p', 'INPUT|Guest', 12], ['p', 'INPUT|Mic 1', 2]]);
  assert.deepEqual(await page.evaluate(() => window.__said), ['Input Guest Mono In 3', 'Input Mic 1 In 1+2']);
});

test('a stereo input selector follows the stored input when it is focused', async () => {
  await mount({ 'INPUT|Guest': 0 });
  const r = await page.evaluate(() => {
    const sel = strip('Guest').querySelector('select');
    AM.ST['INPUT|Guest'] = 7;
    sel.dispatchEvent(new FocusEvent('focus'));
    const a = [sel.options.length, sel.options[sel.selectedIndex].textContent, sel.value];
    AM.ST['INPUT|Guest'] = 2;
    sel.dispatchEvent(new FocusEvent('focus'));
    return [a, [sel.options.length, sel.options[sel.selectedIndex].textContent]];
  });
  assert.deepEqual(r, [[18, 'In ?', '7'], [17, 'Stereo In 5/6']]);
});

test('fader keys move on the 0.5 dB grid, 6 dB with Shift, between off and +6', async () => {
  const cases = [
    [-60, 'ArrowUp', -59.5, '-59.5 dB'], [-60, 'Shift+ArrowUp', -54, '-54.0 dB'], [-75, 'ArrowRight', -59.5, '-59.5 dB'],
    [5.5, 'Shift+ArrowUp', 6, '6.0 dB'], [-60, 'ArrowDown', -60, '-inf dB'], [-4, 'ArrowLeft', -4.5, '-4.5 dB'],
    [-3.3, 'ArrowUp', -3, '-3.0 dB'], [-59.5, 'ArrowDown', -60, '-inf dB'], [0, 'Shift+ArrowDown', -6, '-6.0 dB'],
  ];
  for (const [from, key, to, text] of cases) {
    await mount({ 'FADER|Mic 2': from });
    await page.focus('#host .c[data-cn="Mic 2"] .trk');
    await page.keyboard.press(key);
    const r = await page.evaluate(() => ({ box: strip('Mic 2').querySelector('.vb').textContent, sent: window.__sent,
      vt: strip('Mic 2').querySelector('.trk').getAttribute('aria-valuetext') }));
    assert.deepEqual(r.sent, [['p', 'FADER|Mic 2', to]], from + ' ' + key);
    assert.equal(r.box, text, from + ' ' + key);
    assert.equal(r.vt, to <= -60 ? '-inf dB' : (to > 0 ? '+' : '') + to.toFixed(1) + ' dB');
  }
  await mount({});
  await page.focus('#host .c[data-cn="Mic 2"] .trk');
  await page.keyboard.press('PageUp');
  await page.keyboard.press('a');
  assert.deepEqual(await sent(), [], 'other keys are left alone');
});

test('fader values: defaults, the phone\'s decimals, and the Browser\'s 0.1 dB', async () => {
  await mount({ 'FADER|Guest': -3.27, 'FADER|Pad': 'x' });
  const r = await page.evaluate(() => {
    const box = (n) => strip(n).querySelector('.vb').textContent;
    const before = ['Browser', 'Mic 1', 'Mic 2', 'Player', 'Chorus', 'Guest', 'Pad'].map(box);
    ctl.setBrowser(-7.43);
    ctl.setFader('Mic 1', -7.43);
    ctl.setBrowser(-59.93);
    return { before, sent: window.__sent, label: strip('Player').querySelector('.trk').getAttribute('aria-label') };
  });
  assert.deepEqual(r.before, ['-12.0 dB', '-4.0 dB', '-5.5 dB', '-12.0 dB', '-14.0 dB', '-3.3 dB', '0.0 dB']);
  assert.deepEqual(r.sent, [['p', 'FADER|Browser', -7.4], ['p', 'FADER|Mic 1', -7.43], ['p', 'FADER|Browser', -60]]);
  assert.equal(r.label, 'Fader Media');
});

// Centre of an element's box in page coordinates.
async function centre(sel, p = page) {
  const b = await p.locator(sel).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, b };
}

test('dragging the cap writes every move on the 0.5 dB grid; a press beside it does not move the fader', async () => {
  await mount({ 'FADER|Pad': 0 }, { fdH: 400 });
  const cap = await centre('#host .c[data-cn="Pad"] .cap');
  const trk = await centre('#host .c[data-cn="Pad"] .trk');
  await page.mouse.move(cap.x, cap.y);
  await page.mouse.down();
  await page.mouse.move(cap.x, cap.y - 1);          // inside the 3 px dead zone
  assert.deepEqual(await sent(), []);
  await page.mouse.move(cap.x, cap.y + 30);
  await page.mouse.move(cap.x, cap.y + 30.2);       // same grid value, still written
  await page.mouse.up();
  const r = await page.evaluate((h) => ({ sent: window.__sent, want: AM.qf(AM.p2d(0.8 - 30 / h)),
    want2: AM.qf(AM.p2d(0.8 - 30.2 / h)) }), trk.b.height);
  assert.equal(r.sent.length, 2);
  assert.deepEqual(r.sent[0], ['p', 'FADER|Pad', r.want]);
  assert.deepEqual(r.sent[1], ['p', 'FADER|Pad', r.want2]);
  assert.equal(r.want, r.want2);

  await mount({ 'FADER|Pad': 0 }, { fdH: 400 });
  await page.mouse.move(trk.x, trk.b.y + trk.b.height - 10);   // far below the cap at 0 dB
  await page.mouse.down();
  await page.mouse.move(trk.x, trk.b.y + 20);
  await page.mouse.up();
  await page.mouse.dblclick(trk.x, trk.b.y + trk.b.height - 10);
  assert.deepEqual(await sent(), []);

  await mount({ 'FADER|Pad': -20 }, { fdH: 400 });
  const cap2 = await centre('#host .c[data-cn="Pad"] .cap');
  await page.mouse.dblclick(cap2.x, cap2.y + 15);             // within the cap widened by 4 px
  const last = (await sent()).pop();
  assert.deepEqual(last, ['p', 'FADER|Pad', 0]);
  assert.equal(await page.evaluate(() => strip('Pad').querySelector('.vb').textContent), '0.0 dB');
});

test('a locked strip ignores fader keys, double clicks, drags, pan and mode; its mute still works', async () => {
  await mount({ 'FADER|Mic 1': -10, 'SPM|Guest': 1 });
  await page.click('#host .c[data-cn="Mic 1"] .flk');
  await page.click('#host .c[data-cn="Guest"] .flk');
  let r = await page.evaluate(() => ({ sent: window.__sent, locks: AM.ST.LOCKS, hasKey: 'LOCK|Mic 1' in AM.ST,
    pressed: strip('Mic 1').querySelector('.flk').getAttribute('aria-pressed'),
    on: strip('Mic 1').querySelector('.flk').classList.contains('on'),
    dis: strip('Mic 1').querySelector('.trk').getAttribute('aria-disabled'),
    title: strip('Mic 1').querySelector('.flk').title, said: window.__said }));
  assert.deepEqual(r.sent, [['p', 'LOCK|Mic 1', 1], ['p', 'LOCK|Guest', 1]]);
  assert.deepEqual(r.locks, ['Mic 1', 'Guest']);
  assert.equal(r.hasKey, false, 'the LOCK| key is never stored');
  assert.deepEqual([r.pressed, r.on, r.dis], ['true', true, 'true']);
  assert.equal(r.title, 'Kunci fader dan pan Mic 1');
  assert.deepEqual(r.said, ['Fader dan pan terkunci: Mic 1', 'Fader dan pan terkunci: Guest']);

  await page.evaluate(() => { window.__sent = []; });
  await page.focus('#host .c[data-cn="Mic 1"] .trk');
  await page.keyboard.press('ArrowUp');
  const cap = await centre('#host .c[data-cn="Mic 1"] .cap');
  await page.mouse.dblclick(cap.x, cap.y);
  await page.mouse.move(cap.x, cap.y);
  await page.mouse.down();
  await page.mouse.move(cap.x, cap.y - 50);
  await page.mouse.up();
  await page.focus('#host .c[data-cn="Mic 1"] .pank');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Home');
  await page.click('#host .c[data-cn="Mic 1"] .panm');
  await page.focus('#host .c[data-cn="Guest"] .pank');
  await page.keyboard.press('Alt+ArrowDown');
  await page.keyboard.press('ArrowLeft');
  r = await page.evaluate(() => ({ sent: window.__sent, box: strip('Mic 1').querySelector('.vb').textContent,
    pan: strip('Mic 1').querySelector('.panv').textContent, mode: strip('Mic 1').querySelector('.panm').textContent,
    gpan: strip('Guest').querySelector('.panv').textContent }));
  assert.deepEqual(r.sent, []);
  assert.deepEqual([r.box, r.pan, r.mode, r.gpan], ['-10.0 dB', 'C', 'Mono pan', 'L100 R100']);

  await page.click('#host .c[data-cn="Mic 1"] .mb');
  await page.click('#host .c[data-cn="Mic 1"] .flk');
  await page.focus('#host .c[data-cn="Mic 1"] .trk');
  await page.keyboard.press('ArrowUp');
  r = await page.evaluate(() => ({ sent: window.__sent, locks: AM.ST.LOCKS, said: window.__said.slice(-1) }));
  assert.deepEqual(r.sent, [['p', 'MUTE|Mic 1', 1], ['p', 'LOCK|Mic 1', 0], ['p', 'FADER|Mic 1', -9.5]]);
  assert.deepEqual(r.locks, ['Guest']);
});

test('locks come from LOCKS at each mount, and only an array of names locks anything', async () => {
  for (const [locks, want] of [[['Pad', 'Master'], ['Pad', 'Master']], ['Pad', []], [{ 0: 'Pad' }, []], [null, []]]) {
    await mount({ LOCKS: locks });
    const r = await page.evaluate(() => [...document.querySelectorAll('#host .c')]
      .filter((c) => c.querySelector('.flk').getAttribute('aria-pressed') === 'true').map((c) => c.getAttribute('data-cn')));
    assert.deepEqual(r, want, JSON.stringify(locks));
  }
});

test('the stereo window of a pan and width', async () => {
  const cases = [[0, 100, -100, 100], [50, 100, 0, 100], [90, 30, 40, 100], [-90, 30, -100, -40], [10, 20, -10, 30],
    [-30, 100, -100, 40], [0, 0, 0, 0], [100, 100, 100, 100], [33.33, 50, -16.7, 83.3]];
  const r = await page.evaluate((cs) => cs.map(([p, w]) => AM.stereoWindow(p, w)), cases);
  cases.forEach((c, i) => assert.deepEqual(r[i], [c[2], c[3]], 'p ' + c[0] + ' w ' + c[1]));
});

test('a stereo pan knob draws its arc from the left to the right edge with a dot at each', async () => {
  await mount({ 'SPM|Guest': 1, 'PAN|Guest': 20, 'SPW|Guest': 30, 'SPM|Pad': 1, 'PAN|Pad': 50, 'SPW|Pad': 0, 'PAN|Mic 1': -40 });
  const r = await page.evaluate(() => {
    const look = (n) => {
      const svg = strip(n).querySelector('.pank svg'), c = Number(svg.getAttribute('data-c')), ar = Number(svg.getAttribute('data-ar'));
      const vis = (el) => el.style.display !== 'none';
      const dots = [...svg.querySelectorAll('circle[r="1.5"]')].filter(vis).map((d) => {
        const x = Number(d.getAttribute('cx')) - c, y = Number(d.getAttribute('cy')) - c;
        return Math.round(Math.atan2(x, -y) * 1800 / Math.PI) / 10;
      });
      const arcs = [...svg.querySelectorAll('path')].filter((p) => vis(p) && p.getAttribute('d'));
      return { dots, arcs: arcs.length, ar, ends: arcs.map((a) => a.getAttribute('d')) };
    };
    return { guest: look('Guest'), pad: look('Pad'), mic: look('Mic 1') };
  });
  // Guest: edges -10 and 50, so dots at -13.5° and 67.5°, one arc between them.
  assert.deepEqual(r.guest.dots, [-13.5, 67.5]);
  assert.equal(r.guest.arcs, 1);
  // Pad: zero width, both edges at 50: dots, no arc.
  assert.deepEqual(r.pad.dots, [67.5, 67.5]);
  assert.equal(r.pad.arcs, 0);
  // A mono pan shows no dots, and its arc from the top.
  assert.deepEqual(r.mic.dots, []);
  assert.equal(r.mic.arcs, 1);
});

test('pan keys, Home and the mode label write the pan keys and announce them', async () => {
  await mount({ 'SPM|Guest': 1, 'PAN|Pad': 100 });
  await page.evaluate(() => { window.__sent = []; window.__said = []; });
  await page.focus('#host .c[data-cn="Guest"] .pank');
  await page.keyboard.press('Alt+ArrowDown');
  let r = await page.evaluate(() => ({ sent: window.__sent, said: window.__said, pv: strip('Guest').querySelector('.panv').textContent,
    vt: strip('Guest').querySelector('.pank').getAttribute('aria-valuetext') }));
  assert.deepEqual(r.sent, [['p', 'PAN|Guest', 0], ['p', 'SPW|Guest', 99], ['p', 'SPL|Guest', -99], ['p', 'SPR|Guest', 99]]);
  assert.equal(r.pv, 'L99 R99');
  assert.equal(r.vt, 'L99 · R99, lebar 99');
  assert.deepEqual(r.said, ['Pan Guest L99 R99 lebar 99']);

  await page.evaluate(() => { window.__sent = []; window.__said = []; });
  await page.focus('#host .c[data-cn="Pad"] .pank');
  await page.keyboard.press('Shift+ArrowUp');
  await page.keyboard.press('Alt+ArrowDown');      // mono: Alt does not reach the width
  await page.keyboard.press('Home');
  r = await page.evaluate(() => ({ sent: window.__sent, said: window.__said, pv: strip('Pad').querySelector('.panv').textContent }));
  assert.deepEqual(r.sent, [['p', 'PAN|Pad', 100], ['p', 'PAN|Pad', 99], ['p', 'PAN|Pad', 0]]);
  assert.deepEqual(r.said, ['Pan Pad R100', 'Pan Pad R99', 'Pan Pad C']);
  assert.equal(r.pv, 'C');

  await page.evaluate(() => { window.__sent = []; window.__said = []; });
  await page.click('#host .c[data-cn="Pad"] .panm');
  r = await page.evaluate(() => { const m = strip('Pad').querySelector('.panm');
    return { sent: window.__sent, said: window.__said, text: m.textContent, pressed: m.getAttribute('aria-pressed'),
      title: m.title, label: m.getAttribute('aria-label') }; });
  assert.deepEqual(r.sent, [['p', 'SPM|Pad', 1], ['p', 'PAN|Pad', 0], ['p', 'SPW|Pad', 100], ['p', 'SPL|Pad', -100], ['p', 'SPR|Pad', 100]]);
  assert.deepEqual([r.text, r.pressed], ['Stereo pan', 'true']);
  assert.equal(r.title, 'Stereo pan: ketuk untuk ganti ke Mono pan');
  assert.equal(r.label, 'Pan Pad: Stereo pan: ketuk untuk ganti ke Mono pan');
  assert.deepEqual(r.said, ['Pan Pad: Stereo pan']);
  await page.focus('#host .c[data-cn="Pad"] .panm');
  await page.keyboard.press('Enter');
  r = await page.evaluate(() => ({ sent: window.__sent.slice(5), text: strip('Pad').querySelector('.panm').textContent }));
  assert.deepEqual(r.sent, [['p', 'SPM|Pad', 0]]);
  assert.equal(r.text, 'Mono pan');
});

test('a stereo pan dragged mostly down changes only the width, mostly sideways only the pan', async () => {
  await mount({ 'SPM|Guest': 1, 'SPW|Guest': 50, 'PAN|Guest': 0 });
  const kn = await centre('#host .c[data-cn="Guest"] .pank');
  await page.evaluate(() => { window.__sent = []; });
  await page.mouse.move(kn.x, kn.y);
  await page.mouse.down();
  await page.mouse.move(kn.x + 2, kn.y + 10);
  await page.mouse.move(kn.x + 2, kn.y + 20);
  await page.mouse.up();
  let r = await page.evaluate(() => ({ pan: AM.ST['PAN|Guest'], w: AM.ST['SPW|Guest'], sent: window.__sent,
    drag: document.body.classList.contains('knobdrag') }));
  assert.equal(r.pan, 0);
  assert.equal(r.w, 66);                      // 50 + 20 px × 0.8
  assert.ok(r.sent.every((m) => m[1] !== 'PAN|Guest' || m[2] === 0));
  assert.equal(r.drag, false);

  await page.mouse.move(kn.x, kn.y);
  await page.mouse.down();
  await page.mouse.move(kn.x - 10, kn.y + 2);
  await page.mouse.move(kn.x - 25, kn.y + 4);
  await page.mouse.up();
  r = await page.evaluate(() => ({ pan: AM.ST['PAN|Guest'], w: AM.ST['SPW|Guest'], pv: strip('Guest').querySelector('.panv').textContent }));
  assert.equal(r.pan, -20);
  assert.equal(r.w, 66);
  assert.equal(r.pv, 'L86 R46');

  // A mono pan moves sideways whatever the direction; Ctrl makes the steps ten times finer.
  await mount({ 'PAN|Pad': 0 });
  const kp = await centre('#host .c[data-cn="Pad"] .pank');
  await page.mouse.move(kp.x, kp.y);
  await page.mouse.down();
  await page.mouse.move(kp.x + 1, kp.y + 30);
  await page.keyboard.down('Control');
  await page.mouse.move(kp.x + 1, kp.y + 31);       // fine mode starts here: a new start point
  await page.mouse.move(kp.x + 51, kp.y + 31);
  await page.keyboard.up('Control');
  await page.mouse.up();
  assert.equal(await page.evaluate(() => AM.ST['PAN|Pad']), 5);   // 1 px × 0.8 rounds to 1, then 50 px × 0.08 = 4
});

test('double tap centres the pan, triple tap centres it at full width; Enter and the value text take a typed pan', async () => {
  await mount({ 'SPM|Guest': 1, 'SPW|Guest': 40, 'PAN|Guest': 30 });
  const kn = await centre('#host .c[data-cn="Guest"] .pank');
  await page.evaluate(() => { window.__sent = []; });
  await page.mouse.click(kn.x, kn.y);
  await page.mouse.click(kn.x, kn.y);
  await page.waitForFunction(() => window.__sent.length > 0);
  assert.deepEqual(await sent(), [['p', 'PAN|Guest', 0], ['p', 'SPW|Guest', 40], ['p', 'SPL|Guest', -40], ['p', 'SPR|Guest', 40]]);
  await page.evaluate(() => { window.__sent = []; });
  await page.mouse.click(kn.x, kn.y);
  await page.mouse.click(kn.x, kn.y);
  await page.mouse.click(kn.x, kn.y);
  assert.deepEqual(await sent(), [['p', 'PAN|Guest', 0], ['p', 'SPW|Guest', 100], ['p', 'SPL|Guest', -100], ['p', 'SPR|Guest', 100]]);

  await mount({ 'PAN|Pad': 10 });
  await page.focus('#host .c[data-cn="Pad"] .pank');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#tlk-ask input'), '10');
  await page.fill('#tlk-ask input', '-35');
  await page.keyboard.press('Enter');
  let r = await page.evaluate(() => ({ sent: window.__sent, pv: strip('Pad').querySelector('.panv').textContent,
    focus: document.activeElement.className, said: window.__said.slice(-1) }));
  assert.deepEqual(r.sent, [['p', 'PAN|Pad', -35]]);
  assert.equal(r.pv, 'L35');
  assert.equal(r.focus, 'pank');
  assert.deepEqual(r.said, ['Pan Pad L35']);

  const pv = await centre('#host .c[data-cn="Pad"] .panv');
  await page.mouse.click(pv.x, pv.y);
  await page.mouse.click(pv.x, pv.y);
  await page.waitForSelector('#tlk-ask input');
  await page.fill('#tlk-ask input', '250');
  await page.click('#tlk-ask button');
  r = await page.evaluate(() => ({ sent: window.__sent.slice(1), label: strip('Pad').querySelector('.panv').getAttribute('aria-label'),
    title: strip('Pad').querySelector('.panv').title }));
  assert.deepEqual(r.sent, [['p', 'PAN|Pad', 100]]);
  assert.equal(r.label, 'Pan Pad: ketik angka');
  assert.equal(r.title, 'Ketuk dua kali: ketik angka pan');
});

test('pan readers round and clamp; mount seeds Guest 2, converts old stereo edges and aligns stereo keys', async () => {
  await mount({ 'PAN|Mic 1': 'abc', 'PAN|Mic 2': 140.6, 'SPM|Guest': 1, 'SPM|Pad': 1, 'SPL|Pad': -60, 'SPR|Pad': 20,
    'SPM|Player': 1, 'SPW|Player': 'wide', 'PAN|Player': -20.4, 'SPM|Chorus': 1, 'SPL|Chorus': null, 'SPR|Chorus': 5 });
  const r = await page.evaluate(() => ({
    pv: ['Mic 1', 'Mic 2', 'Guest 2', 'Pad', 'Player', 'Chorus'].map((n) => strip(n).querySelector('.panv').textContent),
    g2: ['SPM', 'SPW', 'SPL', 'SPR'].map((k) => AM.ST[k + '|Guest 2']),
    pad: ['PAN', 'SPW', 'SPL', 'SPR'].map((k) => AM.ST[k + '|Pad']),
    player: ['PAN', 'SPW', 'SPL', 'SPR'].map((k) => AM.ST[k + '|Player']),
    sentKeys: window.__mountSent.map((m) => m[1]),
  }));
  assert.deepEqual(r.pv, ['C', 'R100', 'L100 R100', 'L60 R20', 'L100 R60', 'L100 R100']);
  assert.deepEqual(r.g2, [1, 100, -100, 100]);
  assert.deepEqual(r.pad, [-20, 40, -60, 20]);
  assert.deepEqual(r.player, [-20, 100, -100, 60]);
  assert.ok(!r.sentKeys.includes('SPM|Guest 2'), 'the Guest 2 seed is a direct write');
  assert.ok(r.sentKeys.includes('SPW|Pad'), 'a stereo strip aligns its keys through the hook once');
});

test('a mute click writes the opposite and announces it; mutes from the phone light without a message back', async () => {
  await mount({ 'MUTE|Pad': '1' });
  await page.click('#host .c[data-cn="Mic 1"] .mb');
  await page.click('#host .c[data-cn="Pad"] .mb');
  let r = await page.evaluate(() => ({ sent: window.__sent, said: window.__said,
    pressed: ['Mic 1', 'Pad'].map((n) => strip(n).querySelector('.mb').getAttribute('aria-pressed')),
    title: strip('Mic 1').querySelector('.mb').title }));
  assert.deepEqual(r.sent, [['p', 'MUTE|Mic 1', 1], ['p', 'MUTE|Pad', 0]]);
  assert.deepEqual(r.said, ['Mute Mic 1 nyala', 'Mute Pad mati']);
  assert.deepEqual(r.pressed, ['true', 'false']);
  assert.equal(r.title, 'Mute Mic 1 (sama dengan tombol mute di layar browser)');

  await mount({ HIDE: 'Pad', 'MUTE|Mic 1': 1 });
  r = await page.evaluate(() => {
    // Mic 1 on, Mic 2 muted; Pad (engine 10) muted though not drawn; Channel 5 (15) muted.
    const flags = new Array(16).fill(false);
    flags[1] = true; flags[10] = true; flags[15] = true;
    AM.syncMutes(flags);
    return { sent: window.__sent, st: ['Mic 1', 'Mic 2', 'Pad', 'Channel 5', 'Master'].map((n) => AM.ST['MUTE|' + n]),
      lit: [...document.querySelectorAll('#host .mb.on')].map((b) => b.closest('.c').getAttribute('data-cn')) };
  });
  assert.deepEqual(r.sent, []);
  assert.deepEqual(r.st, [0, 1, 1, 1, undefined]);
  assert.deepEqual(r.lit, ['Mic 2']);
  await page.click('#host .c[data-cn="Mic 2"] .mb');
  assert.deepEqual(await sent(), [['p', 'MUTE|Mic 2', 0]]);
});

test('the Channel 5 remove button arms on the first press and removes the channel on the second', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
  await p.clock.install();
  await p.clock.pauseAt(Date.now() + 1000);
  await mount({ ADD5: 1, 'INPUT|Channel 5': 2, 'INPUT|Guest': 0 }, {}, p);
  // A stereo input offers its list anew every 2 s while it is not focused.
  await p.evaluate(() => { AM.ST['INPUT|Guest'] = 12; });
  await p.clock.runFor(2000);
  assert.equal(await p.evaluate(() => { const s = strip('Guest').querySelector('select'); return s.options[s.selectedIndex].textContent; }),
    'Mono In 3');
  const btn = '#host .c[data-cn="Channel 5"] .rm5';
  assert.equal(await p.getAttribute(btn, 'aria-label'), 'Hapus Channel 5');
  await p.click(btn);
  assert.equal(await p.evaluate((s) => document.querySelector(s).classList.contains('armed'), btn), true);
  await p.clock.runFor(3100);
  assert.equal(await p.evaluate((s) => document.querySelector(s).classList.contains('armed'), btn), false);
  await p.click(btn);                                 // armed again, nothing removed
  assert.deepEqual(await sent(p), []);
  await p.evaluate(() => { document.querySelector('#host .gr').scrollLeft = 60; });
  await p.click(btn);
  const r = await p.evaluate(() => ({ sent: window.__sent, said: window.__said, order: strips(),
    scroll: document.querySelector('#host .gr').scrollLeft }));
  assert.equal(r.scroll, 60, 'the rebuilt row keeps its scroll offset');
  assert.deepEqual(r.sent, [['p', 'ADD5', 0], ['p', 'INPUT|Channel 5', -1]]);
  assert.ok(!r.order.includes('Channel 5'));
  assert.deepEqual(r.said, ['Ketuk sekali lagi untuk menghapus Channel 5', 'Ketuk sekali lagi untuk menghapus Channel 5',
    'Channel 5 dihapus']);
  await p.context().close();
});

// Meter bars as the user sees them: lit segment count and colours of one bar, from its pixels.
async function barView(p, n, side) {
  const runs = await barSegments(p, n, side);
  return { lit: runs.length, colours: [...new Set(runs)], runs };
}

test('meters light at the fader law position, fall 45 dB per second, and the gate hides the noise floor', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
  await p.clock.install();
  await p.clock.pauseAt(Date.now() + 1000);
  await p.evaluate(() => { window.__lv = {}; AM.meterFn = (n, s) => (n + s in window.__lv ? window.__lv[n + s] : -100); });
  await mount({}, {}, p);
  const level = (k, v) => p.evaluate(([a, b]) => { window.__lv[a] = b; }, [k, v]);
  const view = (n, s) => barView(p, n, s);

  await level('Mic 10', 0);
  await level('Mic 11', 'x');
  await p.clock.runFor(33);
  let v = await view('Mic 1', 0);
  assert.equal(v.lit, 51);                                         // round(0.8 × 64), from the bottom
  assert.deepEqual(v.colours, ['rgb(64, 192, 64)', 'rgb(224, 192, 64)']);
  assert.equal(v.runs.lastIndexOf('rgb(64, 192, 64)'), 44, '45 green segments, then yellow');
  assert.equal((await view('Mic 1', 1)).lit, 0, 'a level that is not a number is silence');
  await level('Mic 10', 6);
  await p.clock.runFor(33);
  v = await view('Mic 1', 0);
  assert.equal(v.lit, 64);
  assert.equal(v.colours.length, 3);
  assert.equal(v.runs[54], 'rgb(224, 64, 64)');
  assert.equal(v.runs[53], 'rgb(224, 192, 64)');

  // From +6 dB to silence: 66 dB at 45 dB/s is about 1.47 s; from 0 dB about 1.33 s.
  await level('Mic 10', 0);
  await p.clock.runFor(200);
  await level('Mic 10', -100);
  await p.clock.runFor(1188);
  assert.ok((await view('Mic 1', 0)).lit > 0, 'still falling after 1.2 s');
  await p.clock.runFor(165);
  assert.equal((await view('Mic 1', 0)).lit, 0, 'dark after 1.35 s');

  // Gate: closed bars ignore -54; -50 opens it; -54 keeps it open; -57 closes it again.
  await level('Pad0', -54);
  await p.clock.runFor(66);
  assert.equal((await view('Pad', 0)).lit, 0);
  await level('Pad0', -50);
  await p.clock.runFor(33);
  const open = (await view('Pad', 0)).lit;
  assert.ok(open > 0);
  await level('Pad0', -54);
  await p.clock.runFor(660);
  assert.ok((await view('Pad', 0)).lit > 0, 'an open gate keeps -54 dB');
  await level('Pad0', -57);
  await p.clock.runFor(660);
  assert.equal((await view('Pad', 0)).lit, 0);
  await p.context().close();
});

test('a meter refresh changes one value per bar whose lit count changed and nothing else, and a rebuild leaves one refresh running', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers });
  await p.clock.install();
  await p.clock.pauseAt(Date.now() + 1000);
  await p.evaluate(() => { window.__lv = -10; window.__reads = 0; AM.meterFn = () => { window.__reads++; return window.__lv; }; });
  await mount({}, {}, p);
  await mount({}, {}, p);                          // the first mount's refresh must stop
  await p.clock.runFor(33);
  // Every change the page makes inside the mixer during one refresh.
  const watch = () => p.evaluate(() => {
    window.__muts = [];
    window.__mo = new MutationObserver((ms) => ms.forEach((m) => window.__muts.push(m)));
    window.__mo.observe(document.getElementById('host'), { subtree: true, attributes: true, childList: true, characterData: true });
  });
  const changes = () => p.evaluate(async () => {
    await Promise.resolve();
    window.__muts.push(...window.__mo.takeRecords());
    window.__mo.disconnect();
    const bars = [...document.querySelectorAll('#host .mt')];
    return { n: window.__muts.length, bars: new Set(window.__muts.map((m) => bars.indexOf(m.target))).size,
      kinds: [...new Set(window.__muts.map((m) => m.type + ':' + m.attributeName + ':' + m.target.className))] };
  });
  const before = (await barView(p, 'Mic 1', 0)).lit;
  await watch();
  await p.evaluate(() => { window.__reads = 0; });
  await p.clock.runFor(33);
  const r = await p.evaluate(() => ({ reads: window.__reads, bars: document.querySelectorAll('#host .mt').length }));
  assert.deepEqual(await changes(), { n: 0, bars: 0, kinds: [] }, 'an unchanged level changes nothing');
  assert.equal(r.reads, r.bars, 'one reading per bar per refresh');
  await p.evaluate(() => { window.__lv = AM.p2d((Math.round(AM.d2p(-10) * 64) + 1) / 64); });
  await watch();
  await p.clock.runFor(33);
  assert.deepEqual(await changes(), { n: r.bars, bars: r.bars, kinds: ['attributes:style:mt'] },
    'one more lit segment: one change on each bar');
  assert.equal((await barView(p, 'Mic 1', 0)).lit, before + 1);
  await p.context().close();
});

test('the overlay panel opens with its title and body and its close button only closes it', async () => {
  await mount({});
  const r = await page.evaluate(() => {
    ctl.open('EQ 2', 'Mic 1 · Insert', (body) => body.appendChild(AM.h('p', null, 'isi')));
    const ov = document.querySelector('#host .ov');
    return { open: ov.classList.contains('open'), title: ov.querySelector('.ot').textContent,
      sub: ov.querySelector('.os').textContent, body: ov.querySelector('.obody').textContent,
      focus: document.activeElement.getAttribute('aria-label'),
      buttons: [...ov.querySelectorAll('.hd button')].map((b) => [b.className, b.textContent, b.hidden]) };
  });
  assert.equal(r.open, true);
  assert.deepEqual([r.title, r.sub, r.body], ['EQ 2', 'Mic 1 · Insert', 'isi']);
  assert.equal(r.focus, 'Tutup editor');
  assert.deepEqual(r.buttons, [['by oby', 'Aktif', true], ['by oby2', 'Kosongkan', true], ['cl', '✕', false]]);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.querySelector('#host .ov').classList.contains('open')), true,
    'the panel has no key of its own for closing');
  await page.click('#host .ov .cl');
  assert.equal(await page.evaluate(() => document.querySelector('#host .ov.open')), null);

  // The plug-in editor and the channel strip open in the same frame.
  const e = await page.evaluate(() => {
    const ed = ctl.openEditor('Echo', 'Echo / Delay', 'Aux · 100% wet');
    const a = { redraw: typeof (ed && ed.redraw), knobs: document.querySelectorAll('#host .obody [role="slider"]').length,
      title: document.querySelector('#host .ov .ot').textContent };
    ctl.openStrip('Mic 1', '', 'Mic 1 · Insert');
    return { a, strip: document.querySelector('#host .obody').children.length,
      title: document.querySelector('#host .ov .ot').textContent, open: !!document.querySelector('#host .ov.open') };
  });
  assert.deepEqual(e.a.redraw, 'function');
  assert.ok(e.a.knobs > 0);
  assert.equal(e.a.title, 'Echo / Delay');
  assert.ok(e.strip > 0);
  assert.deepEqual([e.title, e.open], ['Channel Strip', true]);
});

test('name blocks and insert areas share one height', async () => {
  await mount({ ADD5: 1, 'NAME|Pad': 'Nama yang sangat panjang sekali' });
  const hs = await page.evaluate(() => [...document.querySelectorAll('#host .c > .nm')].map((e) => e.offsetHeight));
  assert.equal(new Set(hs).size, 1, JSON.stringify(hs));
  assert.ok(hs[0] > 0);
});

test('the strip row scrolls sideways with the wheel and with a mouse drag on empty space or the bare track', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), query: '?lang=id', init: pageHelpers,
    viewport: { width: 700, height: 820 } });
  await mount({}, {}, p);
  const row = '#host .gr';
  assert.ok(await p.evaluate((s) => document.querySelector(s).scrollWidth > document.querySelector(s).clientWidth + 2, row));
  const first = await centre('#host .c[data-cn="Mic 2"] .mid', p);
  await p.mouse.move(first.x, first.y);
  await p.mouse.wheel(0, 120);
  await p.waitForFunction((s) => document.querySelector(s).scrollLeft > 0, row);
  assert.equal(await p.evaluate((s) => document.querySelector(s).scrollLeft, row), 120);

  await p.evaluate((s) => { document.querySelector(s).scrollLeft = 200; }, row);
  const trk = await centre('#host .c[data-cn="Guest 2"] .trk', p);
  const y = trk.b.y + trk.b.height - 8;              // the track far below the 0 dB cap
  await p.mouse.move(trk.x, y);
  await p.mouse.down();
  await p.mouse.move(trk.x - 3, y);                  // under 6 px: nothing yet
  assert.equal(await p.evaluate((s) => document.querySelector(s).scrollLeft, row), 200);
  await p.mouse.move(trk.x - 80, y);
  await p.mouse.up();
  assert.equal(await p.evaluate((s) => document.querySelector(s).scrollLeft, row), 280);
  assert.deepEqual(await sent(p), []);

  // Under the page zoom the row still follows the pointer exactly.
  await p.evaluate(() => { document.getElementById('host').style.zoom = '1.6'; document.querySelector('#host .gr').scrollLeft = 200; });
  const mid = await centre('#host .c[data-cn="Guest"] .mid', p);
  await p.mouse.move(mid.x, mid.y);
  await p.mouse.down();
  await p.mouse.move(mid.x - 80, mid.y);
  await p.mouse.up();
  assert.equal(await p.evaluate((s) => document.querySelector(s).scrollLeft, row), 250);
  await p.evaluate(() => { document.getElementById('host').style.zoom = ''; document.querySelector('#host .gr').scrollLeft = 280; });

  const sel = await centre('#host .c[data-cn="Guest 2"] .panm', p);     // a control keeps its press
  await p.mouse.move(sel.x, sel.y);
  await p.mouse.down();
  await p.mouse.move(sel.x - 60, sel.y);
  await p.mouse.up();
  assert.equal(await p.evaluate((s) => document.querySelector(s).scrollLeft, row), 280);
  await p.context().close();
});

test('in English the mixer texts read through the phrase table', async () => {
  const p = await openPage(browser, { html: barePage(SCRIPTS, BODY), init: pageHelpers });
  await mount({ ADD5: 1 }, {}, p);
  await p.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  const r = await p.evaluate(() => ({
    sub: strip('Browser').querySelector('.nm > span').textContent,
    off: strip('Guest').querySelector('select').options[0].textContent,
    mute: strip('Mic 1').querySelector('.mb').title,
    lock: strip('Mic 1').querySelector('.flk').title,
    pv: strip('Mic 1').querySelector('.panv').getAttribute('aria-label'),
    mode: strip('Mic 1').querySelector('.panm').title,
    rm: strip('Channel 5').querySelector('.rm5').title,
    close: document.querySelector('#host .ov .cl').getAttribute('aria-label'),
    knob: strip('Mic 1').querySelector('.pank').title,
  }));
  assert.deepEqual(r, {
    sub: 'Built-in', off: 'Off', mute: 'Mute Mic 1 (same as the mute button on the browser screen)',
    lock: 'Lock fader and pan Mic 1', pv: 'Pan Mic 1: type a number', mode: 'Mono pan: tap to switch to Stereo pan',
    rm: 'Delete Channel 5', close: 'Close editor',
    knob: 'Pan Mic 1: drag left / right = pan,  drag up / down = width (Stereo pan); double tap = centre; triple tap = centre and full width',
  });
  await p.context().close();
});
