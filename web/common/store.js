// Uses: elements.js (AM.h, AM.util); keys.js (isKept); catalogue.js (AM.defOf).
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

    var put = AM.util.put;
    function has(map, k) { return own.call(map, k); }

    // ---- the write path: which write reaches the phone ----
    // - AM.p, AM.set, AM.setByp: a change the user made. Stored in the mirror, then offered to
    //   AM.hook(kind, ...), which the session (remote/session.js) points at the phone.
    // - AM.direct, AM.directByp: a write of the page's own (a mount's conversions and seeds, a
    //   change the phone reported). Stored, never offered: the phone never hears of it.
    // - AM.offer: offered, never stored: a lock, which the mirror keeps as the list "LOCKS" and
    //   the phone hears as "LOCK|" + strip.
    // - A user's write is also told to AM.onWrite(kind, key, had, old, value) with what the key
    //   held before, for the mixer's own undo (mixer/undo.js); AM.direct writes are not.
    // - While the session applies the phone's data or rebuilds the mixer, its applying flag
    //   makes the hook send nothing, so a write a mount makes through AM.p stays on the page.
    // - AM.replaceState: the phone's "state" replaces both maps whole (and the defaults marks).
    // - After any of these the mixer is drawn again from the mirror (AM.build, or the mixer's
    //   own redraw for a change made on the page, mixer/rebuild.js), never patched in place.
    // (kind, ...): handed on as given, so the hook sees as many arguments as the writer gave.
    function offer() { if (AM.hook) AM.hook.apply(null, arguments); }
    AM.offer = offer;
    function wrote(kind, key, had, old, v) { if (AM.onWrite) AM.onWrite(kind, key, had, old, v); }
    AM.direct = function (k, v) { put(AM.ST, k, v); };
    AM.directByp = function (id, f) { put(AM.BYP, id, f); };
    AM.replaceState = function (st, byp) {
      AM.ST = st;
      AM.BYP = byp;
      AM._init = {};
    };

    AM.g = function (k, d) { return has(AM.ST, k) ? AM.ST[k] : d; };

    AM.p = function (k, v) {
      var had = has(AM.ST, k), old = AM.ST[k];
      put(AM.ST, k, v);
      wrote('p', k, had, old, v);
      offer('p', k, v);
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
      if (!noRecord && had && old !== v) record(id, n, old, v);
      wrote('set', key, had, old, v);
      offer('set', id, n, v);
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
      var had = has(AM.BYP, id), old = AM.BYP[id];
      put(AM.BYP, id, f);
      wrote('byp', id, had, old, f);
      offer('byp', id, f);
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

