// Closes the editor's scope that controls.js opens. Uses: store.js (AM.V, AM._init, AM.base, AM.canUndo,
//   AM.ensure, AM.say, AM.set, AM.undo); gestures.js (AM.askValue); catalogue.js (AM.defOf, AM.dimOf,
//   AM.paramsOf); pictures.js (AM.G, AM.GLIVE); toucheq.js (AM.mountEq).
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
          harmLayout(body, ed.ctl, { id: id, V: V, refresh: ed.refresh, change: afterAll, def: def });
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

    function harmLayout(body, ctl, ctx) {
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
    }
  })();

