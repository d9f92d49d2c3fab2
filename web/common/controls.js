// Opens the editor's scope, which editor.js closes. Uses: elements.js (AM.h, AM.util); store.js (AM.V,
//   AM.say, AM.set); faderlaw.js (AM.drawer, AM.knobNode, AM.snap, AM.toPos, AM.toPosF, AM.toVal);
//   gestures.js (AM.askValue, AM.isFine, AM.taps); drag.js (AM.drag); catalogue.js (AM.defOf, AM.fmt).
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

    // The pointer drags of knobs: captured, with the drag mark, one pointer at a time (a second
    // finger only switches to fine steps); released or cancelled alike.
    function dragOn(el, start, move, end) {
      AM.drag(el, {
        down: function (e, d) {
          if (e.pointerType === 'mouse' && e.button !== 0) return false;
          d.mark();
          start(e);
          e.preventDefault();
          return true;
        },
        move: function (e) { move(e); },
        end: function () { if (end) end(); }
      });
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

