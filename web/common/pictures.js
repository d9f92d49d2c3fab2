// Uses: elements.js (AM.util).
  // ==== pictures ====
  (function () {
    var own = AM.util.own, clamp = AM.util.clamp, num = AM.util.num, n2 = AM.util.n2;
    var W = 340, H = 130, NPTS = 161;
    var GRID = '#2a2a2f', LABEL = '#6a6a72', TEXT = '#909098', GREEN = '#40c040', GREEN_FILL = '#40c04022';
    var BLUE = '#70a0e0', YELLOW = '#e0c040', RED = '#e04040', ORANGE = '#e8963a';

    // Pictures are markup of our own; numbers are written short, texts escaped all the same.
    function esc(s) {
      return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
    }
    // A reader that always answers a finite number, whatever type the phone stored.
    function reader(V) {
      return function (n, d) { return num(V(n), d === undefined ? 0 : d); };
    }
    function idx(v, n, max) { return clamp(Math.round(v(n)), 0, max); }

    function svg(parts) {
      return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H +
        '" aria-hidden="true">' + parts.join('') + '</svg>';
    }
    function line(x1, y1, x2, y2, col, w, dash) {
      return '<line x1="' + n2(x1) + '" y1="' + n2(y1) + '" x2="' + n2(x2) + '" y2="' + n2(y2) + '" stroke="' + col +
        '" stroke-width="' + (w || 1) + '"' + (dash ? ' stroke-dasharray="' + dash + '"' : '') + '/>';
    }
    function text(x, y, s, col, opt) {
      opt = opt || {};
      return '<text x="' + n2(x) + '" y="' + n2(y) + '" fill="' + col + '" font-size="' + (opt.size || 9) + '"' +
        (opt.anchor ? ' text-anchor="' + opt.anchor + '"' : '') + (opt.bold ? ' font-weight="bold"' : '') +
        ' font-family="-apple-system, Segoe UI, Roboto, Helvetica, Arial, sans-serif">' + esc(s) + '</text>';
    }
    function rect(x, y, w, h, fill, extra) {
      return '<rect x="' + n2(x) + '" y="' + n2(y) + '" width="' + n2(Math.max(0, w)) + '" height="' + n2(Math.max(0, h)) +
        '" fill="' + fill + '"' + (extra || '') + '/>';
    }
    function poly(pts) {
      var d = '';
      for (var i = 0; i < pts.length; i++) d += (i ? 'L' : 'M') + n2(pts[i][0]) + ' ' + n2(pts[i][1]);
      return d;
    }
    function curve(pts, col) {
      return '<path d="' + poly(pts) + '" fill="none" stroke="' + col + '" stroke-width="2" stroke-linejoin="round"/>';
    }
    // A green curve with the area under it, down to y 120.
    function area(pts) {
      var d = poly(pts) + 'L' + n2(pts[pts.length - 1][0]) + ' 120L' + n2(pts[0][0]) + ' 120Z';
      return '<path d="' + d + '" fill="' + GREEN_FILL + '" stroke="none"/>' + curve(pts, GREEN);
    }
    // nx by ny cells over the box.
    function grid(nx, ny, x0, x1, y0, y1) {
      var out = [], i;
      for (i = 0; i <= nx; i++) out.push(line(x0 + (x1 - x0) * i / nx, y0, x0 + (x1 - x0) * i / nx, y1, GRID));
      for (i = 0; i <= ny; i++) out.push(line(x0, y0 + (y1 - y0) * i / ny, x1, y0 + (y1 - y0) * i / ny, GRID));
      return out.join('');
    }

    // A logarithmic frequency axis across x 20 .. 320.
    function logAxis(f0, f1) {
      var l0 = Math.log(f0), span = Math.log(f1) - l0;
      return {
        x: function (f) { return 20 + 300 * (Math.log(f) - l0) / span; },
        f: function (i) { return Math.exp(l0 + span * i / (NPTS - 1)); },
      };
    }
    function freqLabel(f) { return f >= 1000 ? String(f / 1000) + 'k' : String(f); }
    function freqMarks(ax, list) {
      return list.map(function (f) {
        var x = ax.x(f);
        return line(x, 8, x, 120, GRID) + text(x, 128, freqLabel(f), LABEL, { size: 8, anchor: 'middle' });
      }).join('');
    }
    function sample(ax, yOf) {
      var pts = [];
      for (var i = 0; i < NPTS; i++) { var f = ax.f(i); pts.push([ax.x(f), yOf(f)]); }
      return pts;
    }

    // ---- dynamics ----
    function transfer(lo, hi, outOf, opt) {
      var ix = function (db) { return 20 + 300 * (db - lo) / -lo; };
      var oy = function (db) { return 118 - 108 * (clamp(db, opt.oLo, opt.oHi) - opt.oLo) / (opt.oHi - opt.oLo); };
      var pts = [];
      for (var i = 0; i < NPTS; i++) { var x = lo + (hi - lo) * i / (NPTS - 1); pts.push([ix(x), oy(outOf(x))]); }
      return { pts: pts, ix: ix, oy: oy };
    }

    function compOut(x, T, R, K) {
      var d = 2 * (x - T);
      if (d < -K) return x;
      if (d > K) return T + (x - T) / R;
      var k = x - T + K / 2;
      return x + (1 / R - 1) * k * k / (K === 0 ? 1 : 2 * K);
    }

    var G = {};

    G['Comp'] = function (V) {
      var v = reader(V), T = v('Threshold', -18), R = Math.max(1, v('Ratio', 4)), K = Math.max(0, v('Knee', 6)), M = v('Makeup');
      var t = transfer(-60, 0, function (x) { return compOut(x, T, R, K) + M; }, { oLo: -60, oHi: 6 });
      var tx = t.ix(clamp(T, -60, 0));
      return svg([grid(6, 6, 20, 320, 10, 118), line(20, 118, 320, 10, '#4a4a52', 1, '4 3'),
        line(tx, 10, tx, 118, YELLOW, 1, '4 3'), curve(t.pts, BLUE),
        text(24, 22, 'Out dB', TEXT), text(290, 128, 'In dB', TEXT)]);
    };

    G['Expander'] = function (V) {
      var v = reader(V), T = v('Threshold', -45), R = v('Ratio', 3), Rg = v('Range', 40);
      var t = transfer(-80, 0, function (x) { return x >= T ? x : Math.max(x - Rg, T + (x - T) * R); }, { oLo: -80, oHi: 0 });
      var tx = t.ix(clamp(T, -80, 0));
      return svg([grid(8, 8, 20, 320, 10, 118), line(20, 118, 320, 10, '#4a4a52', 1, '4 3'),
        line(tx, 10, tx, 118, YELLOW, 1, '4 3'), curve(t.pts, BLUE),
        text(24, 22, 'Out dB', TEXT), text(290, 128, 'In dB', TEXT)]);
    };

    G['Limiter'] = function (V) {
      var v = reader(V), gain = v('Gain'), ceil = v('Ceiling', -0.3);
      var t = transfer(-36, 0, function (x) { return Math.min(x + gain, ceil); }, { oLo: -36, oHi: 6 });
      var cy = t.oy(ceil);
      return svg([grid(6, 6, 20, 320, 10, 118), line(20, cy, 320, cy, RED, 1, '4 3'),
        text(24, cy - 3, 'Ceiling ' + ceil.toFixed(1) + ' dB', RED), curve(t.pts, BLUE)]);
    };

    G['Ducking'] = function (V) {
      var v = reader(V), T = v('Threshold', -24), Rg = v('Range', -12);
      var y = function (db) { return 118 - 100 * (clamp(db, -60, 0) + 60) / 60; };
      var key = [[20, -50], [100, -50], [110, -14], [220, -14], [230, -50], [320, -50]];
      var ch = [[20, -6], [110, -6], [125, -6 + Rg], [230, -6 + Rg], [260, -6], [320, -6]];
      function path(list) { return list.map(function (p) { return [p[0], y(p[1])]; }); }
      var ty = y(T);
      return svg([grid(6, 4, 20, 320, 18, 118), line(20, ty, 320, ty, YELLOW, 1, '4 3'),
        curve(path(key), '#40c0a0'), curve(path(ch), BLUE),
        text(24, 22, 'Input key', '#40c0a0'),
        text(24, 33, 'Channel ini turun ' + Math.round(Math.abs(Rg)) + ' dB saat input key berbunyi', BLUE)]);
    };

    // ---- frequency pictures ----
    G['De-Esser'] = function (V) {
      var v = reader(V), F = Math.max(1, v('Frequency', 6500)), Q = v('Q', 1.5), thr = v('Threshold', -30), rg = v('Range', 12);
      var ax = logAxis(1000, 20000);
      var pts = sample(ax, function (f) {
        var x = Math.log2(f / F);
        var s = 60 + 40 * Math.exp(-x * x * Q * 0.9) + (f > 3000 ? 15 : 0) - (f > 9000 ? (f - 9000) / 600 : 0);
        return 118 - 0.9 * Math.min(100, s);
      });
      var fx = ax.x(F), ty = 118 - (60 + thr) / 60 * 100;
      return svg([freqMarks(ax, [1000, 3000, 6000, 10000]),
        rect(fx - 14, 10, 28, 108, RED, ' opacity="' + n2(clamp(0.12 + rg / 24 * 0.25, 0, 1)) + '"'),
        line(fx, 10, fx, 118, RED, 1, '3 3'), area(pts),
        line(20, ty, 320, ty, YELLOW, 1, '4 3'), text(24, ty - 3, 'Thresh ' + thr.toFixed(1) + ' dB', YELLOW)]);
    };

    var MB = [['Low', 'Low', '#e8963a'], ['Low-Mid', 'LowMid', '#40c0a0'], ['Mid', 'Mid', '#70a0e0'], ['High', 'High', '#b080e0']];
    G['Multiband'] = function (V, page) {
      var v = reader(V), ax = logAxis(40, 10000);
      var xs = [20, ax.x(clamp(v('Low / Low-Mid', 120), 40, 10000)), ax.x(clamp(v('Low-Mid / Mid', 500), 40, 10000)),
        ax.x(clamp(v('Mid / High', 3000), 40, 10000)), 320];
      var out = [];
      MB.forEach(function (b, i) {
        var h = (48 + v(b[1] + ' Thresh', -24)) / 48 * 80 + 10;
        var top = Math.max(8, 118 - h - 0.6 * v(b[1] + ' Gain'));
        var x0 = xs[i] + 1, x1 = Math.max(x0, xs[i + 1] - 1), cx = (x0 + x1) / 2;
        out.push(rect(x0, top, x1 - x0, 118 - top, b[2], ' opacity="' + (page === i + 1 ? '0.55' : '0.28') + '"'),
          text(cx, top + 14, b[0], '#fff', { anchor: 'middle' }),
          text(cx, top + 25, v(b[1] + ' Ratio', 2).toFixed(1) + ':1', '#d8d8dc', { size: 8, anchor: 'middle' }));
      });
      for (var i = 1; i <= 3; i++) out.push(line(xs[i], 8, xs[i], 118, '#fff', 1, '3 3'));
      return svg(out);
    };

    G['Bass Booster'] = function (V) {
      var v = reader(V), ax = logAxis(20, 300), A = v('Amount', 50) / 100, boost = idx(v, 'Mode', 1) === 1;
      var bf = Math.max(1, v('Boost Freq', 55)), bq = v('Boost Q', 1), sf = Math.max(1, v('Sub Freq', 50)),
        src = Math.max(1, v('Source Freq', 120));
      var pts = sample(ax, function (f) {
        var r;
        if (boost) { var x = Math.log2(f / bf); r = 80 * A * Math.exp(-x * x * bq * bq * 1.6); }
        else {
          var a = Math.log2(f / sf), b = Math.log2(f / src);
          r = 70 * A * Math.exp(-2 * a * a) + 6 * A * Math.exp(-3 * b * b);
        }
        return 104 - r;
      });
      var cx = ax.x(clamp(v('Infrasonic Cut', 28), 20, 300));
      return svg([freqMarks(ax, [30, 60, 120, 250]), line(cx, 8, cx, 120, RED, 1, '4 3'), area(pts)]);
    };

    G['Megaphone'] = function (V) {
      var v = reader(V), ax = logAxis(100, 10000), lc = v('Low Cut', 450), hc = Math.max(1, v('High Cut', 3200)),
        hf = Math.max(1, v('Horn Freq', 1400)), res = v('Resonance', 6);
      var pts = sample(ax, function (f) {
        var hp = 1 / (1 + Math.pow(lc / f, 4)), lp = 1 / (1 + Math.pow(f / hc, 4)), l = Math.log2(f / hf);
        var pk = 1 + res / 12 * 1.2 * Math.exp(-6 * l * l);
        return 112 - 55 * Math.min(1.8, hp * lp * pk);
      });
      return svg([freqMarks(ax, [200, 500, 1000, 2000, 5000]), area(pts)]);
    };

    var NOTCHES = [320, 900, 1600, 2500, 3150, 4000, 5000, 6300, 8000, 400, 700, 2000];
    G['Feedback Killer'] = function (V) {
      var v = reader(V), ax = logAxis(100, 10000), n = clamp(Math.round(v('Max Notches', 8)), 0, 12), depth = v('Depth', 12);
      var out = [freqMarks(ax, [200, 500, 1000, 2000, 5000]), line(20, 14, 320, 14, '#4a4a52')];
      for (var i = 0; i < n; i++) {
        var x = ax.x(NOTCHES[i]), y = 14 + 3 * depth;
        out.push(line(x, 14, x, y, RED, 3), '<circle cx="' + n2(x) + '" cy="' + n2(y) + '" r="3" fill="' + RED + '"/>');
      }
      out.push(text(24, 124, 'Notch (merah) muncul otomatis saat feedback terdeteksi', TEXT));
      return svg(out);
    };

    G['Hum Remover'] = function (V) {
      var v = reader(V), ax = logAxis(30, 1000), mains = idx(v, 'Mains', 2), base = mains === 0 ? 50 : 60;
      var harm = clamp(Math.round(v('Harmonics', 5)), 0, 8), depth = v('Depth', 30);
      var out = [freqMarks(ax, [50, 100, 200, 500]), line(20, 10, 320, 10, '#4a4a52')];
      for (var k = 1; k <= harm && k * base <= 1000; k++) {
        var x = ax.x(k * base);
        out.push(line(x, 10, x, 10 + 1.6 * depth, RED, 3));
      }
      out.push(text(24, 124, 'Notch pada ' + base + ' Hz dan harmonik' + (mains === 2 ? ' (Auto)' : ''), TEXT));
      return svg(out);
    };

    G['Stereo Wider'] = function (V) {
      var v = reader(V), w = v('Width', 100), mono = idx(v, 'Mono', 1) === 1;
      var rx = mono ? 1 : Math.min(130, Math.max(1, 70 * w / 100)), ry = mono ? 55 : 50;
      return svg([line(20, 65, 320, 65, GRID), line(170, 8, 170, 122, GRID),
        '<ellipse cx="170" cy="65" rx="' + n2(rx) + '" ry="' + ry + '" transform="rotate(-45 170 65)" fill="' + GREEN_FILL +
        '" stroke="' + GREEN + '" stroke-width="2"/>',
        text(32, 16, 'L', TEXT), text(300, 16, 'R', TEXT), text(170, 126, 'Width ' + Math.round(w) + '%', TEXT, { anchor: 'middle' })]);
    };

    // ---- time pictures ----
    G['Echo'] = function (V) {
      var v = reader(V), tempo = idx(v, 'Base', 1) === 1, t = tempo ? 375 : Math.max(1, v('Time', 375));
      var fb = v('Feedback', 35) / 100, s = Math.min(1, 260 / (8 * t)), out = [], lvl = 1;
      for (var i = 0; i < 8 && lvl > 0.04; i++) {
        var hgt = 95 * lvl;
        out.push(rect(24 + i * t * s * 0.9, 118 - hgt, 6, hgt, i === 0 ? BLUE : ORANGE));
        lvl *= fb;
      }
      out.push(text(24, 14, 'Ulangan echo \u00b7 jarak = ' + Math.round(t) + ' ms' + (tempo ? ' (ikut tempo)' : ''), TEXT));
      return svg(out);
    };

    G['Reverb'] = function (V) {
      var v = reader(V), pd = v('Pre-Delay', 60), size = v('Size', 55), decay = Math.max(0.01, v('Decay', 1.8));
      var x0 = 20 + pd / 200 * 60, end = Math.min(320, x0 + 32 * decay + 60);
      var d = 'M20 118L' + n2(x0) + ' 118L' + n2(x0) + ' 20Q' + n2(x0 + 80 * size / 100 + 40) + ' ' + n2(60 + 10 / decay) +
        ' ' + n2(end) + ' 118Z';
      return svg([grid(6, 4, 20, 320, 18, 118), '<path d="' + d + '" fill="' + GREEN_FILL + '" stroke="' + GREEN +
        '" stroke-width="2" stroke-linejoin="round"/>',
        text(24, 14, 'Peluruhan \u00b7 Decay ' + decay.toFixed(1) + ' s \u00b7 Pre-Delay ' + Math.round(pd) + ' ms', TEXT)]);
    };

    var VOICE_COL = ['#70a0e0', '#40c040', '#e8963a', '#b080e0'];
    G['Chorus'] = function (V) {
      var v = reader(V), nv = clamp(Math.round(v('Voices', 3)), 1, 4), depth = v('Depth', 50), rate = v('Rate', 0.6), out = [];
      for (var k = 0; k < nv; k++) {
        var pts = [];
        for (var i = 0; i < NPTS; i++) {
          var u = 6.2 * i / (NPTS - 1);
          pts.push([20 + 300 * i / (NPTS - 1), 65 + 42 * depth / 100 * Math.sin(u * rate * 0.9 + 1.6 * k)]);
        }
        out.push(curve(pts, VOICE_COL[k]));
      }
      out.push(text(24, 14, 'Modulasi tiap voice \u00b7 Rate ' + rate.toFixed(2) + ' Hz', TEXT));
      return svg(out);
    };

    // ---- the Harmonizer's demonstration ----
    // The phone sends no live pitch, so the picture plays a fixed melody by the wall clock.
    var KEYS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    var MELODY = [64, 67, 69, 72, 71, 67, 64, 62], NOTE_MS = 750, VOICE_STEPS = [4, 7, -3, 12];
    var LOW = 48, HIGH = 84, WHITE_N = 22;
    // 22 white keys from x 12 with the same margin on the right, so C6 stays inside the picture.
    var KW = (W - 2 * 12) / WHITE_N;
    var WHITE_OF = [0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6], IS_BLACK = [0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0];
    function fold(n) {
      while (n < LOW) n += 12;
      while (n > HIGH) n -= 12;
      return n;
    }
    function keyBox(n) {
      var oct = Math.floor((n - LOW) / 12), pc = n % 12, wx = 12 + (oct * 7 + WHITE_OF[pc]) * KW;
      return IS_BLACK[pc] ? { x: wx + 0.7 * KW, y: 78, w: 0.6 * KW, h: 27, black: true } : { x: wx, y: 78, w: KW, h: 44 };
    }
    function harmNote(now) { return MELODY[Math.floor((now === undefined ? Date.now() : now) / NOTE_MS) % MELODY.length]; }

    G['Harm'] = function (V) {
      var v = reader(V), sung = harmNote(), nv = clamp(Math.round(v('Voices', 2)), 1, 4);
      var fill = {}, label = {};
      fill[sung] = BLUE;
      for (var k = 0; k < nv; k++) {
        var t = fold(sung + VOICE_STEPS[k]);
        fill[t] = GREEN;
        label[t] = (label[t] ? label[t] + '/' : '') + 'V' + (k + 1);
      }
      var whites = [], blacks = [], labels = [];
      for (var n = LOW; n <= HIGH; n++) {
        var b = keyBox(n), f = fill[n] || (b.black ? '#151517' : '#2a2a2f');
        var r = rect(b.x + (b.black ? 0 : 0.5), b.y, b.w - (b.black ? 0 : 1), b.h, f, ' stroke="#151517" stroke-width="1"');
        (b.black ? blacks : whites).push(r);
        if (label[n]) labels.push(text(b.x + b.w / 2, b.y + b.h - (b.black ? 4 : 6), label[n], '#101014', { anchor: 'middle', bold: true }));
      }
      var auto = idx(v, 'Key Mode', 1) === 1;
      var top = auto ? 'Key: C major (musik)' : 'Key: ' + KEYS[idx(v, 'Key', 11)] + ' (manual)';
      return svg([text(12, 16, top, '#c8c8d0', { size: 10 }),
        text(12, 30, 'Nada vokal (biru) dan voice harmoni (hijau) bergerak mengikuti nyanyian  [contoh]', TEXT),
        text(12 + 11 * KW, 64, KEYS[sung % 12] + (Math.floor(sung / 12) - 1), BLUE, { size: 13 }),
        whites.join(''), blacks.join(''), labels.join('')]);
    };

    AM.G = G;
    AM.GLIVE = { Harm: true };
    AM.EQ_BAND_COL = ['#e8963a', '#e0c040', '#40c0a0', '#70a0e0', '#b080e0', '#e06090'];
  })();

