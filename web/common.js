// The page's shared base, loaded first. Its sections, in order, each its own function scope
// sharing only AM:
//   shared helpers            AM.util: own, clamp, num, n2, tr
//   elements                  AM.h, AM.svg: every element of the page
//   store                     the phone's mirror AM.ST / AM.BYP, defaults, undo, AM.say
//   fader law and knobs       AM.d2p / AM.p2d, dB texts, parameter positions, knob pictures
//   gestures and value entry  fine steps, zoom-aware boxes, taps, the typed-value box
//   catalogue                 AM.PL: every plug-in's parameters; AM.defOf, AM.fmt, AM.dimOf
//   editor                    AM.mountEditor, its controls, the Harmonizer's layout
//   pictures                  AM.G: the drawing of each plug-in
//   touch EQ                  AM.mountEq
(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== shared helpers ====
  // The small helpers every page script uses, defined here alone; each file takes the ones it
  // needs as local names at the top of its scope.
  AM.util = {
    own: Object.prototype.hasOwnProperty,
    clamp: function (x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; },
    // A value from the phone or the store as a number; dflt where it reads as none.
    num: function (x, dflt) { x = Number(x); return isFinite(x) ? x : dflt; },
    // A coordinate of our own vector markup, to two decimals.
    n2: function (x) { return String(Math.round(x * 100) / 100); },
    // The phrase layer loads after this file, and some pages go without it: looked up per call.
    tr: function (s) { return typeof AM.tr === 'function' ? AM.tr(s) : s; }
  };
  AM.clamp = AM.util.clamp;

  // ==== elements ====
  // Every element of the page is built here. A string child always becomes a text node, so a
  // phone's name or a user's label can never turn into markup.
  // A plain loop: the mixer builds some thousand elements per rebuild through here.
  function build(el, attrs, kids) {
    if (attrs) {
      var keys = Object.keys(attrs);
      for (var i = 0; i < keys.length; i++) {
        var k = keys[i], v = attrs[k];
        if (v === undefined || v === null || v === false) continue;
        if (typeof v === 'function' && k.slice(0, 2) === 'on') el.addEventListener(k.slice(2), v);
        else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
        else el.setAttribute(k, v === true ? '' : String(v));
      }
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
    var own = AM.util.own;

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
      var def = AM.defOf(id);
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
    // For a control that writes unrecorded while a gesture runs and keeps the gesture as one step.
    AM.record = record;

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
    // text: a text, or a list of texts and kept names (AM.keep): a kept name sits in a part of
    // its own that the phrase translation never enters.
    AM.say = function (text) {
      mountSay();
      sayEl.textContent = '';
      clearTimeout(sayTimer);
      var parts = Array.isArray(text) ? text : [text];
      sayTimer = setTimeout(function () {
        parts.forEach(function (p) {
          sayEl.appendChild(isKept(p) ? AM.h('span', { 'data-noi18n': '' }, p.keep) : document.createTextNode(String(p)));
        });
      }, 30);
    };
  })();

  // ==== names inside texts ====
  // A strip name from the user or the phone is no phrase: "Vokal dari panggung" must never read
  // "Vokal of panggung". A text that carries one is a list of parts, the fixed words translated
  // and the kept names left as they are.
  function isKept(p) { return !!p && typeof p === 'object' && typeof p.keep === 'string'; }
  AM.keep = function (name) { return { keep: name === undefined || name === null ? '' : String(name) }; };
  // The parts as one text in the page's language (for attributes of an untranslated element).
  AM.trParts = function (parts) {
    return (Array.isArray(parts) ? parts : [parts]).map(function (p) {
      if (isKept(p)) return p.keep;
      return typeof AM.tr === 'function' ? AM.tr(String(p)) : String(p);
    }).join('');
  };
  // The parts as one text as written, nothing translated.
  AM.plain = function (parts) {
    return (Array.isArray(parts) ? parts : [parts]).map(function (p) { return isKept(p) ? p.keep : String(p); }).join('');
  };

  // ==== control keys ====
  // A rebuild replaces every control with a new element. A control's key (data-fk: strip, kind,
  // index) names the same control in the next build, so the keyboard focus and an open number
  // box find their way to it.
  (function () {
    AM.ctlKey = function (el, key) { el.setAttribute('data-fk', key); return el; };
    function keyed(root, key) {
      var all = root.querySelectorAll('[data-fk]');
      for (var i = 0; i < all.length; i++) if (all[i].getAttribute('data-fk') === key) return all[i];
      return null;
    }
    function usable(el) {
      return el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible' && !el.closest('[inert]');
    }
    // The element itself while it is in the page, else the control with its key that replaced it.
    AM.twin = function (el) {
      if (!el || el.isConnected) return el || null;
      var key = el.getAttribute ? el.getAttribute('data-fk') : null;
      return key ? keyed(document, key) : null;
    };
    // The key of the control inside root that has the keyboard focus ('' when none has). Inside
    // a part that stands for a control (data-fkb: a panel opened from it), that control's key.
    AM.focusKey = function (root) {
      var a = document.activeElement;
      if (!root || !a || a === document.body || !root.contains(a)) return '';
      var k = a.closest('[data-fk]');
      if (k && root.contains(k)) return k.getAttribute('data-fk');
      var b = a.closest('[data-fkb]');
      return b && root.contains(b) ? b.getAttribute('data-fkb') : '';
    };
    // Focus the first of the keys that names a shown control inside root, without scrolling.
    AM.refocus = function (root, keys) {
      keys = Array.isArray(keys) ? keys : [keys];
      for (var i = 0; i < keys.length; i++) {
        var el = keys[i] && root ? keyed(root, keys[i]) : null;
        if (el && usable(el)) { el.focus({ preventScroll: true }); return true; }
      }
      return false;
    };
  })();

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
      out.push('<circle cx="' + n2(c) + '" cy="' + n2(c) + '" r="' + n2(body) + '" fill="#55555c" stroke="#151517" stroke-width="1.5"/>');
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

    // The desktop mixer is scaled with CSS zoom. Older engines (the program's own web view among
    // them) report element boxes inside a zoomed element in its unscaled units while pointer events
    // stay in view pixels; newer ones report view pixels for both. AM.visualRect gives the box in
    // the pointer's units on either, so hit tests and drag heights agree with the pointer.
    var rectsScaled = null;
    function rectsIncludeZoom() {
      if (rectsScaled === null && document.body) {
        var inner = AM.h('div', { style: 'width:10px;height:10px' });
        var outer = AM.h('div', { style: 'position:absolute;left:-1000px;top:0;zoom:2' }, inner);
        document.body.appendChild(outer);
        rectsScaled = inner.getBoundingClientRect().width > 15;
        document.body.removeChild(outer);
      }
      return rectsScaled !== false;
    }
    AM.zoomOf = function (el) {
      var z = 1;
      for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
        var v = parseFloat(getComputedStyle(e).zoom);
        if (v > 0) z *= v;
      }
      return z;
    };
    AM.visualRect = function (el) {
      var r = el.getBoundingClientRect();
      var z = rectsIncludeZoom() ? 1 : AM.zoomOf(el);
      if (z === 1) return r;
      return { left: r.left * z, top: r.top * z, right: r.right * z, bottom: r.bottom * z,
        width: r.width * z, height: r.height * z, x: r.left * z, y: r.top * z };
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
      var r = AM.visualRect(anchor);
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

      // A rebuild may have replaced the anchor while the box was open: the value goes to the
      // control that took its place (fn's second argument), or nowhere when there is none.
      function giveBack(live) { if (live && live.focus) live.focus({ preventScroll: true }); }
      function accept() {
        var v = AM.parseTyped(field.value);
        if (v === null) { field.select(); return; }
        v = Math.min(Math.max(v, Number(mn)), Number(mx));
        var live = AM.twin(anchor);
        closeAsk();
        if (anchor && !live) return;
        fn(v, live);
        giveBack(live);
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); accept(); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeAsk(); giveBack(AM.twin(anchor)); }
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
  (function () {
    var own = AM.util.own;

    // A number parameter. Without decimals given, narrow ranges show one and wide ones none.
    AM.N = function (name, mn, mx, df, un, dec) {
      if (dec === undefined || dec === null) dec = mx - mn < 10 ? 1 : 0;
      return { k: 'n', n: name, mn: mn, mx: mx, df: df, un: un || '', dec: dec };
    };
    // A choice parameter; its stored value is the index of the choice.
    AM.E = function (name, o, df) { return { k: 'e', n: name, o: o.slice(), df: df }; };

    var NOTES = ['1/128', '1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4',
      '1/2T', '1/4.', '1/2', '1/2.', '1/1', '2/1', '4/1', '8/1', '16/1', '32/1', '64/1'];
    var KEYS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    var SLOPES = ['12 dB/oct', '24 dB/oct', '36 dB/oct', '48 dB/oct'];
    var OFF_ON = ['Off', 'On'];
    AM.NOTES = NOTES;
    AM.KEYS = KEYS;

    var N = AM.N;
    // Choices are written as "A / B / C" with the default by name, the way the tables read.
    function E(name, o, dfName) {
      var list = typeof o === 'string' ? o.split(' / ') : o;
      var i = list.indexOf(dfName);
      if (i < 0) throw new Error('catalogue: no choice ' + dfName + ' in ' + name);
      return AM.E(name, list, i);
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

  // ==== editor ====
  (function () {
    var h = AM.h, own = AM.util.own, tr = AM.util.tr, clamp = AM.util.clamp, num = AM.util.num;
    var KNOB = 46, STEP_PX = 14;

    function r1(x) { return Math.round(x * 10) / 10 + 0; }
    function inSet(s, k) {
      if (!s) return false;
      if (typeof s.has === 'function') return s.has(k);
      if (Array.isArray(s)) return s.indexOf(k) >= 0;
      return own.call(s, k) && !!s[k];
    }
    function isKey(e, name) { return e.key === name; }

    // The definition an open editor works from. On an aux channel's own instance the aux
    // defaults are the defaults, so double tap and Home go back to them.
    function editorDef(id) {
      var def = AM.defOf(id);
      if (!def || !def.auxDf || String(id).indexOf('@') >= 0) return def;
      var aux = def.auxDf, copy = {};
      Object.keys(def).forEach(function (k) { copy[k] = def[k]; });
      copy.pages = def.pages.map(function (pg) {
        return { name: pg.name, groups: pg.groups.map(function (g) {
          return [g[0], g[1].map(function (p) {
            if (!own.call(aux, p.n)) return p;
            var q = {};
            Object.keys(p).forEach(function (k) { q[k] = p[k]; });
            q.df = aux[p.n];
            return q;
          })];
        }) };
      });
      return copy;
    }

    // Which control a parameter gets.
    function kindOf(base, p) {
      if (p.k !== 'e') return 'knob';
      if ((base === 'Denoise' && p.n === 'Latency') || (base === 'Harm' && p.n === 'Range') ||
        p.n === 'Mode' || / Mode$/.test(p.n)) return 'seg';
      if (base === 'Denoise' && p.n === 'Learn') return 'learn';
      if (p.o.length === 2 && p.o[0] === 'Off') return 'switch';
      return 'step';
    }

    // A knob that takes the focus and tells its positions 0 to max.
    function focusKnob(p, max) {
      var svg = AM.knobNode(KNOB, true);
      svg.setAttribute('tabindex', '0');
      svg.setAttribute('aria-label', p.n);
      svg.setAttribute('aria-valuemin', '0');
      svg.setAttribute('aria-valuemax', String(max));
      return svg;
    }
    // A knob's picture, its spoken value and the value text under it.
    function showKnob(svg, draw, pv, now, txt) {
      draw();
      svg.setAttribute('aria-valuenow', String(now));
      svg.setAttribute('aria-valuetext', txt);
      if (pv.textContent !== txt) pv.textContent = txt;
    }

    // The pointer drags of knobs: capture, the drag mark, and one pointer at a time (a second
    // finger only switches to fine steps).
    function dragOn(el, start, move, end) {
      var active = null;
      el.addEventListener('pointerdown', function (e) {
        if (active !== null || (e.pointerType === 'mouse' && e.button !== 0)) return;
        active = e.pointerId;
        try { el.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
        AM.dragOn(true);
        start(e);
        e.preventDefault();
      });
      el.addEventListener('pointermove', function (e) { if (e.pointerId === active) move(e); });
      function stop(e) {
        if (e.pointerId !== active) return;
        active = null;
        AM.dragOn(false);
        if (end) end(e);
      }
      el.addEventListener('pointerup', stop);
      el.addEventListener('pointercancel', stop);
      el.addEventListener('lostpointercapture', stop);
    }

    // The controls of an editor, one factory per kind of parameter. c is the editor they sit in:
    // {id, cur(p), curIdx(p), track(paint), drawPic(), applyDim(), changed(), repaintAll(),
    // afterAll()}; track keeps a control's repaint for the editor's redraws.

    // ---- number knob ----
    function knobCell(c, p) {
      var svg = focusKnob(p, 100), pv, cell;
      var draw = AM.drawer(svg, function () { return AM.toPos(p, c.cur(p)); });
      pv = h('div', { class: 'pv', role: 'button', tabindex: '0', title: p.n + ': ' + tr('ketuk untuk ketik angka') });
      cell = h('div', { class: 'p', title: p.n + ': ' + AM.fmt(p, p.mn) + ' ... ' + AM.fmt(p, p.mx) },
        svg, pv, h('div', { class: 'pn' }, p.n));
      function paint() {
        var v = c.cur(p), txt = AM.fmt(p, v);
        showKnob(svg, draw, pv, AM.toPos(p, v), txt);
        pv.setAttribute('aria-label', p.n + ' ' + txt + tr(': ketik angka'));
      }
      function set(v, fine) {
        v = clamp(AM.snap(v, fine, p.un), p.mn, p.mx);
        // The stored value keeps one decimal and never leaves the range.
        v = clamp(r1(v), p.mn, p.mx);
        if (v !== AM.V(c.id, p.n) || !dragging) AM.set(c.id, p.n, v);
        paint();
        c.drawPic();
        c.applyDim();
        c.changed();
      }
      function announce() { AM.say(p.n + ' ' + AM.fmt(p, c.cur(p))); }
      function ask(anchor) {
        AM.askValue(anchor, c.cur(p), p.mn, p.mx, p.un, function (v) { set(v, true); announce(); });
      }
      var dragging = false, pos = 0, lastY = 0;
      dragOn(svg, function (e) {
        dragging = true;
        lastY = e.clientY;
        pos = AM.toPosF(p, c.cur(p));
      }, function (e) {
        var dy = lastY - e.clientY, fine = AM.isFine(e);
        lastY = e.clientY;
        if (!dy) return;
        pos = clamp(pos + dy * (fine ? 0.1 : 1), 0, 100);
        set(AM.toVal(p, pos), fine);
      }, function () { dragging = false; });
      AM.taps(svg, null, function () { set(p.df, true); announce(); }, function () { ask(svg); });
      svg.addEventListener('keydown', function (e) {
        var k = e.key, fine = e.ctrlKey || e.metaKey, d = 0;
        if (k === 'Enter') { e.preventDefault(); ask(svg); return; }
        if (k === 'Home') { e.preventDefault(); set(p.df, true); announce(); return; }
        if (k === 'PageUp' || k === 'PageDown') {
          e.preventDefault();
          set(AM.toVal(p, clamp(AM.toPosF(p, c.cur(p)) + (k === 'PageUp' ? 10 : -10), 0, 100)), false);
          return;
        }
        if (k === 'ArrowUp' || k === 'ArrowRight') d = 1;
        else if (k === 'ArrowDown' || k === 'ArrowLeft') d = -1;
        else return;
        e.preventDefault();
        var stepSize = (fine ? 0.1 : p.un === 'dB' ? 0.5 : 1) * (e.shiftKey ? 10 : 1);
        set(c.cur(p) + d * stepSize, fine);
      });
      pv.addEventListener('click', function () { ask(pv); });
      pv.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); ask(pv); }
      });
      paint();
      c.track(paint);
      return cell;
    }

    // ---- stepped knob (a choice drawn as a knob) ----
    function stepCell(c, p) {
      var n = p.o.length, svg = focusKnob(p, n - 1), pv = h('div', { class: 'pv' });
      var draw = AM.drawer(svg, function () { return n > 1 ? Math.round(c.curIdx(p) / (n - 1) * 100) : 0; });
      var cell = h('div', { class: 'p', title: p.o.map(tr).join(' / ') }, svg, pv, h('div', { class: 'pn' }, p.n));
      function paint() {
        var i = c.curIdx(p), txt = tr(String(p.o[i]));
        showKnob(svg, draw, pv, i, txt);
      }
      function set(i) {
        i = clamp(Math.round(i), 0, n - 1);
        if (i !== c.curIdx(p) || c.cur(p) !== i) { AM.set(c.id, p.n, i); c.afterAll(); }
      }
      function announce() { AM.say(p.n + ' ' + p.o[c.curIdx(p)]); }
      var y0 = 0, i0 = 0;
      dragOn(svg, function (e) { y0 = e.clientY; i0 = c.curIdx(p); }, function (e) {
        set(i0 + Math.trunc((y0 - e.clientY) / STEP_PX));
      }, function () { if (c.curIdx(p) !== i0) announce(); });
      AM.taps(svg, null, function () { set(p.df); announce(); });
      svg.addEventListener('keydown', function (e) {
        var k = e.key;
        if (k === 'Home') set(p.df);
        else if (k === 'ArrowUp' || k === 'ArrowRight') set(c.curIdx(p) + 1);
        else if (k === 'ArrowDown' || k === 'ArrowLeft') set(c.curIdx(p) - 1);
        else return;
        e.preventDefault();
        announce();
      });
      paint();
      c.track(paint);
      return cell;
    }

    // ---- segmented choice ----
    function segCell(c, p) {
      var choices = p.o.map(function (o, i) {
        return h('span', { role: 'radio', title: p.n + ': ' + tr(String(o)),
          onclick: function () { pick(i); },
          onkeydown: function (e) {
            var k = e.key, j = null;
            if (k === ' ' || k === 'Enter') j = i;
            else if (k === 'ArrowRight' || k === 'ArrowDown') j = Math.min(p.o.length - 1, i + 1);
            else if (k === 'ArrowLeft' || k === 'ArrowUp') j = Math.max(0, i - 1);
            if (j === null) return;
            e.preventDefault();
            pick(j);
            choices[j].focus();
          } }, tr(String(o)));
      });
      var grp = h('div', { class: 'lsg', role: 'radiogroup', 'aria-label': p.n }, choices);
      var cell = h('div', { class: 'p seg' }, grp, h('div', { class: 'pn' }, p.n));
      function paint() {
        var chosen = c.curIdx(p);
        choices.forEach(function (s, i) {
          s.classList.toggle('on', i === chosen);
          s.setAttribute('aria-checked', i === chosen ? 'true' : 'false');
          s.setAttribute('tabindex', i === chosen ? '0' : '-1');
        });
      }
      function pick(i) {
        if (i !== c.curIdx(p) || c.cur(p) !== i) { AM.set(c.id, p.n, i); c.afterAll(); }
        AM.say(p.n + ' ' + p.o[i]);
      }
      paint();
      c.track(paint);
      return cell;
    }

    // ---- switch button ----
    function switchCell(c, p) {
      var btn = h('button', { type: 'button', class: 'en', 'aria-label': p.n, onclick: function () {
        var i = (c.curIdx(p) + 1) % p.o.length;
        AM.set(c.id, p.n, i);
        c.repaintAll();
        c.drawPic();
        c.applyDim();
        AM.say(p.n + ' ' + p.o[i]);
        c.changed();
      } });
      var cell = h('div', { class: 'p' }, btn, h('div', { class: 'pn' }, p.n));
      function paint() {
        var i = c.curIdx(p), txt = tr(String(p.o[i]));
        if (btn.textContent !== txt) btn.textContent = txt;
        btn.classList.toggle('off', i === 0);
        btn.setAttribute('aria-pressed', i === 0 ? 'false' : 'true');
      }
      paint();
      c.track(paint);
      return cell;
    }

    // ---- Learn button (Denoise): the phone learns the room while Learn is 1 ----
    var LEARN_S = 2.6;
    function learnCell(c, p) {
      var counting = false;
      var btn = h('button', { type: 'button', class: 'en lrn', onclick: start });
      var cell = h('div', { class: 'p' }, btn, h('div', { class: 'pn' }, p.n));
      function show(t) { if (btn.textContent !== t) btn.textContent = t; }
      function paint() {
        if (counting) return;
        show(c.cur(p) ? tr('Diam...') : tr('Mulai Learn'));
        btn.classList.toggle('off', !c.cur(p));
      }
      // Learn is a moment, not a setting: it is kept out of the undo history, so an undo can
      // never leave the phone learning with no countdown to end it.
      function start() {
        if (counting || c.cur(p) === 1) return;
        AM.set(c.id, p.n, 1, true);
        counting = true;
        AM.say('Learn mulai. Diam dua detik, biarkan hanya derau ruangan.');
        var t0 = Date.now();
        show(tr('Diam...') + ' ' + LEARN_S.toFixed(1) + ' s');
        btn.classList.remove('off');
        var t = setInterval(function () {
          var left = LEARN_S - (Date.now() - t0) / 1000;
          if (left > 0 && btn.isConnected) { show(tr('Diam...') + ' ' + Math.max(0, left).toFixed(1) + ' s'); return; }
          clearInterval(t);
          counting = false;
          AM.set(c.id, p.n, 0, true);
          paint();
          c.changed();
          AM.say('Learn selesai');
        }, 100);
        c.changed();
      }
      paint();
      c.track(paint);
      return cell;
    }

    var MAKERS = { knob: knobCell, step: stepCell, seg: segCell, 'switch': switchCell, learn: learnCell };

    AM.mountEditor = function (host, id, opts) {
      opts = opts || {};
      id = String(id);
      var base = AM.base(id), def = editorDef(id);
      var byName = {};
      AM.paramsOf(def).forEach(function (p) { byName[p.n] = p; });
      if (base === 'Harm') delete AM._init[id];   // parameters a stored Harmonizer lacks get their defaults

      // Values for pictures and badges are always numbers: they end up in vector markup.
      function V(n) { return num(AM.V(id, n), own.call(byName, n) ? Number(byName[n].df) : 0); }
      function cur(p) { return num(AM.V(id, p.n), Number(p.df)); }
      function curIdx(p) { return clamp(Math.round(cur(p)), 0, p.o.length - 1) || 0; }

      var ed = { page: 0, ctl: {}, refresh: [], eq: null };
      var changeCb = typeof opts.onChange === 'function' ? opts.onChange : null;

      host.textContent = '';
      var root = h('div', { class: 'ed' });
      host.appendChild(root);
      function alive() { return root.isConnected; }
      function every(ms, fn) {
        var t = setInterval(function () {
          if (!alive()) { clearInterval(t); return; }
          fn();
        }, ms);
      }

      // ---- undo bar ----
      var bUndo = h('button', { type: 'button', title: tr('Urungkan perubahan terakhir (Ctrl+Z)'), 'aria-label': tr('Urungkan'),
        onclick: function () { step(false); } }, '\u21b6 ' + tr('Urungkan'));
      var bRedo = h('button', { type: 'button', title: tr('Ulangi perubahan (Ctrl+Shift+Z)'), 'aria-label': tr('Ulangi'),
        onclick: function () { step(true); } }, tr('Ulangi') + ' \u21b7');
      root.appendChild(h('div', { class: 'etb' }, bUndo, bRedo));
      function paintBar() {
        [[bUndo, false], [bRedo, true]].forEach(function (b) {
          var can = AM.canUndo(id, b[1]);
          b[0].disabled = !can;
          b[0].setAttribute('aria-disabled', can ? 'false' : 'true');
        });
      }
      function step(redo) {
        if (AM.undo(id, redo)) {
          repaintAll();
          drawPic();
          applyDim();
          changed();
          AM.say(redo ? 'Diulangi' : 'Diurungkan');
        }
        paintBar();
      }
      root.addEventListener('keydown', function (e) {
        if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'z' || e.key === 'Z')) {
          e.preventDefault();
          step(e.shiftKey);
        }
      });
      ['pointerup', 'keyup', 'click'].forEach(function (t) {
        root.addEventListener(t, function () { setTimeout(paintBar, 40); });
      });
      paintBar();
      every(700, paintBar);

      // ---- picture ----
      var gph = h('div', { class: 'gph' });
      root.appendChild(gph);
      var maker = own.call(AM.G, base) ? AM.G[base] : null;
      if (base === 'Denoise' && AM.noDenoiseGraph) gph.hidden = true;
      else if (def && def.touch) {
        // Options of the touch graph: id, page (current page), onSelect (page index), onChange.
        ed.eq = AM.mountEq(gph, { id: id, page: function () { return ed.page; },
          onSelect: function (i) { if (i !== ed.page) setPage(i); },
          onChange: function () { repaintAll(); applyDim(); changed(); } });
      }
      function drawPic() {
        if (ed.eq) { if (ed.eq.update) ed.eq.update(); return; }
        if (!maker || gph.hidden) return;
        var out = maker(V, ed.page);
        if (typeof out === 'string') gph.innerHTML = out;   // our own vector markup, built from numbers
        else if (out && out.nodeType) { gph.textContent = ''; gph.appendChild(out); }
      }
      if (maker && !gph.hidden && inSet(AM.GLIVE, base)) every(150, drawPic);

      // ---- badges ----
      var live = Array.isArray(opts.badges) ? opts.badges : [];
      var wet = !!(def && def.aux && id.indexOf('@') < 0);
      if (wet || live.length) {
        var row = h('div', { class: 'badges' });
        if (wet) row.appendChild(h('span', { class: 'bdg g' }, h('i'), '100% wet'));
        var texts = live.map(function (fn) {
          var t = h('span');
          row.appendChild(h('span', { class: 'bdg' }, h('i'), t));
          return { fn: fn, el: t };
        });
        var paintBadges = function () {
          texts.forEach(function (b) {
            var s = String(b.fn(V));
            if (b.el.textContent !== s) b.el.textContent = s;
          });
        };
        paintBadges();
        root.appendChild(row);
        if (texts.length) every(900, paintBadges);
      }

      // ---- page chips and body ----
      var chips = h('div', { class: 'pg', role: 'tablist', 'data-noi18n': '' });
      if (def && def.pages.length > 1) root.appendChild(chips);
      var body = h('div', { class: 'eb', 'data-noi18n': '' });
      root.appendChild(body);

      function buildChips() {
        chips.textContent = '';
        def.pages.forEach(function (pg, i) {
          chips.appendChild(h('div', { class: i === ed.page ? 'on' : null, role: 'tab', tabindex: '0',
            'aria-selected': i === ed.page ? 'true' : 'false',
            onclick: function () { setPage(i); },
            onkeydown: function (e) {
              if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setPage(i); }
            } }, pg.name));
        });
      }
      function setPage(i) {
        ed.page = clamp(i, 0, def.pages.length - 1);
        buildBody();
        buildChips();
        drawPic();
        var on = chips.children[ed.page];
        if (on && chips.contains(document.activeElement)) on.focus();
      }

      function repaintAll() { ed.refresh.forEach(function (f) { f(); }); }
      function changed() { if (changeCb) changeCb(); }
      function applyDim() {
        var off = {};
        AM.dimOf(def, V).forEach(function (n) { off[n] = true; });
        Object.keys(ed.ctl).forEach(function (n) { ed.ctl[n].classList.toggle('dim', !!off[n]); });
      }
      // After a change of a choice: everything may depend on it.
      function afterAll() { repaintAll(); drawPic(); applyDim(); changed(); }
      var controls = { id: id, cur: cur, curIdx: curIdx, track: function (paint) { ed.refresh.push(paint); },
        drawPic: drawPic, applyDim: applyDim, changed: changed, repaintAll: repaintAll, afterAll: afterAll };


      function buildBody() {
        body.textContent = '';
        body.className = 'eb';
        ed.ctl = {};
        ed.refresh = [];
        if (!def) return;
        def.pages[ed.page].groups.forEach(function (g) {
          var row = h('div', { class: 'pr' });
          g[1].forEach(function (p) {
            var cell = MAKERS[kindOf(base, p)](controls, p);
            ed.ctl[p.n] = cell;
            row.appendChild(cell);
          });
          body.appendChild(h('div', { class: 'grp' }, g[0]));
          body.appendChild(row);
        });
        if (base === 'Harm') {
          AM.harmLayout(body, ed.ctl, { id: id, V: V, refresh: ed.refresh, change: afterAll, def: def });
          repaintAll();
        }
        applyDim();
      }

      if (def) {
        if (def.pages.length > 1) buildChips();
        buildBody();
        drawPic();
      }

      return {
        redraw: function () { repaintAll(); drawPic(); applyDim(); paintBar(); },
        el: root,
      };
    };

    // ---- the Harmonizer's arrangement ----
    var SEMIS = ['Unison', 'Min 2nd', 'Maj 2nd', 'Min 3rd', 'Maj 3rd', 'Perfect 4th', 'Tritone', 'Perfect 5th',
      'Min 6th', 'Maj 6th', 'Min 7th', 'Maj 7th', 'Octave'];
    function ordinal(k) { return k === 2 ? '2nd' : k === 3 ? '3rd' : k + 'th'; }
    function signed(n) { return n > 0 ? '+' + n : String(n); }

    // mode: the Harmonizer's Mode index (0 Scale, 1 Chord, 2 Fixed).
    AM.intervalName = function (n, mode) {
      n = Math.round(Number(n)) || 0;
      if (mode === 1) return n === 0 ? 'Same note' : 'Chord tone ' + signed(n);
      if (n === 0) return 'Unison';
      var a = Math.abs(n), name;
      if (mode === 2) name = a <= 12 ? SEMIS[a] : SEMIS[a - 12] + ' + oct';
      else if (a === 7) name = 'Octave';
      else if (a === 14 || a === 21) name = a / 7 + ' octaves';
      else name = ordinal(a + 1);
      return name + (n > 0 ? ' above' : ' below');
    };

    AM.harmLayout = function (body, ctl, ctx) {
      var id = ctx.id, V = ctx.V, def = ctx.def || AM.defOf(id);
      var par = {};
      AM.paramsOf(def).forEach(function (p) { par[p.n] = p; });
      delete AM._init[id];
      AM.ensure(id);

      function idx(n) { return clamp(Math.round(V(n)), 0, par[n] && par[n].o ? par[n].o.length - 1 : 1e9) || 0; }
      function set(n, v) { AM.set(id, n, v); ctx.change(); }
      function card(title, kids) {
        return h('div', { class: 'hc', role: 'group', 'aria-label': title }, h('h4', null, title), kids);
      }
      function line(cells) { return h('div', { class: 'hl' }, cells.filter(Boolean)); }
      function withClass(el, c) { if (el) el.classList.add(c); return el; }

      // Key and Scale as lists, replacing their knobs (also for greying).
      function list(n, cls) {
        var p = par[n];
        var sel = h('select', { class: cls || null, 'aria-label': n, title: n, onchange: function () {
          set(n, Number(sel.value));
          AM.say(n + ' ' + p.o[Number(sel.value)]);
        } }, p.o.map(function (o, i) { return h('option', { value: String(i) }, o); }));
        ctx.refresh.push(function () { var s = String(idx(n)); if (sel.value !== s) sel.value = s; });
        ctl[n] = sel;
        return sel;
      }

      // The voice count as four buttons.
      var count = [1, 2, 3, 4].map(function (k) {
        return h('button', { type: 'button', class: 'hsw', role: 'radio', onclick: function () { choose(k); },
          onkeydown: function (e) {
            var j = null;
            if (e.key === 'ArrowRight' || e.key === 'ArrowDown') j = Math.min(4, k + 1);
            else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') j = Math.max(1, k - 1);
            if (j === null) return;
            e.preventDefault();
            choose(j);
            count[j - 1].focus();
          } }, String(k));
      });
      function choose(k) {
        if (Math.round(V('Voices')) !== k) set('Voices', k);
        AM.say('Voices ' + k);
      }
      var countRow = h('div', { class: 'hl', role: 'radiogroup', 'aria-label': 'Voices' },
        h('span', { class: 'hlb' }, 'COUNT'), count);
      ctl.Voices = countRow;

      function toggle(n, label) {
        var b = h('button', { type: 'button', class: 'ms ' + label[0].toLowerCase(), 'aria-label': label, title: label,
          onclick: function () {
            var on = idx(n) ? 0 : 1;
            set(n, on);
            AM.say(label + (on ? ' on' : ' off'));
          } }, label[0]);
        ctx.refresh.push(function () {
          var on = !!idx(n);
          b.classList.toggle('on', on);
          b.setAttribute('aria-pressed', on ? 'true' : 'false');
        });
        ctl[n] = b;
        return b;
      }

      function stepper(v) {
        var n = 'V' + v + ' Interval';
        function val() { return clamp(Math.round(V(n)), -24, 24); }
        function put(x) {
          x = clamp(Math.round(Number(x)) || 0, -24, 24);
          set(n, x);
          AM.say(n + ' ' + signed(x) + ', ' + AM.intervalName(x, idx('Mode')));
        }
        var iv = h('div', { class: 'iv', role: 'button', tabindex: '0', 'aria-label': n,
          onclick: function () { AM.askValue(iv, val(), -24, 24, '', put); },
          onkeydown: function (e) {
            if (e.key === 'ArrowUp' || e.key === 'ArrowRight') put(val() + 1);
            else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') put(val() - 1);
            else if (e.key === 'Enter' || e.key === ' ') AM.askValue(iv, val(), -24, 24, '', put);
            else return;
            e.preventDefault();
          } });
        var minus = h('button', { type: 'button', class: 'sr', 'aria-label': n + ' ' + tr('nada turun'),
          onclick: function () { put(val() - 1); } }, '\u2212');
        var plus = h('button', { type: 'button', class: 'sr', 'aria-label': n + ' ' + tr('nada naik'),
          onclick: function () { put(val() + 1); } }, '+');
        var name = h('small');
        ctx.refresh.push(function () {
          var x = val(), s = signed(x), nm = AM.intervalName(x, idx('Mode'));
          if (iv.textContent !== s) iv.textContent = s;
          if (name.textContent !== nm) name.textContent = nm;
          iv.setAttribute('aria-valuetext', s + ', ' + nm);
        });
        var st = h('div', { class: 'st' }, h('div', { class: 'sri' }, minus, iv, plus), name);
        ctl[n] = st;
        return st;
      }

      var rows = [1, 2, 3, 4].map(function (v) {
        return h('div', { class: 'vr' },
          h('div', { class: 'vc' }, h('span', { class: 'vn' }, 'V' + v),
            toggle('V' + v + ' Mute', 'Mute voice ' + v), toggle('V' + v + ' Solo', 'Solo voice ' + v)),
          stepper(v), ctl['V' + v + ' Level'], ctl['V' + v + ' Pan']);
      });
      ctx.refresh.push(function () {
        var nv = Math.round(V('Voices'));
        count.forEach(function (b, i) {
          var on = i + 1 === nv;
          b.classList.toggle('on', on);
          b.setAttribute('aria-checked', on ? 'true' : 'false');
          b.setAttribute('tabindex', on ? '0' : '-1');
        });
        rows.forEach(function (r, i) { r.classList.toggle('dim', i + 1 > nv); });
      });

      var left = h('div', { class: 'hcol' },
        card('INPUT', [line([ctl.Range, withClass(ctl.Gate, 'side')])]),
        card('HARMONY', [line([ctl.Mode]), line([withClass(ctl['Key Mode'], 'km'), list('Key'), list('Scale', 'sc')]),
          line([ctl['Chord Resp']])]),
        ctl.Dry || ctl.Harmony ? card('OUTPUT', [line([ctl.Dry, ctl.Harmony])]) : null);
      var right = h('div', { class: 'hcol' },
        card('VOICES', [countRow, h('div', { class: 'vh' }, h('span'), h('span', null, 'INTERVAL'), h('span', null, 'LEVEL'),
          h('span', null, 'PAN')), rows]),
        card('TONE', [line(['Pitch Lock', 'Glide', 'Humanize', 'Formant', 'Consonants'].map(function (n) { return ctl[n]; }))]));
      body.textContent = '';
      body.classList.add('hm');
      body.appendChild(left);
      body.appendChild(right);
    };
  })();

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
    AM.harmNote = function (now) { return MELODY[Math.floor((now === undefined ? Date.now() : now) / NOTE_MS) % MELODY.length]; };

    G['Harm'] = function (V) {
      var v = reader(V), sung = AM.harmNote(), nv = clamp(Math.round(v('Voices', 2)), 1, 4);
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
      function capture(e) { try { svg.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ } }

      svg.addEventListener('pointerdown', function (e) {
        if (e.pointerType === 'mouse' && e.button !== 0) return;
        if (drag) {
          // A second finger on a dragged band pinches its Q; more fingers change nothing.
          if (drag.pts.size !== 1 || !hs[drag.i].band) return;
          drag.pts.set(e.pointerId, toView(e));
          var f = fingers();
          drag.pinch = { q0: val(hs[drag.i].p + 'Q'), d0: Math.max(1, dist(f[0], f[1])) };
          capture(e);
          e.preventDefault();
          return;
        }
        var pt = toView(e), hd = nearest(pt), start;
        if (hd) {
          onSelect(hd.i);
          start = startOf(hd);
          if (!on(hd)) put(hd.p + 'On', 1);
        } else {
          for (var k = 1; k <= 6 && !hd; k++) if (!on(hs[k])) hd = hs[k];
          if (!hd) return;
          start = startOf(hd);
          put(hd.p + 'On', 1);
          moveTo(hd, pt);
          onSelect(hd.i);
        }
        drag = { i: hd.i, pts: new Map([[e.pointerId, pt]]), pinch: null, start: start };
        if (hd.g.focus) hd.g.focus({ preventScroll: true });
        capture(e);
        AM.dragOn(true);
        e.preventDefault();
        changed();
      });
      svg.addEventListener('pointermove', function (e) {
        if (!drag || !drag.pts.has(e.pointerId)) return;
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
      });
      function lift(e) {
        if (!drag || !drag.pts.has(e.pointerId)) return;
        drag.pts.delete(e.pointerId);
        if (drag.pts.size === 1) drag.pinch = null;
        if (drag.pts.size) return;
        var start = drag.start;
        drag = null;
        recordDrag(start);
        AM.dragOn(false);
        readout();
      }
      svg.addEventListener('pointerup', lift);
      svg.addEventListener('pointercancel', lift);
      svg.addEventListener('lostpointercapture', lift);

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
