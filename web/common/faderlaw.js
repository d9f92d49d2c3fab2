// Uses: elements.js (AM.util).
  // ==== fader law and knobs ====
  (function () {
    // Level (dB) and fader position 0..1; 0 dB sits at four fifths of the travel.
    var LAW = [[-60, 0], [-50, 0.04], [-40, 0.09], [-30, 0.18], [-20, 0.36], [-15, 0.46],
      [-10, 0.55], [-6, 0.64], [-3, 0.72], [0, 0.8], [3, 0.9], [6, 1]];

    var clamp = AM.util.clamp, num = AM.util.num, n2 = AM.util.n2;

    // a, b: columns of LAW (0 level, 1 position).
    function law(x, a, b) {
      for (var i = 0; i < LAW.length - 1; i++) {
        var lo = LAW[i], hi = LAW[i + 1];
        if (x >= lo[a] && x <= hi[a]) return lo[b] + (x - lo[a]) / (hi[a] - lo[a]) * (hi[b] - lo[b]);
      }
      return LAW[LAW.length - 1][b];
    }

    AM.d2p = function (db) { return law(clamp(num(db, -60), -60, 6), 0, 1); };
    AM.p2d = function (p) { return law(clamp(num(p, 0), 0, 1), 1, 0); };

    AM.fmtDb = function (db) {
      db = num(db, -60);
      if (db <= -60) return '-inf';
      return (db > 0 ? '+' : '') + db.toFixed(1);
    };

    // Typed levels: exact to 0.1 dB.
    AM.q = function (db) {
      var r = Math.round(num(db, -60) * 10) / 10 + 0;
      return r <= -59.9 ? -60 : r;
    };
    // Dragged levels and arrow keys: the 0.5 dB grid.
    AM.qf = function (db) {
      var r = Math.round(num(db, -60) * 2) / 2 + 0;
      return r <= -59.75 ? -60 : r;
    };

    // Knob steps: 1 of the unit, 0.5 for dB, 0.1 when fine, never finer.
    AM.snap = function (v, fine, unit) {
      var per = fine ? 10 : unit === 'dB' ? 2 : 1;
      return Math.round(Number(v) * per) / per + 0;
    };

    // Wide ranges above zero (20 Hz .. 20 kHz, 0.1 .. 100 ms) turn logarithmically.
    function isLog(par) { return par.mn > 0 && par.mx / par.mn > 30; }

    AM.toPosF = function (par, v) {
      var mn = Number(par.mn), mx = Number(par.mx), x = Number(v), pos;
      if (!(mx > mn) || isNaN(x)) return 0;
      if (isLog(par)) pos = x > 0 ? 100 * Math.log(x / mn) / Math.log(mx / mn) : 0;
      else pos = 100 * (x - mn) / (mx - mn);
      return clamp(pos, 0, 100);
    };
    AM.toPos = function (par, v) { return Math.round(AM.toPosF(par, v)); };
    AM.toVal = function (par, pos) {
      var mn = Number(par.mn), mx = Number(par.mx), t = clamp(num(pos, 0), 0, 100) / 100;
      if (isLog(par)) return mn * Math.pow(mx / mn, t);
      return mn + t * (mx - mn);
    };

    // Knob picture. Angles in degrees clockwise from straight up; sweep -135 .. +135.
    function polar(c, r, a) {
      var t = (a - 90) * Math.PI / 180;
      return [c + r * Math.cos(t), c + r * Math.sin(t)];
    }
    AM.knobPolar = polar;

    AM.knob = function (size, ticks) {
      var S = Number(size), c = S / 2;
      var body = ticks ? c - 6 : c - 4.5, arcR = ticks ? c - 4.5 : c - 2.5;
      var out = ['<svg class="knob" xmlns="http://www.w3.org/2000/svg" role="slider" width="' + n2(S) + '" height="' + n2(S) +
        '" viewBox="0 0 ' + n2(S) + ' ' + n2(S) + '" data-c="' + n2(c) + '" data-ar="' + n2(arcR) + '">'];
      if (ticks) {
        for (var i = 0; i <= 10; i++) {
          var a = -135 + 27 * i, p0 = polar(c, c - 3.5, a), p1 = polar(c, i % 5 === 0 ? c - 0.5 : c - 2, a);
          out.push('<line x1="' + n2(p0[0]) + '" y1="' + n2(p0[1]) + '" x2="' + n2(p1[0]) + '" y2="' + n2(p1[1]) +
            '" stroke="#6a6a72" stroke-width="1"/>');
        }
      }
      out.push('<circle cx="' + n2(c) + '" cy="' + n2(c) + '" r="' + n2(body) + '" fill="#55555c" stroke="#8c8c96" stroke-width="1.5"/>');
      if (ticks) out.push('<circle cx="' + n2(c) + '" cy="' + n2(c) + '" r="' + n2(body - 3.5) + '" fill="none" stroke="#64646c" stroke-width="1"/>');
      out.push('<path class="arc" d="" fill="none" stroke="#40c040" stroke-width="' + (ticks ? '2.4' : '2') + '" stroke-linecap="round"/>');
      out.push('<line class="ptr" x1="' + n2(c) + '" y1="' + n2(c - 0.35 * body) + '" x2="' + n2(c) + '" y2="' + n2(c - body + 3.5) +
        '" stroke="#e8e8f0" stroke-width="' + (ticks ? '2.2' : '1.8') + '" stroke-linecap="round"/>');
      out.push('</svg>');
      return out.join('');
    };

    // A knob as an element. Its markup is our own fixed picture: parsed once per kind, then copied.
    var knobKinds = new Map();
    AM.knobNode = function (size, ticks) {
      var kind = size + (ticks ? ' ticks' : '');
      if (!knobKinds.has(kind)) {
        var t = document.createElement('div');
        t.innerHTML = AM.knob(size, ticks);
        knobKinds.set(kind, t.firstElementChild);
      }
      return knobKinds.get(kind).cloneNode(true);
    };

    // An arc path along radius r from angle a0 to a1 (degrees); cw: clockwise on screen.
    AM.knobArc = function (c, r, a0, a1, cw) {
      var p0 = polar(c, r, a0), p1 = polar(c, r, a1), sweep = Math.abs(a1 - a0);
      return 'M' + n2(p0[0]) + ' ' + n2(p0[1]) + 'A' + n2(r) + ' ' + n2(r) + ' 0 ' + (sweep > 180 ? 1 : 0) + ' ' +
        (cw ? 1 : 0) + ' ' + n2(p1[0]) + ' ' + n2(p1[1]);
    };

    // Returns the repaint function of a knob picture made by AM.knob.
    AM.drawer = function (img, getPos, centre) {
      var svg = img && img.tagName && img.tagName.toLowerCase() === 'svg' ? img : img.querySelector('svg');
      var c = Number(svg.getAttribute('data-c')), ar = Number(svg.getAttribute('data-ar'));
      var ptr = svg.querySelector('.ptr'), arc = svg.querySelector('.arc');
      return function () {
        var v = clamp(num(getPos(), 0), 0, 100), ang = -135 + 2.7 * v, d = '';
        ptr.setAttribute('transform', 'rotate(' + n2(ang) + ' ' + n2(c) + ' ' + n2(c) + ')');
        if (centre) {
          if (Math.abs(v - 50) > 0.5) d = AM.knobArc(c, ar, 0, ang, v > 50);
        } else if (v >= 1) {
          d = AM.knobArc(c, ar, -135, ang, true);
        }
        arc.setAttribute('d', d);
        arc.style.display = d ? '' : 'none';
      };
    };
  })();

