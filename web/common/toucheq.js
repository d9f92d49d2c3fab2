// Closes common.js's scope. Uses: elements.js (AM.svg, AM.util); store.js (AM.V, AM.record, AM.say,
//   AM.set); gestures.js (AM.visualRect); drag.js (AM.drag); catalogue.js (AM.defOf, AM.paramsOf);
//   pictures.js (AM.EQ_BAND_COL).
  // ==== touch EQ ====
  (function () {
    var own = AM.util.own, clamp = AM.util.clamp, num = AM.util.num, n2 = AM.util.n2;
    var VW = 360, VH = 190, X0 = 26, X1 = 346, Y0 = 14, Y1 = 172, YM = (Y0 + Y1) / 2, GMAX = 18;
    var FMIN = 20, FMAX = 20000, NRESP = 201, HIT = 22;
    var LFMIN = Math.log(FMIN), LSPAN = Math.log(FMAX) - LFMIN;

    function fx(f) { return X0 + (X1 - X0) * (Math.log(f) - LFMIN) / LSPAN; }
    function xf(x) { return Math.exp(LFMIN + LSPAN * (x - X0) / (X1 - X0)); }
    function gy(g) { return YM - (Y1 - YM) * g / GMAX; }
    function yg(y) { return (YM - y) / (Y1 - YM) * GMAX; }
    function signed(x, d) { var s = x.toFixed(d); return x > 0 && Number(s) !== 0 ? '+' + s : s.replace(/^-(0\.?0*)$/, '$1'); }
    function fmtFreq(f) { return f >= 1000 ? (f / 1000).toFixed(2) + ' kHz' : Math.round(f) + ' Hz'; }

    // The eight handles in page order: page 0 HP, pages 1 .. 6 the bands, page 7 LP.
    function handleDefs() {
      var list = [{ id: 'HP', p: 'HP ', band: false, lo: 20, hi: 1000, col: '#b0b0b8', name: 'Filter HP' }];
      for (var b = 1; b <= 6; b++) {
        list.push({ id: 'B' + b, p: 'B' + b + ' ', band: true, lo: FMIN, hi: FMAX, col: AM.EQ_BAND_COL[b - 1], name: 'Band ' + b });
      }
      list.push({ id: 'LP', p: 'LP ', band: false, lo: 1000, hi: 20000, col: '#b0b0b8', name: 'Filter LP' });
      return list;
    }

    AM.mountEq = function (host, opts) {
      opts = opts || {};
      var id = opts.id === undefined || opts.id === null ? 'EQ' : String(opts.id);
      var pageOf = typeof opts.page === 'function' ? opts.page : function () { return -1; };
      var onSelect = typeof opts.onSelect === 'function' ? opts.onSelect : function () {};
      var onChange = typeof opts.onChange === 'function' ? opts.onChange : function () {};
      var S = AM.svg, def = AM.defOf(id), dflt = {};
      if (def) AM.paramsOf(def).forEach(function (p) { dflt[p.n] = p.df; });

      function val(n) { return num(AM.V(id, n), num(dflt[n], 0)); }
      function on(h) { return Math.round(val(h.p + 'On')) === 1; }
      function put(n, v, noRecord) { AM.set(id, n, v, noRecord); }

      // A drag writes frequency and gain in turn, which the store's history would keep as one
      // step per pointer move (and soon push older steps out). The drag is written unrecorded
      // and kept as one step per parameter it changed, in the history's own form.
      function recordDrag(start) {
        Object.keys(start).forEach(function (n) {
          var now = AM.ST[id + '|' + n];
          if (now !== start[n]) AM.record(id, n, start[n], now);
        });
      }

      var svg = S('svg', { class: 'eqg', viewBox: '0 0 ' + VW + ' ' + VH, width: VW, height: VH, role: 'group',
        'aria-label': 'Grafik EQ, geser titik untuk mengubah Freq dan Gain', style: 'touch-action:none;display:block;width:100%;height:auto' });
      svg.appendChild(S('rect', { x: X0, y: Y0, width: X1 - X0, height: Y1 - Y0, fill: 'transparent', class: 'eqbg' }));
      var marks = S('g', { 'aria-hidden': 'true', 'data-noi18n': '', 'font-size': '9', fill: '#6a6a72' });
      [[100, '100'], [1000, '1k'], [10000, '10k']].forEach(function (m) {
        var x = n2(fx(m[0]));
        marks.appendChild(S('line', { x1: x, y1: Y0, x2: x, y2: Y1, stroke: '#2a2a2f', 'stroke-width': 1 }));
        marks.appendChild(S('text', { x: x, y: 186, 'text-anchor': 'middle' }, m[1]));
      });
      [12, 6, 0, -6, -12].forEach(function (g) {
        var y = n2(gy(g));
        marks.appendChild(S('line', { x1: X0, y1: y, x2: X1, y2: y, stroke: g === 0 ? '#4a4a52' : '#2a2a2f', 'stroke-width': 1 }));
        marks.appendChild(S('text', { x: 2, y: n2(gy(g) + 3), 'font-size': '8' }, (g > 0 ? '+' : '') + g));
      });
      svg.appendChild(marks);
      var fillPath = S('path', { fill: '#40c04022', stroke: 'none', 'pointer-events': 'none' });
      var linePath = S('path', { fill: 'none', stroke: '#40c040', 'stroke-width': 2, 'stroke-linejoin': 'round', 'pointer-events': 'none' });
      svg.appendChild(fillPath);
      svg.appendChild(linePath);

      var hs = handleDefs();
      hs.forEach(function (hd, i) {
        hd.i = i;
        hd.g = S('g', { class: 'eqh', tabindex: '0', role: 'slider', 'aria-label': hd.name, 'data-h': String(i),
          'aria-valuemin': String(hd.lo), 'aria-valuemax': String(hd.hi), style: 'cursor:pointer;outline:none' });
        hd.hit = S('circle', { r: HIT, fill: 'transparent' });
        hd.mark = hd.band ? S('circle', { r: 7 }) : S('rect', { width: 12, height: 12, x: -6, y: -6, rx: 3, ry: 3 });
        hd.g.appendChild(hd.hit);
        hd.g.appendChild(hd.mark);
        svg.appendChild(hd.g);
        hd.g.addEventListener('keydown', function (e) { key(hd, e); });
        if (hd.band) hd.g.addEventListener('wheel', function (e) { wheel(hd, e); }, { passive: false });
      });

      // The read-out while dragging: numbers only, never translated.
      var ro = S('g', { 'pointer-events': 'none', 'data-noi18n': '', 'aria-hidden': 'true', style: 'display:none' });
      var roBox = S('rect', { width: 166, height: 17, fill: '#101014', stroke: '#70a0e0', 'stroke-width': 1, rx: 3, ry: 3 });
      var roText = S('text', { fill: '#fff', 'font-size': '10', 'text-anchor': 'middle', style: 'white-space:pre' });
      ro.appendChild(roBox);
      ro.appendChild(roText);
      svg.appendChild(ro);

      host.appendChild(svg);

      var drag = null;

      function pos(hd) {
        var f = clamp(val(hd.p + 'Freq'), hd.lo, hd.hi);
        return { x: fx(f), y: hd.band && on(hd) ? gy(clamp(val(hd.p + 'Gain'), -GMAX, GMAX)) : YM, f: f };
      }

      function response() {
        var bands = [], k, out = val('Out Gain');
        for (k = 1; k <= 6; k++) {
          var hd = hs[k];
          if (!on(hd)) continue;
          bands.push({ f: Math.max(1e-6, val(hd.p + 'Freq')), g: val(hd.p + 'Gain'), q: val(hd.p + 'Q'),
            s: Math.round(val(hd.p + 'Shape')) });
        }
        var hp = on(hs[0]) ? { f: Math.max(1e-6, val('HP Freq')), s: Math.round(val('HP Slope')) } : null;
        var lp = on(hs[7]) ? { f: Math.max(1e-6, val('LP Freq')), s: Math.round(val('LP Slope')) } : null;
        var d = '', y0 = n2(gy(0)), first = '', last = '';
        for (var i = 0; i < NRESP; i++) {
          var f = Math.exp(LFMIN + LSPAN * i / (NRESP - 1)), db = out;
          for (k = 0; k < bands.length; k++) {
            var b = bands[k], x = Math.log2(f / b.f);
            if (b.s === 1) db += b.g / (1 + Math.exp(3 * x * b.q));
            else if (b.s === 2) db += b.g / (1 + Math.exp(-3 * x * b.q));
            else db += b.g * Math.exp(-1.2 * x * x * b.q * b.q);
          }
          if (hp && f < hp.f) db -= 6 * (hp.s + 1) / 2 * Math.pow(Math.log2(hp.f / f), 1.2);
          if (lp && f > lp.f) db -= 6 * (lp.s + 1) / 2 * Math.pow(Math.log2(f / lp.f), 1.2);
          if (!isFinite(db)) db = 0;
          var px = n2(fx(f)), py = n2(gy(clamp(db, -GMAX, GMAX)));
          d += (i ? 'L' : 'M') + px + ' ' + py;
          if (!i) first = px;
          last = px;
        }
        linePath.setAttribute('d', d);
        fillPath.setAttribute('d', 'M' + first + ' ' + y0 + d.replace(/^M/, 'L') + 'L' + last + ' ' + y0 + 'Z');
      }

      function paintHandles() {
        var page = Number(pageOf());
        hs.forEach(function (hd) {
          var p = pos(hd), sel = page === hd.i, act = on(hd);
          hd.g.setAttribute('transform', 'translate(' + n2(p.x) + ' ' + n2(p.y) + ')');
          if (hd.band) hd.mark.setAttribute('r', sel ? 9 : 7);
          hd.mark.setAttribute('fill', act ? hd.col : '#1a1a1e');
          hd.mark.setAttribute('stroke', act ? '#fff' : hd.col);
          hd.mark.setAttribute('stroke-width', sel ? 3 : 1.5);
          hd.g.setAttribute('aria-valuenow', String(Math.round(p.f)));
          // Set only when it changes: the phrase layer rewrites it in English, and writing the
          // same source text again on every repaint would make it translate it again.
          var vt = hd.id + (act ? '' : ' mati');
          if (hd.vt !== vt) { hd.g.setAttribute('aria-valuetext', vt); hd.vt = vt; }
          if (sel) hd.g.setAttribute('aria-current', 'true'); else hd.g.removeAttribute('aria-current');
        });
      }

      function readout() {
        if (!drag) { ro.style.display = 'none'; return; }
        var hd = hs[drag.i], p = pos(hd), s = fmtFreq(val(hd.p + 'Freq'));
        if (hd.band) s += '  ' + signed(val(hd.p + 'Gain'), 1) + ' dB  Q ' + val(hd.p + 'Q').toFixed(2);
        var ty = Math.max(16, p.y - 34), left = clamp(p.x - 70, 4, 190);
        roBox.setAttribute('x', n2(left));
        roBox.setAttribute('y', n2(ty - 12));
        roText.setAttribute('x', n2(left + 83));
        roText.setAttribute('y', n2(ty));
        if (roText.textContent !== s) roText.textContent = s;
        ro.style.display = '';
      }

      function update() { response(); paintHandles(); readout(); }
      function changed() { update(); onChange(); }

      // ---- pointer: drag, add a band, pinch for Q ----
      function toView(e) {
        var r = AM.visualRect(svg);
        return { x: (e.clientX - r.left) / (r.width || 1) * VW, y: (e.clientY - r.top) / (r.height || 1) * VH };
      }
      function moveTo(hd, pt) {
        put(hd.p + 'Freq', clamp(xf(pt.x), hd.lo, hd.hi), true);
        if (hd.band) put(hd.p + 'Gain', clamp(yg(pt.y), -GMAX, GMAX), true);
      }
      function startOf(hd) {
        var st = {};
        st[hd.p + 'Freq'] = AM.V(id, hd.p + 'Freq');
        if (hd.band) st[hd.p + 'Gain'] = AM.V(id, hd.p + 'Gain');
        return st;
      }
      function dist(a, b) { return Math.sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
      function fingers() { var out = []; drag.pts.forEach(function (p) { out.push(p); }); return out; }

      // Handles lie close together (LP and band 6 by default): the press takes the nearest
      // handle whose touch area it is in, whatever is drawn on top.
      function nearest(pt) {
        var best = null, bd = HIT;
        hs.forEach(function (hd) {
          var p = pos(hd), d = dist(p, pt);
          if (d <= bd) { bd = d; best = hd; }
        });
        return best;
      }
      AM.drag(svg, {
        down: function (e, press) {
          if (e.pointerType === 'mouse' && e.button !== 0) return false;
          var pt = toView(e), hd = nearest(pt), start;
          if (hd) {
            onSelect(hd.i);
            start = startOf(hd);
            if (!on(hd)) put(hd.p + 'On', 1);
          } else {
            for (var k = 1; k <= 6 && !hd; k++) if (!on(hs[k])) hd = hs[k];
            if (!hd) return false;
            start = startOf(hd);
            put(hd.p + 'On', 1);
            moveTo(hd, pt);
            onSelect(hd.i);
          }
          drag = { i: hd.i, pts: new Map([[e.pointerId, pt]]), pinch: null, start: start };
          if (hd.g.focus) hd.g.focus({ preventScroll: true });
          press.mark();
          e.preventDefault();
          changed();
          return true;
        },
        // A second finger on a dragged band pinches its Q; more fingers change nothing.
        also: function (e) {
          if (drag.pts.size !== 1 || !hs[drag.i].band) return false;
          drag.pts.set(e.pointerId, toView(e));
          var f = fingers();
          drag.pinch = { q0: val(hs[drag.i].p + 'Q'), d0: Math.max(1, dist(f[0], f[1])) };
          e.preventDefault();
          return true;
        },
        move: function (e) {
          drag.pts.set(e.pointerId, toView(e));
          var hd = hs[drag.i];
          if (drag.pts.size >= 2) {
            if (!drag.pinch) return;
            var f = fingers();
            put(hd.p + 'Q', clamp(drag.pinch.q0 * dist(f[0], f[1]) / drag.pinch.d0, 0.1, 10));
          } else {
            moveTo(hd, drag.pts.get(e.pointerId));
          }
          changed();
        },
        lift: function (e) {
          drag.pts.delete(e.pointerId);
          if (drag.pts.size === 1) drag.pinch = null;
        },
        end: function () {
          var start = drag.start;
          drag = null;
          recordDrag(start);
          readout();
        }
      });

      // ---- keys and wheel on a focused handle ----
      function announce(hd) {
        var s = hd.id + ' ' + Math.round(val(hd.p + 'Freq')) + ' Hz';
        if (hd.band) s += ', ' + val(hd.p + 'Gain').toFixed(1) + ' dB, Q ' + val(hd.p + 'Q').toFixed(2);
        AM.say(s);
      }
      function key(hd, e) {
        var k = e.key, f = val(hd.p + 'Freq'), mul = e.shiftKey ? Math.pow(1.02, 6) : 1.02;
        if (k === 'ArrowRight') put(hd.p + 'Freq', clamp(f * mul, hd.lo, hd.hi));
        else if (k === 'ArrowLeft') put(hd.p + 'Freq', clamp(f / mul, hd.lo, hd.hi));
        else if (hd.band && (k === 'ArrowUp' || k === 'ArrowDown')) {
          put(hd.p + 'Gain', clamp(val(hd.p + 'Gain') + (k === 'ArrowUp' ? 1 : -1) * (e.shiftKey ? 3 : 0.5), -GMAX, GMAX));
        } else if (hd.band && (k === '+' || k === '-')) {
          put(hd.p + 'Q', clamp(val(hd.p + 'Q') * (k === '+' ? 1.1 : 0.9), 0.1, 10));
        } else if (k === 'Enter' || k === ' ') put(hd.p + 'On', on(hd) ? 0 : 1);
        else return;
        e.preventDefault();
        e.stopPropagation();
        onSelect(hd.i);
        changed();
        announce(hd);
      }
      function wheel(hd, e) {
        e.preventDefault();
        if (!e.deltaY) return;
        put(hd.p + 'Q', clamp(val(hd.p + 'Q') * (e.deltaY < 0 ? 1.1 : 0.9), 0.1, 10));
        changed();
      }

      update();
      return { update: update, el: svg };
    };
  })();

})();
