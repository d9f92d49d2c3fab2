(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // Every element of the page is built here. A string child always becomes a text node, so a
  // phone's name or a user's label can never turn into markup.
  function build(el, attrs, kids) {
    if (attrs) {
      Object.keys(attrs).forEach(function (k) {
        var v = attrs[k];
        if (v === undefined || v === null || v === false) return;
        if (k.slice(0, 2) === 'on' && typeof v === 'function') el.addEventListener(k.slice(2), v);
        else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
        else el.setAttribute(k, v === true ? '' : String(v));
      });
    }
    append(el, kids);
    return el;
  }

  function append(el, kids) {
    for (var i = 0; i < kids.length; i++) {
      var c = kids[i];
      if (c === undefined || c === null || c === false) continue;
      if (Array.isArray(c)) append(el, c);
      else el.appendChild(typeof c === 'object' ? c : document.createTextNode(String(c)));
    }
  }

  // AM.h('div', {class: 'x', onclick: fn}, 'text', child, [more])
  AM.h = function (tag, attrs) {
    return build(document.createElement(tag), attrs, Array.prototype.slice.call(arguments, 2));
  };

  // AM.svg('path', {d: '...'}) for vector elements built from our own numbers.
  AM.svg = function (tag, attrs) {
    return build(document.createElementNS('http://www.w3.org/2000/svg', tag), attrs,
      Array.prototype.slice.call(arguments, 2));
  };

  // ==== store ====
  (function () {
    // The phone owns the mixer; these two maps are only its mirror. Code elsewhere always goes
    // through AM.ST / AM.BYP, because a "state" message replaces both maps whole.
    AM.ST = {};
    AM.BYP = {};
    AM._init = {};   // instance id -> true once its defaults are in AM.ST
    AM.H = {};       // instance id -> {u: undo entries, r: redo entries}; entry {n, o, v, t}

    var MERGE_MS = 800, HISTORY_CAP = 200;
    var own = Object.prototype.hasOwnProperty;

    function has(map, k) { return own.call(map, k); }
    // A key is outside text; "__proto__" must land as a plain entry, not rewire the map.
    function put(map, k, v) {
      if (k === '__proto__') Object.defineProperty(map, k, { value: v, writable: true, enumerable: true, configurable: true });
      else map[k] = v;
    }
    AM._put = put;

    AM.save = function () {};

    AM.g = function (k, d) { return has(AM.ST, k) ? AM.ST[k] : d; };

    AM.p = function (k, v) {
      put(AM.ST, k, v);
      AM.save();
      if (AM.hook) AM.hook('p', k, v);
    };

    // "EQ 2@Mic 1" -> "EQ"; "Denoise 7@Guest" -> "Denoise"; "Echo" -> "Echo".
    AM.base = function (id) {
      var s = String(id), at = s.indexOf('@');
      if (at >= 0) s = s.slice(0, at);
      return s.replace(/ \d+$/, '');
    };

    function definition(id) {
      if (typeof AM.defOf === 'function') return AM.defOf(id);
      var pl = AM.PL, b = AM.base(id);
      return pl && has(pl, b) ? pl[b] : null;
    }

    // Every parameter record of an entry, whatever nesting of pages and groups it uses.
    function eachParam(node, fn) {
      if (!node || typeof node !== 'object') return;
      if ((node.k === 'n' || node.k === 'e') && typeof node.n === 'string') { fn(node); return; }
      if (Array.isArray(node)) { for (var i = 0; i < node.length; i++) eachParam(node[i], fn); return; }
      for (var key in node) if (has(node, key)) eachParam(node[key], fn);
    }

    // Defaults go in silently: the phone never hears of them, and nothing stored is overwritten.
    AM.ensure = function (id) {
      if (has(AM._init, id)) return;
      put(AM._init, id, true);
      var def = definition(id);
      if (!def) return;
      var auxDf = String(id).indexOf('@') < 0 && def.auxDf ? def.auxDf : null;
      eachParam(def.pages, function (par) {
        var key = id + '|' + par.n;
        if (has(AM.ST, key)) return;
        AM.ST[key] = auxDf && has(auxDf, par.n) ? auxDf[par.n] : par.df;
      });
    };

    AM.V = function (id, n) {
      AM.ensure(id);
      return AM.g(id + '|' + n);
    };

    function record(id, n, o, v) {
      var h = has(AM.H, id) ? AM.H[id] : (put(AM.H, id, { u: [], r: [] }), AM.H[id]);
      var now = Date.now(), top = h.u[h.u.length - 1];
      // One continuous drag of a control stays one step: merge while changes keep coming.
      if (top && top.n === n && now - top.t < MERGE_MS) {
        top.v = v;
        top.t = now;
      } else {
        h.u.push({ n: n, o: o, v: v, t: now });
        if (h.u.length > HISTORY_CAP) h.u.shift();
      }
      h.r.length = 0;
    }

    AM.set = function (id, n, v, noRecord) {
      AM.ensure(id);
      var key = id + '|' + n, had = has(AM.ST, key), old = AM.ST[key];
      put(AM.ST, key, v);
      AM.save();
      if (!noRecord && had && old !== v) record(id, n, old, v);
      if (AM.hook) AM.hook('set', id, n, v);
    };

    AM.canUndo = function (id, redo) {
      var h = has(AM.H, id) ? AM.H[id] : null;
      return !!h && (redo ? h.r : h.u).length > 0;
    };

    AM.undo = function (id, redo) {
      if (!AM.canUndo(id, redo)) return false;
      var h = AM.H[id], from = redo ? h.r : h.u, to = redo ? h.u : h.r;
      var e = from.pop();
      to.push(e);
      AM.set(id, e.n, redo ? e.v : e.o, true);
      return true;
    };

    AM.byp = function (id) { return has(AM.BYP, id) && !!AM.BYP[id]; };

    AM.setByp = function (id, f) {
      put(AM.BYP, id, f);
      AM.save();
      if (AM.hook) AM.hook('byp', id, f);
    };

    // Spoken announcements: one polite live region, off screen. Emptied first and filled 30 ms
    // later so the same text said twice is read twice.
    var sayEl = AM.h('div', { id: 'amsay', 'aria-live': 'polite',
      style: 'position:absolute;left:-10000px;top:0;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap' });
    var sayTimer = 0;
    function mountSay() { if (!sayEl.parentNode && document.body) document.body.appendChild(sayEl); }
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', mountSay);
    else mountSay();
    AM.say = function (text) {
      mountSay();
      sayEl.textContent = '';
      clearTimeout(sayTimer);
      sayTimer = setTimeout(function () { sayEl.textContent = String(text); }, 30);
    };
  })();

  // ==== fader law and knobs ====
  (function () {
    // Level (dB) and fader position 0..1; 0 dB sits at four fifths of the travel.
    var LAW = [[-60, 0], [-50, 0.04], [-40, 0.09], [-30, 0.18], [-20, 0.36], [-15, 0.46],
      [-10, 0.55], [-6, 0.64], [-3, 0.72], [0, 0.8], [3, 0.9], [6, 1]];

    function clamp(x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; }
    function num(x, dflt) { x = Number(x); return isFinite(x) ? x : dflt; }
    AM.clamp = clamp;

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
    function r2(x) { return String(Math.round(x * 100) / 100); }
    function polar(c, r, a) {
      var t = (a - 90) * Math.PI / 180;
      return [c + r * Math.cos(t), c + r * Math.sin(t)];
    }
    AM.knobPolar = polar;

    AM.knob = function (size, ticks) {
      var S = Number(size), c = S / 2;
      var body = ticks ? c - 6 : c - 4.5, arcR = ticks ? c - 4.5 : c - 2.5;
      var out = ['<svg class="knob" xmlns="http://www.w3.org/2000/svg" role="slider" width="' + r2(S) + '" height="' + r2(S) +
        '" viewBox="0 0 ' + r2(S) + ' ' + r2(S) + '" data-c="' + r2(c) + '" data-ar="' + r2(arcR) + '">'];
      if (ticks) {
        for (var i = 0; i <= 10; i++) {
          var a = -135 + 27 * i, p0 = polar(c, c - 3.5, a), p1 = polar(c, i % 5 === 0 ? c - 0.5 : c - 2, a);
          out.push('<line x1="' + r2(p0[0]) + '" y1="' + r2(p0[1]) + '" x2="' + r2(p1[0]) + '" y2="' + r2(p1[1]) +
            '" stroke="#6a6a72" stroke-width="1"/>');
        }
      }
      out.push('<circle cx="' + r2(c) + '" cy="' + r2(c) + '" r="' + r2(body) + '" fill="#55555c" stroke="#151517" stroke-width="1.5"/>');
      if (ticks) out.push('<circle cx="' + r2(c) + '" cy="' + r2(c) + '" r="' + r2(body - 3.5) + '" fill="none" stroke="#64646c" stroke-width="1"/>');
      out.push('<path class="arc" d="" fill="none" stroke="#40c040" stroke-width="' + (ticks ? '2.4' : '2') + '" stroke-linecap="round"/>');
      out.push('<line class="ptr" x1="' + r2(c) + '" y1="' + r2(c - 0.35 * body) + '" x2="' + r2(c) + '" y2="' + r2(c - body + 3.5) +
        '" stroke="#e8e8f0" stroke-width="' + (ticks ? '2.2' : '1.8') + '" stroke-linecap="round"/>');
      out.push('</svg>');
      return out.join('');
    };

    // An arc path along radius r from angle a0 to a1 (degrees); cw: clockwise on screen.
    AM.knobArc = function (c, r, a0, a1, cw) {
      var p0 = polar(c, r, a0), p1 = polar(c, r, a1), sweep = Math.abs(a1 - a0);
      return 'M' + r2(p0[0]) + ' ' + r2(p0[1]) + 'A' + r2(r) + ' ' + r2(r) + ' 0 ' + (sweep > 180 ? 1 : 0) + ' ' +
        (cw ? 1 : 0) + ' ' + r2(p1[0]) + ' ' + r2(p1[1]);
    };

    // Returns the repaint function of a knob picture made by AM.knob.
    AM.drawer = function (img, getPos, centre) {
      var svg = img && img.tagName && img.tagName.toLowerCase() === 'svg' ? img : img.querySelector('svg');
      var c = Number(svg.getAttribute('data-c')), ar = Number(svg.getAttribute('data-ar'));
      var ptr = svg.querySelector('.ptr'), arc = svg.querySelector('.arc');
      return function () {
        var v = clamp(num(getPos(), 0), 0, 100), ang = -135 + 2.7 * v, d = '';
        ptr.setAttribute('transform', 'rotate(' + r2(ang) + ' ' + r2(c) + ' ' + r2(c) + ')');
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

  // ==== gestures and value entry ====
  (function () {
    // Touch pointers down anywhere on the page; a second finger means fine steps. Capture phase,
    // so no control can hide a press or release from this count.
    var touches = {}, nTouch = 0;
    function touchDown(e) {
      if (e.pointerType !== 'touch' || touches[e.pointerId]) return;
      touches[e.pointerId] = true;
      nTouch++;
    }
    function touchUp(e) {
      if (!touches[e.pointerId]) return;
      delete touches[e.pointerId];
      nTouch--;
    }
    document.addEventListener('pointerdown', touchDown, true);
    document.addEventListener('pointerup', touchUp, true);
    document.addEventListener('pointercancel', touchUp, true);

    AM.isFine = function (e) { return !!(e && (e.ctrlKey || e.metaKey)) || nTouch >= 2; };

    AM.dragOn = function (on) {
      if (document.body) document.body.classList.toggle('knobdrag', !!on);
    };

    var TAP_WAIT = 280, TAP_HOLD = 300, TAP_SLOP = 6;

    // Single, double and triple taps on one element. A drag or a long press is never a tap.
    AM.taps = function (el, single, dbl, triple) {
      var count = 0, timer = 0, down = false, x = 0, y = 0, t0 = 0, moved = false;
      el.addEventListener('pointerdown', function (e) {
        down = true; x = e.clientX; y = e.clientY; t0 = Date.now(); moved = false;
      }, true);
      el.addEventListener('pointermove', function (e) {
        if (down && Math.abs(e.clientX - x) + Math.abs(e.clientY - y) > TAP_SLOP) moved = true;
      }, true);
      el.addEventListener('pointerup', function (e) {
        if (!down) return;
        down = false;
        clearTimeout(timer);
        if (moved || Date.now() - t0 > TAP_HOLD) { count = 0; return; }
        count++;
        if (count >= 3) {
          count = 0;
          if (triple) triple(e);
          return;
        }
        timer = setTimeout(function () {
          var n = count;
          count = 0;
          if (n === 2) { if (dbl) dbl(e); } else if (n === 1 && single) single(e);
        }, TAP_WAIT);
      }, true);
      el.addEventListener('pointercancel', function () { down = false; count = 0; clearTimeout(timer); }, true);
    };

    // The number box: at most one, id "tlk-ask".
    var ask = null;

    function closeAsk() {
      if (!ask) return;
      var a = ask;
      ask = null;
      clearTimeout(a.tick);
      document.removeEventListener('pointerdown', a.outside, true);
      if (a.box.parentNode) a.box.parentNode.removeChild(a.box);
    }
    AM.closeAsk = closeAsk;

    // Longest number at the start of the text; null when it starts with none.
    var LEAD_NUM = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?/i;
    AM.parseTyped = function (text) {
      var t = String(text).trim().replace(',', '.');
      var kilo = /k(hz)?$/i.test(t), m = LEAD_NUM.exec(t);
      if (!m) return null;
      var v = parseFloat(m[0]);
      return isFinite(v) ? (kilo ? v * 1000 : v) : null;
    };

    AM.askValue = function (anchor, cur, mn, mx, unit, fn) {
      closeAsk();
      var r = anchor.getBoundingClientRect();
      var left = Math.max(4, Math.min(r.left + r.width / 2 - 70, window.innerWidth - 150));
      var top = Math.max(4, Math.min(r.top - 46, window.innerHeight * 0.28));
      var field = AM.h('input', {
        type: 'text', value: String(cur), inputmode: Number(mn) < 0 ? 'text' : 'decimal', enterkeyhint: 'done',
        'aria-label': 'Isi angka (' + mn + ' sampai ' + mx + (unit ? ' ' + unit : '') + ')',
        title: 'Ketik angka lalu Enter. Esc = batal', autocomplete: 'off', spellcheck: 'false',
        style: 'width:86px;height:30px;box-sizing:border-box;background:#101014;color:#fff;font-size:15px;' +
          'border:1px solid #34343a;border-radius:6px;padding:0 6px;outline-color:#70a0e0',
      });
      var ok = AM.h('button', { type: 'button',
        style: 'height:30px;min-width:40px;background:#4a4a50;color:#fff;font-size:14px;border:1px solid #151517;border-radius:6px' }, 'OK');
      var kids = [field];
      if (unit) kids.push(AM.h('span', { style: 'color:#909098;font-size:12px' }, unit));
      kids.push(ok);
      var box = AM.h('div', { id: 'tlk-ask', role: 'dialog', 'aria-label': 'Isi angka',
        style: 'position:fixed;z-index:1000;left:' + left + 'px;top:' + top + 'px;display:flex;align-items:center;gap:6px;' +
          'padding:6px;background:#232326;border:1px solid #70a0e0;border-radius:8px;box-shadow:0 6px 18px #000a' }, kids);
      var a = ask = { box: box, tick: 0, outside: function (e) { if (!box.contains(e.target)) closeAsk(); } };

      function giveBack() { if (anchor && anchor.focus) anchor.focus(); }
      function accept() {
        var v = AM.parseTyped(field.value);
        if (v === null) { field.select(); return; }
        v = Math.min(Math.max(v, Number(mn)), Number(mx));
        closeAsk();
        fn(v);
        giveBack();
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); accept(); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeAsk(); giveBack(); }
      });
      ok.addEventListener('click', accept);
      document.body.appendChild(box);
      // One tick later, so the tap that opened the box does not close it again.
      a.tick = setTimeout(function () { if (ask === a) document.addEventListener('pointerdown', a.outside, true); }, 0);
      field.focus();
      field.select();
    };
  })();

  // ==== catalogue ====

  // ==== editor ====

  // ==== pictures and touch EQ ====

})();
