// The plug-in catalogue: parameter records, insert variants, defaults, value display, greying.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { html: barePage(['common.js', 'i18n.js']), query: '?lang=id' });
});
after(async () => { await browser.close(); });

// A fresh mirror and a hook that records what would reach the phone.
function fresh() {
  return page.evaluate(() => {
    AM.ST = {}; AM.BYP = {}; AM._init = {}; AM.H = {};
    window.__sent = [];
    AM.hook = (...a) => window.__sent.push(a);
  });
}

test('every catalogue entry is well formed: unique names, defaults inside their ranges, valid choices', async () => {
  const faults = await page.evaluate(() => {
    const out = [];
    for (const [name, def] of Object.entries(AM.PL)) {
      if (!def.title || !Array.isArray(def.pages) || !def.pages.length) out.push(name + ': no title or pages');
      if (def.pages.length > 1 && def.pages.some((pg) => !pg.name)) out.push(name + ': unnamed page');
      const seen = new Set();
      for (const p of AM.paramsOf(def)) {
        if (seen.has(p.n)) out.push(name + ': ' + p.n + ' twice');
        seen.add(p.n);
        if (p.n.includes('|')) out.push(name + ': ' + p.n + ' has a bar');
        if (p.k === 'n' && !(p.mn < p.mx && p.df >= p.mn && p.df <= p.mx)) out.push(name + ': ' + p.n + ' default out of range');
        if (p.k === 'e' && !(Number.isInteger(p.df) && p.df >= 0 && p.df < p.o.length)) out.push(name + ': ' + p.n + ' bad choice');
      }
      for (const pg of def.pages) for (const g of pg.groups) {
        if (g[0] !== g[0].toUpperCase()) out.push(name + ': group ' + g[0] + ' not in capitals');
      }
    }
    return out;
  });
  assert.deepEqual(faults, []);
});

test('the catalogue holds every plug-in with its editor title and flags', async () => {
  const r = await page.evaluate(() => Object.fromEntries(Object.entries(AM.PL).map(([k, d]) =>
    [k, [d.title, !!d.aux, !!d.touch, d.auxDf ? JSON.stringify(d.auxDf) : '', typeof d.dim === 'function', d.pages.length]])));
  assert.deepEqual(Object.keys(r).sort(), ['AutoPan', 'Bass Booster', 'Chorus', 'Comp', 'De-Esser', 'Denoise', 'Distortion',
    'Ducking', 'EQ', 'Echo', 'Expander', 'Feedback Killer', 'Flanger', 'Harm', 'Hum Remover', 'Limiter', 'Megaphone',
    'Multiband', 'Phaser', 'Pitch Corrector', 'Plurion', 'Reverb', 'Stereo Wider', 'Transposer', 'Tremolo']);
  assert.deepEqual(r.EQ, ['EQ', false, true, '', false, 9]);
  assert.deepEqual(r.Harm, ['Harmonizer', true, false, '', true, 1]);
  assert.deepEqual(r.Echo, ['Echo / Delay', true, false, '', true, 1]);
  assert.deepEqual(r.Reverb, ['Vocal Reverb', true, false, '', false, 1]);
  assert.deepEqual(r.Chorus, ['Chorus', false, false, '{"Mix":100}', true, 1]);
  assert.deepEqual(r.Multiband, ['Multiband', false, false, '', false, 5]);
});

test('records keep the table figures: the lists, EQ bands, Multiband prefixes and the Harmonizer voices', async () => {
  const r = await page.evaluate(() => {
    const P = (plug, n) => AM.paramsOf(AM.PL[plug]).find((p) => p.n === n);
    return {
      note: P('Echo', 'Note'), key: P('Pitch Corrector', 'Key').o, slope: P('EQ', 'LP Slope').o,
      q1: P('EQ', 'B1 Q'), q2: P('EQ', 'B2 Q'),
      shapes: [1, 2, 3, 4, 5, 6].map((b) => P('EQ', 'B' + b + ' Shape').df),
      freqs: [1, 2, 3, 4, 5, 6].map((b) => P('EQ', 'B' + b + ' Freq').df),
      eqPages: AM.PL.EQ.pages.map((pg) => pg.name + ':' + pg.groups.map((g) => g[0]).join()),
      mb: AM.PL.Multiband.pages.map((pg) => pg.name + ':' + pg.groups.map((g) => g[0] + '=' + g[1].map((p) => p.n).join('/')).join(' ')),
      mbRatio: P('Multiband', 'LowMid Ratio'),
      voices: AM.PL.Harm.pages[0].groups[2][1].map((p) => p.n),
      latency: P('Pitch Corrector', 'Latency'),
      clear: P('Feedback Killer', 'Clear All'),
    };
  });
  assert.equal(r.note.o.length, 22);
  assert.equal(r.note.o[r.note.df], '1/4');
  assert.deepEqual([r.note.o[0], r.note.o[6], r.note.o[9], r.note.o[21]], ['1/128', '1/16.', '1/8.', '64/1']);
  assert.deepEqual(r.key, ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);
  assert.deepEqual(r.slope, ['12 dB/oct', '24 dB/oct', '36 dB/oct', '48 dB/oct']);
  assert.deepEqual(r.q1, { k: 'n', n: 'B1 Q', mn: 0.1, mx: 10, df: 0.71, un: '', dec: 2 });
  assert.equal(r.q2.df, 1);
  assert.deepEqual(r.shapes, [1, 0, 0, 0, 0, 2]);
  assert.deepEqual(r.freqs, [80, 250, 800, 2500, 6000, 12000]);
  assert.deepEqual(r.eqPages, ['HP:HPF', 'B1:BAND 1', 'B2:BAND 2', 'B3:BAND 3', 'B4:BAND 4', 'B5:BAND 5', 'B6:BAND 6', 'LP:LPF', 'Out:OUTPUT']);
  assert.deepEqual(r.mb, [
    'Xover:CROSSOVER=Low / Low-Mid/Low-Mid / Mid/Mid / High OUTPUT=Mix/Output',
    'Low:LOW=Low Thresh/Low Ratio/Low Attack/Low Release/Low Gain/Low Solo',
    'Low-Mid:LOW-MID=LowMid Thresh/LowMid Ratio/LowMid Attack/LowMid Release/LowMid Gain/LowMid Solo',
    'Mid:MID=Mid Thresh/Mid Ratio/Mid Attack/Mid Release/Mid Gain/Mid Solo',
    'High:HIGH=High Thresh/High Ratio/High Attack/High Release/High Gain/High Solo']);
  assert.deepEqual(r.mbRatio, { k: 'n', n: 'LowMid Ratio', mn: 1, mx: 10, df: 2.3, un: ':1', dec: 1 });
  assert.deepEqual(r.voices, ['Voices', 'V1 Interval', 'V1 Level', 'V1 Pan', 'V2 Interval', 'V2 Level', 'V2 Pan',
    'V3 Interval', 'V3 Level', 'V3 Pan', 'V4 Interval', 'V4 Level', 'V4 Pan', 'V1 Mute', 'V2 Mute', 'V3 Mute', 'V4 Mute',
    'V1 Solo', 'V2 Solo', 'V3 Solo', 'V4 Solo']);
  assert.deepEqual(r.latency.o, ['Semua (32 ms)', '> 200 Hz (15 ms)', 'Wanita (11 ms)']);
  assert.deepEqual([r.clear.o, r.clear.df], [['-', 'Clear'], 0]);
});

test('a number parameter without decimals gets one below a range of 10 and none from 10 up', async () => {
  const r = await page.evaluate(() => [AM.N('a', 0, 100, 50, '%'), AM.N('b', 0.3, 8, 1.8, 's'), AM.N('c', 0, 10, 1),
    AM.N('d', 0, 100, 5, 'ms', 2)].map((p) => [p.dec, p.un]));
  assert.deepEqual(r, [[0, '%'], [1, 's'], [0, ''], [2, 'ms']]);
});

test('values show in the parameter unit, kHz from 1000 Hz, tenths only when set finer than whole', async () => {
  const cases = [
    [['Hz', 0], 999, '999 Hz'], [['Hz', 0], 1000, '1.00 kHz'], [['Hz', 0], 2500, '2.50 kHz'], [['Hz', 0], 9990, '9.99 kHz'],
    [['Hz', 0], 10000, '10.0 kHz'], [['Hz', 0], 12000, '12.0 kHz'], [['Hz', 2], 0.4, '0.40 Hz'],
    [['%', 0], 70.3, '70.3 %'], [['%', 0], 70.02, '70 %'], [['%', 0], 70, '70 %'], [[':1', 1], 4, '4.0 :1'],
    [['dB', 1], -0.3, '-0.3 dB'], [['dB', 1], -0.01, '0.0 dB'], [['', 2], 0.71, '0.71'], [['', 0], 3, '3'],
    [['st', 0], -6, '-6 st'], [['%', 0], 'nonsense', '- %'],
  ];
  const got = await page.evaluate((cs) => cs.map(([[un, dec], v]) => AM.fmt({ k: 'n', n: 'x', mn: 0, mx: 1e6, df: 0, un, dec }, v)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
});

test('Echo, Reverb and Harm in an insert slot get their own mix; on the aux they stay fully wet', async () => {
  const r = await page.evaluate(() => {
    const shape = (id) => {
      const d = AM.defOf(id), last = d.pages[d.pages.length - 1].groups;
      return { aux: !!d.aux, groups: last.map((g) => g[0]).join(),
        out: last[last.length - 1][1].map((p) => [p.n, p.mn, p.mx, p.df, p.un, p.dec].join(' ')) };
    };
    return { echoIns: shape('Echo@Mic 1'), echoAux: shape('Echo'), revIns: shape('Reverb@Guest'), harmIns: shape('Harm 2@Player'),
      harmAux: shape('Harm'), same: AM.defOf('Echo@Mic 1') === AM.defOf('Echo 3@Master'),
      catalogueKept: AM.PL.Echo.pages[0].groups.map((g) => g[0]).join(),
      comp: AM.defOf('Comp 2@Mic 1') === AM.PL.Comp, unknown: AM.defOf('Vocoder@Mic 1') };
  });
  assert.deepEqual(r.echoIns, { aux: false, groups: 'DELAY,FEEDBACK,OUTPUT', out: ['Mix 0 100 30 % 0'] });
  assert.deepEqual(r.echoAux, { aux: true, groups: 'DELAY,FEEDBACK,STEREO', out: ['Width 0 100 100 % 0'] });
  assert.deepEqual(r.revIns.out, ['Mix 0 100 25 % 0']);
  assert.match(r.revIns.groups, /TONE,OUTPUT$/);
  assert.deepEqual(r.harmIns, { aux: false, groups: 'INPUT,HARMONY,VOICES,TONE,OUTPUT', out: ['Dry -60 6 0 dB 0', 'Harmony -60 6 0 dB 0'] });
  assert.equal(r.harmAux.groups, 'INPUT,HARMONY,VOICES,TONE');
  assert.equal(r.same, true, 'the insert variant is built once and reused');
  assert.equal(r.catalogueKept, 'DELAY,FEEDBACK,STEREO');
  assert.equal(r.comp, true);
  assert.equal(r.unknown, null);
});

test('defaults are filled silently, with the aux defaults only on the aux channel itself', async () => {
  await fresh();
  const r = await page.evaluate(() => ({
    chorusAux: AM.V('Chorus', 'Mix'), chorusIns: AM.V('Chorus@Mic 1', 'Mix'), phaserAux: AM.V('Phaser', 'Mix'),
    echoIns: [AM.V('Echo@Mic 1', 'Mix'), AM.g('Echo@Mic 1|Width', 'absent')],
    echoAux: [AM.g('Echo|Mix', 'absent'), AM.V('Echo', 'Width')],
    eqCount: (AM.V('EQ 2@Mic 1', 'B1 Q'), Object.keys(AM.ST).filter((k) => k.startsWith('EQ 2@Mic 1|')).length),
    unknown: (AM.V('Vocoder@Mic 1', 'Mix'), Object.keys(AM.ST).filter((k) => k.startsWith('Vocoder')).length),
    sent: window.__sent.length,
  }));
  assert.deepEqual(r, { chorusAux: 100, chorusIns: 50, phaserAux: 50, echoIns: [30, 'absent'], echoAux: ['absent', 100],
    eqCount: 3 + 6 * 5 + 3 + 1, unknown: 0, sent: 0 });
});

test('a value the phone sent is never overwritten by a default', async () => {
  await fresh();
  const r = await page.evaluate(() => {
    AM.ST['Comp@Mic 1|Ratio'] = 7;
    return [AM.V('Comp@Mic 1', 'Ratio'), AM.V('Comp@Mic 1', 'Threshold')];
  });
  assert.deepEqual(r, [7, -18]);
});

test('greying follows the mode of each plug-in', async () => {
  const cases = [
    ['Bass Booster', { Mode: 1 }, ['Source Freq', 'Sub Freq', 'Tight', 'Mono Sub']],
    ['Bass Booster', { Mode: 0 }, ['Boost Freq', 'Boost Q']],
    ['Distortion', { Mode: 0 }, ['Bits', 'Down']],
    ['Distortion', { Mode: 4 }, []],
    ['Pitch Corrector', { 'Key Mode': 1 }, ['Key', 'Scale']],
    ['Harm', { 'Key Mode': 0 }, []],
    ['Harm', { 'Key Mode': 1 }, ['Key', 'Scale']],
    ['AutoPan', { Sync: 1 }, ['Rate']],
    ['Tremolo', { Sync: 0 }, ['Note']],
    ['Chorus', { Sync: '1' }, ['Rate']],
    ['Phaser', { Sync: 0 }, ['Note']],
    ['Flanger', { Sync: 1 }, ['Rate']],
    ['Echo', { Base: 1 }, ['Time']],
    ['Echo', { Base: 0 }, ['Note']],
    ['Comp', {}, []],
  ];
  const got = await page.evaluate((cs) => cs.map(([plug, vals]) => AM.dimOf(AM.PL[plug], (n) => vals[n]).slice().sort()), cases);
  assert.deepEqual(got, cases.map((c) => c[2].slice().sort()));
});
