// Uses: elements.js (AM.util); store.js (AM.base).
  // ==== catalogue ====
  (function () {
    var own = AM.util.own;

    // A number parameter. Without decimals given, narrow ranges show one and wide ones none.
    AM.N = function (name, mn, mx, df, un, dec) {
      if (dec === undefined || dec === null) dec = mx - mn < 10 ? 1 : 0;
      return { k: 'n', n: name, mn: mn, mx: mx, df: df, un: un || '', dec: dec };
    };
    // A choice parameter; its stored value is the index of the choice.
    function choice(name, o, df) { return { k: 'e', n: name, o: o.slice(), df: df }; }

    var NOTES = ['1/128', '1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4',
      '1/2T', '1/4.', '1/2', '1/2.', '1/1', '2/1', '4/1', '8/1', '16/1', '32/1', '64/1'];
    var KEYS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    var SLOPES = ['12 dB/oct', '24 dB/oct', '36 dB/oct', '48 dB/oct'];
    var OFF_ON = ['Off', 'On'];

    var N = AM.N;
    // Choices are written as "A / B / C" with the default by name, the way the tables read.
    function E(name, o, dfName) {
      var list = typeof o === 'string' ? o.split(' / ') : o;
      var i = list.indexOf(dfName);
      if (i < 0) throw new Error('catalogue: no choice ' + dfName + ' in ' + name);
      return choice(name, list, i);
    }
    function G(title, params) { return [title, params]; }
    function one(groups) { return [{ name: '', groups: groups }]; }

    // A value from the store read as a number (the phone may send any type).
    function num(V, n) { return AM.util.num(V(n), 0); }
    function idx(V, n) { return Math.round(num(V, n)); }

    function syncDim(V) { return idx(V, 'Sync') === 1 ? ['Rate'] : ['Note']; }
    function keyDim(V) { return idx(V, 'Key Mode') === 1 ? ['Key', 'Scale'] : []; }

    function eqPages() {
      var pages = [{ name: 'HP', groups: [G('HPF', [E('HP On', OFF_ON, 'Off'), N('HP Freq', 20, 1000, 30, 'Hz', 0),
        E('HP Slope', SLOPES, '12 dB/oct')])] }];
      var freq = [80, 250, 800, 2500, 6000, 12000];
      for (var b = 1; b <= 6; b++) {
        var p = 'B' + b + ' ';
        pages.push({ name: 'B' + b, groups: [G('BAND ' + b, [
          E(p + 'On', OFF_ON, 'On'),
          N(p + 'Freq', 20, 20000, freq[b - 1], 'Hz', 0),
          N(p + 'Gain', -18, 18, 0, 'dB', 1),
          N(p + 'Q', 0.1, 10, b === 1 ? 0.71 : 1, '', 2),
          E(p + 'Shape', 'Bell / Low shelf / High shelf', b === 1 ? 'Low shelf' : b === 6 ? 'High shelf' : 'Bell'),
        ])] });
      }
      pages.push({ name: 'LP', groups: [G('LPF', [E('LP On', OFF_ON, 'Off'), N('LP Freq', 1000, 20000, 16000, 'Hz', 0),
        E('LP Slope', SLOPES, '12 dB/oct')])] });
      pages.push({ name: 'Out', groups: [G('OUTPUT', [N('Out Gain', -12, 12, 0, 'dB', 1)])] });
      return pages;
    }

    function multibandPages() {
      var pages = [{ name: 'Xover', groups: [
        G('CROSSOVER', [N('Low / Low-Mid', 40, 500, 120, 'Hz', 0), N('Low-Mid / Mid', 120, 2000, 500, 'Hz', 0),
          N('Mid / High', 500, 10000, 3000, 'Hz', 0)]),
        G('OUTPUT', [N('Mix', 0, 100, 100, '%', 0), N('Output', -24, 24, 0, 'dB', 1)]),
      ] }];
      var bands = [['Low', 'Low', -24, 2.5, 15, 180], ['Low-Mid', 'LowMid', -22, 2.3, 10, 150],
        ['Mid', 'Mid', -20, 2, 6, 110], ['High', 'High', -18, 1.8, 3, 80]];
      bands.forEach(function (b) {
        var p = b[1] + ' ';
        pages.push({ name: b[0], groups: [G(b[0].toUpperCase(), [
          N(p + 'Thresh', -48, 0, b[2], 'dB', 1),
          N(p + 'Ratio', 1, 10, b[3], ':1', 1),
          N(p + 'Attack', 0.1, 100, b[4], 'ms', 1),
          N(p + 'Release', 10, 1000, b[5], 'ms', 1),
          N(p + 'Gain', -24, 24, 0, 'dB', 1),
          E(p + 'Solo', OFF_ON, 'Off'),
        ])] });
      });
      return pages;
    }

    function harmPages() {
      var voices = [N('Voices', 1, 4, 2, '', 0)];
      var iv = [2, 4, -3, 7], lv = [-4, -4, -6, -9], pan = [-35, 35, -70, 70], v;
      for (v = 1; v <= 4; v++) {
        voices.push(N('V' + v + ' Interval', -24, 24, iv[v - 1], '', 0), N('V' + v + ' Level', -60, 6, lv[v - 1], 'dB', 0),
          N('V' + v + ' Pan', -100, 100, pan[v - 1], '%', 0));
      }
      for (v = 1; v <= 4; v++) voices.push(E('V' + v + ' Mute', 'Off / Muted', 'Off'));
      for (v = 1; v <= 4; v++) voices.push(E('V' + v + ' Solo', 'Off / Solo', 'Off'));
      return one([
        G('INPUT', [E('Range', 'Low / Mid / High', 'Mid'), N('Gate', -70, -20, -50, 'dB', 0)]),
        G('HARMONY', [E('Key Mode', 'Manual / Auto', 'Auto'), E('Key', KEYS, 'C'),
          E('Scale', 'Major / Minor / Dorian / Mixolydian / Lydian / Phrygian / Harm Minor / Pent Major / Pent Minor / Blues', 'Major'),
          E('Mode', 'Scale / Chord / Fixed', 'Scale'), N('Chord Resp', 80, 800, 250, 'ms', 0)]),
        G('VOICES', voices),
        G('TONE', [N('Pitch Lock', 0, 100, 30, '%', 0), N('Glide', 0, 200, 30, 'ms', 0), N('Humanize', 0, 100, 35, '%', 0),
          N('Formant', -6, 6, 0, 'st', 0), N('Consonants', 0, 100, 60, '%', 0)]),
      ]);
    }

    var SHAPES = 'Sine / Triangle / Square / Saw Up / Saw Down / Random';

    // Every plug-in the phone can run. Values are in the parameter's own unit (or a choice
    // index), the same numbers the phone uses.
    var PL = {
      'EQ': { pages: eqPages(), touch: true },
      'Multiband': { pages: multibandPages() },
      'Harm': { title: 'Harmonizer', aux: true, pages: harmPages(), dim: keyDim },
      'Denoise': { pages: one([
        G('DENOISE', [N('Amount', 0, 100, 70, '%', 0), N('Range', 0, 40, 24, 'dB', 1)]),
        G('TIMING', [N('Attack', 1, 200, 10, 'ms', 1), N('Release', 20, 2000, 250, 'ms', 1)]),
        G('LEARN', [E('Learn', OFF_ON, 'Off')]),
        G('LATENCY', [E('Latency', 'Quality / Low / Ultra Low / Zero', 'Low')]),
      ]) },
      'Expander': { pages: one([
        G('EXPANDER', [N('Threshold', -80, 0, -45, 'dB', 1), N('Ratio', 1, 20, 3, ':1', 1), N('Range', 0, 80, 40, 'dB', 0),
          N('Knee', 0, 24, 6, 'dB', 1)]),
        G('TIMING', [N('Attack', 0.1, 100, 1, 'ms', 1), N('Hold', 0, 500, 30, 'ms', 1), N('Release', 5, 2000, 150, 'ms', 1)]),
        G('DETECT', [E('Detector', 'Peak / RMS', 'RMS'), N('Link', 0, 100, 100, '%', 0), N('Mix', 0, 100, 100, '%', 0)]),
        G('KEY', [N('Key HP', 20, 2000, 20, 'Hz', 0), N('Key LP', 1000, 20000, 20000, 'Hz', 0), E('Key Listen', OFF_ON, 'Off')]),
      ]) },
      'De-Esser': { pages: one([
        G('DETECTION', [N('Frequency', 2000, 12000, 6500, 'Hz', 0), N('Q', 0.5, 4, 1.5, '', 2), N('Threshold', -60, 0, -30, 'dB', 1)]),
        G('REDUCTION', [N('Range', 0, 24, 12, 'dB', 1), N('Attack', 0.1, 10, 0.5, 'ms', 1), N('Release', 5, 200, 40, 'ms', 1)]),
        G('MODE', [E('Mode', 'Split / Wide', 'Split'), E('Listen', OFF_ON, 'Off')]),
      ]) },
      'Comp': { pages: one([
        G('DYNAMICS', [N('Threshold', -60, 0, -18, 'dB', 1), N('Ratio', 1, 20, 4, ':1', 1), N('Knee', 0, 24, 6, 'dB', 1)]),
        G('TIMING', [N('Attack', 0.1, 200, 10, 'ms', 1), N('Release', 5, 2000, 120, 'ms', 1)]),
        G('OUTPUT', [N('Makeup', 0, 24, 0, 'dB', 1), N('Mix', 0, 100, 100, '%', 0)]),
        G('KEY', [N('Key HP', 20, 2000, 20, 'Hz', 0), E('Key Listen', OFF_ON, 'Off')]),
      ]) },
      'Limiter': { pages: one([
        G('INPUT', [N('Gain', 0, 24, 0, 'dB', 1)]),
        G('LIMIT', [N('Ceiling', -12, 0, -0.3, 'dB', 1), N('Release', 10, 1000, 100, 'ms', 1)]),
      ]) },
      'Stereo Wider': { pages: one([
        G('STEREO', [N('Width', 0, 200, 100, '%', 0)]),
        G('LEVEL', [N('Gain', -24, 24, 0, 'dB', 1)]),
        G('CHANNELS', [E('Mono', OFF_ON, 'Off'), E('Swap L / R', OFF_ON, 'Off')]),
      ]) },
      'Bass Booster': { pages: one([
        G('SUB', [E('Mode', 'Octave / Boost', 'Octave'), N('Source Freq', 60, 250, 120, 'Hz', 0), N('Sub Freq', 30, 80, 50, 'Hz', 0),
          N('Boost Freq', 30, 90, 55, 'Hz', 0), N('Boost Q', 0.5, 3, 1, '', 1), N('Amount', 0, 100, 50, '%', 0),
          N('Tight', 5, 200, 60, 'ms', 0), E('Mono Sub', OFF_ON, 'On')]),
        G('PHONE SPEAKERS', [N('Harmonics', 0, 100, 25, '%', 0)]),
        G('SAFETY / OUTPUT', [N('Infrasonic Cut', 20, 40, 28, 'Hz', 0), N('Output', -12, 6, 0, 'dB', 1), E('Safe', OFF_ON, 'On')]),
      ]), dim: function (V) {
        return idx(V, 'Mode') === 1 ? ['Source Freq', 'Sub Freq', 'Tight', 'Mono Sub'] : ['Boost Freq', 'Boost Q'];
      } },
      'Distortion': { pages: one([
        G('DIST', [E('Mode', 'Tube / Hard / Fuzz / Fold / Crush', 'Tube'), N('Drive', 0, 48, 14, 'dB', 1), N('Bias', -50, 50, 0, '%', 0),
          N('Tone', 0, 100, 65, '%', 0)]),
        G('CRUSH', [N('Bits', 2, 16, 8, '', 0), N('Down', 1, 32, 4, 'x', 0)]),
        G('OUTPUT', [N('Output', -24, 12, -6, 'dB', 1), N('Mix', 0, 100, 100, '%', 0)]),
      ]), dim: function (V) { return idx(V, 'Mode') === 4 ? [] : ['Bits', 'Down']; } },
      'Megaphone': { pages: one([
        G('BAND', [N('Low Cut', 200, 800, 450, 'Hz', 0), N('High Cut', 2000, 6000, 3200, 'Hz', 0)]),
        G('HORN', [N('Horn Freq', 800, 2500, 1400, 'Hz', 0), N('Resonance', 0, 12, 6, 'dB', 1)]),
        G('DRIVER', [N('Drive', 0, 100, 55, '%', 0), N('Hiss', 0, 100, 0, '%', 0)]),
        G('OUTPUT', [E('Mono', OFF_ON, 'On'), N('Mix', 0, 100, 100, '%', 0), N('Output', -12, 6, -3, 'dB', 1)]),
      ]) },
      'Feedback Killer': { pages: one([
        G('DETECT', [E('Sensitivity', 'Low / Medium / High', 'Medium'), N('Max Notches', 1, 12, 8, '', 0)]),
        G('NOTCH', [E('Width', 'Narrow / Medium / Wide', 'Narrow'), N('Depth', 6, 30, 12, 'dB', 0), N('Release', 2, 60, 20, 's', 0)]),
        G('MEMORY', [E('Learn', OFF_ON, 'Off'), E('Hold', OFF_ON, 'Off'), E('Clear All', ['-', 'Clear'], '-')]),
      ]) },
      'Transposer': { pages: one([
        G('PITCH', [N('Transpose', -12, 12, 0, 'st', 0), N('Fine', -50, 50, 0, 'ct', 0)]),
        G('QUALITY', [N('Window', 20, 100, 50, 'ms', 1)]),
        G('OUTPUT', [N('Mix', 0, 100, 100, '%', 0)]),
      ]) },
      'Ducking': { pages: one([
        G('DUCKING', [N('Threshold', -60, 0, -24, 'dB', 1), N('Range', -60, 0, -12, 'dB', 1)]),
        G('TIMING', [N('Attack', 0.1, 500, 50, 'ms', 1), N('Release', 10, 3000, 1200, 'ms', 1)]),
      ]) },
      'Hum Remover': { pages: one([
        G('MAINS', [E('Mains', '50 Hz / 60 Hz / Auto', 'Auto')]),
        G('FILTER', [N('Harmonics', 1, 8, 5, '', 0), N('Depth', 0, 60, 30, 'dB', 0)]),
      ]) },
      'Pitch Corrector': { pages: one([
        G('KEY', [E('Key Mode', 'Manual / Auto', 'Auto'), E('Key', KEYS, 'C'), E('Scale', 'Major / Minor / Chromatic', 'Major'),
          E('Snap to', 'Scale / Chord / Both', 'Both'), N('Chord Resp', 80, 800, 250, 'ms', 0)]),
        G('CORRECTION', [E('Style', 'Natural / Hard Tune / Robot', 'Hard Tune'), N('Retune', 0, 200, 25, 'ms', 0),
          N('Amount', 0, 100, 100, '%', 0), N('Formant', -6, 6, 0, 'st', 1)]),
        G('QUALITY', [E('Range', 'Low (65 Hz) / Mid (90 Hz) / High (140 Hz)', 'Mid (90 Hz)'),
          E('Latency', 'Semua (32 ms) / > 200 Hz (15 ms) / Wanita (11 ms)', 'Semua (32 ms)'), N('Mix', 0, 100, 100, '%', 0)]),
      ]), dim: keyDim },
      'AutoPan': { pages: one([
        G('RATE', [E('Sync', 'Free / Tempo', 'Tempo'), N('Rate', 0.05, 20, 1, 'Hz', 1), E('Note', NOTES, '1/4')]),
        G('LFO', [E('Shape', SHAPES, 'Sine'), N('Depth', 0, 100, 100, '%', 0), N('Phase', 0, 360, 0, 'deg', 0),
          N('Smooth', 0, 100, 8, 'ms', 1)]),
        G('PAN', [N('Centre', -100, 100, 0, '%', 0)]),
      ]), dim: syncDim },
      'Phaser': { pages: one([
        G('LFO', [E('Sync', 'Free / Tempo', 'Free'), N('Rate', 0.02, 10, 0.4, 'Hz', 2), E('Note', NOTES, '1/1')]),
        G('PHASER', [E('Stages', '2 / 4 / 6 / 8 / 12', '4'), N('Freq', 100, 5000, 800, 'Hz', 0), N('Depth', 0, 100, 70, '%', 0),
          N('Feedback', -95, 95, 40, '%', 0)]),
        G('STEREO / OUTPUT', [N('Spread', 0, 180, 90, 'deg', 0), N('Mix', 0, 100, 50, '%', 0)]),
      ]), dim: syncDim },
      'Flanger': { pages: one([
        G('LFO', [E('Sync', 'Free / Tempo', 'Free'), N('Rate', 0.02, 10, 0.25, 'Hz', 2), E('Note', NOTES, '1/1')]),
        G('FLANGER', [N('Delay', 0.2, 8, 2, 'ms', 1), N('Depth', 0, 100, 70, '%', 0), N('Feedback', -95, 95, 50, '%', 0),
          N('Hi Cut', 1000, 20000, 9000, 'Hz', 0)]),
        G('STEREO / OUTPUT', [N('Spread', 0, 180, 90, 'deg', 0), N('Mix', 0, 100, 50, '%', 0)]),
      ]), dim: syncDim },
      'Plurion': { pages: one([
        G('UNISON', [N('Voices', 2, 8, 4, '', 0), N('Detune', 0, 50, 14, 'ct', 1), N('Delay', 0, 40, 12, 'ms', 1)]),
        G('STEREO', [N('Spread', 0, 100, 80, '%', 0)]),
        G('TONE', [N('Hi Cut', 1000, 20000, 12000, 'Hz', 0)]),
        G('OUTPUT', [N('Mix', 0, 100, 50, '%', 0), N('Output', -12, 12, 0, 'dB', 1)]),
      ]) },
      'Tremolo': { pages: one([
        G('RATE', [E('Sync', 'Free / Tempo', 'Tempo'), N('Rate', 0.05, 30, 5, 'Hz', 1), E('Note', NOTES, '1/8')]),
        G('LFO', [E('Shape', SHAPES, 'Sine'), N('Depth', 0, 100, 60, '%', 0), N('Stereo', 0, 180, 0, 'deg', 0),
          N('Phase', 0, 360, 0, 'deg', 0), N('Smooth', 0, 100, 2, 'ms', 1)]),
      ]), dim: syncDim },
      'Echo': { title: 'Echo / Delay', aux: true, pages: one([
        G('DELAY', [E('Mode', 'Ping-Pong / Stereo / Mono', 'Ping-Pong'), E('Base', 'ms / Tempo', 'Tempo'), N('Time', 1, 2000, 375, 'ms', 0),
          E('Note', NOTES, '1/4'), N('R Ratio', 25, 200, 100, '%', 0)]),
        G('FEEDBACK', [N('Feedback', 0, 95, 35, '%', 0), N('Lo Cut', 20, 1000, 80, 'Hz', 0), N('Hi Cut', 1000, 20000, 7000, 'Hz', 0)]),
        G('STEREO', [N('Width', 0, 100, 100, '%', 0)]),
      ]), dim: function (V) { return idx(V, 'Base') === 1 ? ['Time'] : ['Note']; } },
      'Reverb': { title: 'Vocal Reverb', aux: true, pages: one([
        G('SPACE', [E('Mode', 'Room / Hall / Plate', 'Plate'), N('Pre-Delay', 0, 200, 60, 'ms', 0), N('Size', 0, 100, 55, '%', 0),
          N('Decay', 0.3, 8, 1.8, 's', 1), N('Damping', 0, 100, 45, '%', 0)]),
        G('VOCAL', [N('De-Ess', 0, 100, 50, '%', 0), N('Duck', 0, 24, 6, 'dB', 0), N('Duck Release', 50, 2000, 400, 'ms', 0)]),
        G('TONE', [N('Width', 0, 100, 100, '%', 0), N('Lo Cut', 20, 1000, 250, 'Hz', 0), N('Hi Cut', 1000, 20000, 9000, 'Hz', 0)]),
      ]) },
      'Chorus': { auxDf: { 'Mix': 100 }, pages: one([
        G('MODULATION', [N('Rate', 0.05, 10, 0.6, 'Hz', 1), N('Depth', 0, 100, 50, '%', 0), N('Voices', 1, 4, 3, '', 0),
          E('Sync', 'Free / Tempo', 'Free'), E('Note', NOTES, '1/1')]),
        G('DELAY', [N('Delay', 3, 40, 14, 'ms', 0), N('Feedback', 0, 60, 0, '%', 0)]),
        G('STEREO / TONE', [N('Spread', 0, 100, 100, '%', 0), N('Hi Cut', 1000, 20000, 14000, 'Hz', 0)]),
        G('OUTPUT', [N('Mix', 0, 100, 50, '%', 0)]),
      ]), dim: syncDim },
    };
    // The editor's title is the catalogue name unless the entry names another.
    Object.keys(PL).forEach(function (name) { if (!PL[name].title) PL[name].title = name; });
    AM.PL = PL;

    function copyPages(pages) {
      return pages.map(function (pg) {
        return { name: pg.name, groups: pg.groups.map(function (g) { return [g[0], g[1].slice()]; }) };
      });
    }

    // An Echo, Reverb or Harmonizer in an insert slot is not fully wet: it gets its own mix.
    var OUTPUT_OF_INSERT = {
      'Echo': function () { return [N('Mix', 0, 100, 30, '%', 0)]; },
      'Reverb': function () { return [N('Mix', 0, 100, 25, '%', 0)]; },
      'Harm': function () { return [N('Dry', -60, 6, 0, 'dB', 0), N('Harmony', -60, 6, 0, 'dB', 0)]; },
    };
    var insertVariants = {};
    function insertVariant(base) {
      if (own.call(insertVariants, base)) return insertVariants[base];
      var src = PL[base], v = {};
      Object.keys(src).forEach(function (k) { if (k !== 'aux') v[k] = src[k]; });
      v.pages = copyPages(src.pages);
      if (base === 'Echo') {
        v.pages.forEach(function (pg) { pg.groups = pg.groups.filter(function (g) { return g[0] !== 'STEREO'; }); });
      }
      v.pages[v.pages.length - 1].groups.push(G('OUTPUT', OUTPUT_OF_INSERT[base]()));
      insertVariants[base] = v;
      return v;
    }

    AM.defOf = function (id) {
      var s = String(id), base = AM.base(s);
      if (!own.call(PL, base)) return null;
      if (s.indexOf('@') >= 0 && own.call(OUTPUT_OF_INSERT, base)) return insertVariant(base);
      return PL[base];
    };

    // Every parameter record of a definition, in editor order.
    AM.paramsOf = function (def) {
      var out = [];
      if (def) def.pages.forEach(function (pg) { pg.groups.forEach(function (g) { out.push.apply(out, g[1]); }); });
      return out;
    };

    function fixed(x, d) {
      var s = x.toFixed(d);
      return /^-0(\.0*)?$/.test(s) ? s.slice(1) : s;
    }

    AM.fmt = function (p, v) {
      var x = Number(v), un = p.un || '', txt;
      if (!isFinite(x)) return '-' + (un ? ' ' + un : '');
      if (un === 'Hz' && x >= 1000) return fixed(x / 1000, x >= 10000 ? 1 : 2) + ' kHz';
      if (p.dec > 0) txt = fixed(x, p.dec);
      else if (Math.abs(x - Math.round(x)) < 0.05 + 1e-9) txt = fixed(Math.round(x), 0);
      else txt = fixed(x, 1);
      return un ? txt + ' ' + un : txt;
    };

    // Names of the parameters that do nothing in the current mode; the editor greys them.
    AM.dimOf = function (def, V) { return def && typeof def.dim === 'function' ? def.dim(V) : []; };
  })();

