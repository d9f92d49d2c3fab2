// Uses: strips.js (BY_NAME, g, h, isLocked, isStereo, keep, mix, on, readFader, readPan, readWidth, say,
//   stereoWindow, AM.dispName); inserts.js (AUX_CODE, CS_FX, NSLOT, SLOT_MAX_TEXT, accepted, builtinNamed,
//   inList, insKey, isMic, isOn, isStrip); sends.js (AUX_DEFAULT, AUX_ORDER, SEND_MAX, SEND_MIN, readSend,
//   resetSend, sendKey, sendMuted, sendPre, sendSlots); names.js (COLOUR, colourOf, isAux, noTr, setColour,
//   stripEl); menu.js (modal); rebuild.js (redraw).
  // ---- channel copy and paste ----

  var CLIP_KEY = 'tolva_chclip';
  // The clipboard is read back from storage anyone on this computer can write: it must look
  // exactly like what this page stores, and stay small enough to read at once.
  var CLIP_MAX_TEXT = 256 * 1024, CLIP_MAX_KEYS = 4000, VALUE_MAX_TEXT = 256, PARAM_MAX_TEXT = 64;
  var CLIP_FIELDS = ['src', 'ins', 'fader', 'pan', 'sl', 'sends', 'smute', 'spre', 'col'];
  var SEND_FIELDS = ['sl', 'sends', 'smute', 'spre'];
  var FADER_MIN = -60, FADER_MAX = 6;

  // A phrase with places for names: the fixed words are translated as one, the names never.
  function fill(text) {
    var args = arguments;
    return tr(text).replace(/\{(\d)\}/g, function (m, i) { return String(args[Number(i) + 1]); });
  }
  // The same as parts, each name kept (and so isolated where it is shown), the words translated.
  function fillParts(text) {
    var args = arguments;
    return tr(text).split(/\{(\d)\}/).map(function (p, i) { return keep(i % 2 ? String(args[Number(p) + 1]) : p); });
  }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function bit(v) { return v ? 1 : 0; }
  function hasFader(n) { return n !== 'Browser'; }
  function takesSends(n) { return n !== 'Master' && !isAux(n); }
  function atStrip(id, n) { var s = '@' + n; return id.length > s.length && id.slice(-s.length) === s; }
  function instName(id) { return id.slice(0, id.lastIndexOf('@')); }
  // An instance of a plug-in this page knows, on strip n.
  function knownInstance(id, n) {
    return typeof id === 'string' && id.indexOf('|') < 0 && id.indexOf('@') === id.lastIndexOf('@') && atStrip(id, n) &&
      (inList(AM.base(id)) || own.call(AM.PL || {}, AM.base(id)));
  }
  function plainValue(v) {
    return (typeof v === 'number' && isFinite(v)) || typeof v === 'boolean' ||
      (typeof v === 'string' && v.length <= VALUE_MAX_TEXT);
  }
  // "EQ 2@Mic 1|Gain": a parameter of a known plug-in on n.
  function isParamKey(k, n) {
    var bar = k.indexOf('|'), name = k.slice(bar + 1);
    return bar > 0 && knownInstance(k.slice(0, bar), n) && !!name && name.length <= PARAM_MAX_TEXT && name.indexOf('|') < 0;
  }
  // The six effects of a channel strip as they are named on strip n.
  function stripEffects(n) { return CS_FX.map(function (fx) { return isMic(n) ? fx : fx + ' 7'; }); }

  // ---- what a copy holds ----

  // The instances whose parameters a filled slot edits, so that untouched defaults are copied
  // as values too.
  function slotInstances(n, e) {
    if (isStrip(e)) return stripEffects(n).map(function (fx) { return fx + '@' + n; });
    if (e.n === 'padduck' || e.n === 'Meter Suite' || (isAux(n) && e.c === AUX_CODE[n])) return [];
    return [e.n + '@' + n];
  }

  function copyInserts(n) {
    var d = mix.drawn[n];
    var order = d ? d.order : [];
    var slots = [], count = 0;
    for (var q = 0; q < NSLOT; q++) {
      var e = order[q] || null;
      slots.push(e ? { name: e.n, on: bit(isOn(n, e)) } : null);
      if (e) { count++; slotInstances(n, e).forEach(AM.ensure); }
    }
    if (!count) return null;
    var params = {}, byp = {};
    Object.keys(AM.ST).forEach(function (k) { if (isParamKey(k, n) && plainValue(AM.ST[k])) AM.util.put(params, k, AM.ST[k]); });
    Object.keys(AM.BYP || {}).forEach(function (id) { if (knownInstance(id, n)) AM.util.put(byp, id, on(AM.BYP[id])); });
    return { slots: slots, params: params, byp: byp };
  }

  function copySends(n, parts) {
    parts.sl = sendSlots(n);
    parts.sends = {}; parts.smute = {}; parts.spre = {};
    AUX_ORDER.forEach(function (a) {
      parts.sends[a] = clamp(readSend(n, a, AUX_DEFAULT[a]), SEND_MIN, SEND_MAX);
      parts.smute[a] = bit(sendMuted(n, a));
      parts.spre[a] = bit(sendPre(n, a));
    });
  }

  // Every part strip n can give, in its stored form.
  function copyParts(n) {
    var parts = {}, ins = copyInserts(n), c = colourOf(n);
    if (ins) parts.ins = ins;
    if (hasFader(n)) parts.fader = clamp(readFader(n), FADER_MIN, FADER_MAX);
    parts.pan = { p: readPan(n), m: bit(isStereo(n)), w: readWidth(n) };
    if (takesSends(n)) copySends(n, parts);
    if (c) parts.col = c;
    return parts;
  }

  function filledCount(ins) { return ins.slots.filter(Boolean).length; }

  // The dialog rows of the parts a copy holds, in their order.
  function partRows(c) {
    var rows = [];
    if (c.ins) rows.push({ key: 'ins', text: tr('Insert dan parameternya') + ' (' + filledCount(c.ins) + ')' });
    if (own.call(c, 'fader')) rows.push({ key: 'fader', text: tr('Fader') });
    if (c.pan) rows.push({ key: 'pan', text: tr('Pan (Mono / Stereo pan)') });
    if (c.sl) rows.push({ key: 'sends', text: tr('Send') });
    if (c.col) rows.push({ key: 'col', text: tr('Warna') });
    return rows;
  }

  // ---- reading the clipboard back ----

  // Why a stored copy is refused, or '' when it is exactly what this page writes.
  function clipFault(c) {
    if (!isObj(c)) return 'data rusak';
    var keys = Object.keys(c);
    if (keys.some(function (k) { return CLIP_FIELDS.indexOf(k) < 0; })) return 'data rusak';
    if (typeof c.src !== 'string') return 'data rusak';
    if (!BY_NAME[c.src]) return 'channel tidak dikenal';
    if (keys.length < 2) return 'data rusak';
    var sends = SEND_FIELDS.filter(function (k) { return own.call(c, k); }).length;
    if (sends !== 0 && sends !== SEND_FIELDS.length) return 'data rusak';
    return (own.call(c, 'ins') ? insFault(c.ins, c.src) : '') ||
      (own.call(c, 'fader') && !inRange(c.fader, FADER_MIN, FADER_MAX) ? 'data rusak' : '') ||
      (own.call(c, 'pan') ? panFault(c.pan) : '') ||
      (sends ? sendsFault(c) : '') ||
      (own.call(c, 'col') && !(typeof c.col === 'string' && COLOUR.test(c.col)) ? 'data rusak' : '');
  }
  function inRange(v, lo, hi) { return typeof v === 'number' && isFinite(v) && v >= lo && v <= hi; }
  function isBit(v) { return v === 0 || v === 1; }

  function insFault(ins, src) {
    if (!isObj(ins) || Object.keys(ins).length !== 3 || !Array.isArray(ins.slots) || ins.slots.length !== NSLOT ||
        !isObj(ins.params) || !isObj(ins.byp)) return 'data rusak';
    var filled = 0;
    for (var q = 0; q < NSLOT; q++) {
      var s = ins.slots[q];
      if (s === null) continue;
      if (!isObj(s) || Object.keys(s).length !== 2 || typeof s.name !== 'string' || s.name.length > SLOT_MAX_TEXT ||
          !isBit(s.on)) return 'data rusak';
      if (!builtinNamed(src, s.name) && !accepted(s.name)) return 'plug-in tidak dikenal';
      filled++;
    }
    if (!filled) return 'data rusak';
    var pk = Object.keys(ins.params), bk = Object.keys(ins.byp);
    if (pk.length + bk.length > CLIP_MAX_KEYS) return 'terlalu besar';
    for (var i = 0; i < pk.length; i++) {
      if (!isParamKey(pk[i], src)) return instanceFault(pk[i].split('|')[0], src);
      if (!plainValue(ins.params[pk[i]])) return 'data rusak';
    }
    for (i = 0; i < bk.length; i++) {
      if (!knownInstance(bk[i], src)) return instanceFault(bk[i], src);
      if (typeof ins.byp[bk[i]] !== 'boolean') return 'data rusak';
    }
    return '';
  }
  // An instance of another strip is damage; one of a plug-in nobody knows is named as such.
  function instanceFault(id, src) {
    return id.indexOf('|') < 0 && atStrip(id, src) && !knownInstance(id, src) ? 'plug-in tidak dikenal' : 'data rusak';
  }

  function panFault(p) {
    if (!isObj(p) || Object.keys(p).length !== 3) return 'data rusak';
    return inRange(p.p, -100, 100) && isBit(p.m) && inRange(p.w, 0, 100) ? '' : 'data rusak';
  }

  function sendsFault(c) {
    if (!Array.isArray(c.sl) || c.sl.length !== 6) return 'data rusak';
    for (var i = 0; i < 6; i++) {
      if (typeof c.sl[i] !== 'string') return 'data rusak';
      if (c.sl[i] && !isAux(c.sl[i])) return 'channel tidak dikenal';
    }
    var checks = [['sends', function (v) { return inRange(v, SEND_MIN, SEND_MAX); }], ['smute', isBit], ['spre', isBit]];
    for (i = 0; i < checks.length; i++) {
      var m = c[checks[i][0]];
      if (!isObj(m)) return 'data rusak';
      var ks = Object.keys(m);
      for (var j = 0; j < ks.length; j++) {
        if (!isAux(ks[j])) return 'channel tidak dikenal';
        if (!checks[i][1](m[ks[j]])) return 'data rusak';
      }
    }
    return '';
  }

  // The stored copy: { clip } when it can be used, { fault } when it cannot, null without one.
  function readClip() {
    var text = null;
    try { text = localStorage.getItem(CLIP_KEY); } catch (e) { text = null; }
    if (text === null || text === '') return null;
    if (text.length > CLIP_MAX_TEXT) return { fault: 'terlalu besar' };
    var c;
    try { c = JSON.parse(text); } catch (e) { return { fault: 'data rusak' }; }
    var why = clipFault(c);
    return why ? { fault: why } : { clip: c };
  }

  // ---- the check dialog ----

  // A modal list of rows to tick, all ticked at first; `act` gets the keys still ticked after
  // the dialog has closed. Every text is translated here: the title carries names. A row may
  // open a group with a heading (`head`) and show lines under it (`detail`), as a file's
  // preview does.
  function checkDialog(title, rows, okText, act) {
    var ticked = rows.map(function () { return true; });
    var items = rows.map(function (r, i) {
      var mark = h('span', { class: 'ckb', 'aria-hidden': 'true' });
      var el = h('div', { class: 'ckr', role: 'checkbox', tabindex: '0' }, mark, h('span', null, r.text));
      function paint() {
        el.setAttribute('aria-checked', ticked[i] ? 'true' : 'false');
        mark.textContent = ticked[i] ? '\u2713' : '';
      }
      function flip() { ticked[i] = !ticked[i]; paint(); }
      el.addEventListener('click', flip);
      el.addEventListener('keydown', function (e) {
        if (e.key === ' ' || e.key === 'Enter') { e.preventDefault(); flip(); }
      });
      paint();
      return el;
    });
    var cancel = h('button', { type: 'button', class: 'ndb' }, tr('Batal'));
    var ok = h('button', { type: 'button', class: 'ndb pri' }, tr(okText));
    var body = [];
    rows.forEach(function (r, i) {
      if (r.head) body.push(h('div', { class: 'ckh' }, r.head));
      body.push(items[i]);
      if (r.detail && r.detail.length) body.push(h('div', { class: 'ckd' }, r.detail.map(function (t) { return h('div', null, t); })));
    });
    var wide = rows.some(function (r) { return r.detail && r.detail.length; });
    var whole = AM.trParts(title);
    var box = noTr(h('div', { class: wide ? 'ckx ckw' : 'ckx' }, h('b', { class: 'ckt', title: whole }, AM.isolated(title)), body,
      h('div', { class: 'ckf' }, cancel, ok)));
    var m = modal('ckl', whole, box);
    m.layer.addEventListener('click', function (e) { if (e.target === m.layer) m.close(); });
    cancel.addEventListener('click', m.close);
    ok.addEventListener('click', function () {
      m.close();
      act(rows.filter(function (r, i) { return ticked[i]; }).map(function (r) { return r.key; }));
    });
    if (items[0]) items[0].focus({ preventScroll: true });
    return m;
  }

  // ---- copy ----

  function openCopyDialog(n) {
    if (!stripEl(n)) return null;
    var parts = copyParts(n), rows = partRows(parts), d = AM.dispName(n);
    if (!rows.length) { say('Tidak ada yang bisa disalin'); return null; }
    return checkDialog(['Copy ', keep(d), ': pilih yang disalin'], rows, 'Copy', function (keys) {
      if (!keys.length) { say('Tidak ada yang dipilih'); return; }
      var clip = { src: n };
      keys.forEach(function (k) {
        if (k === 'sends') SEND_FIELDS.forEach(function (f) { clip[f] = parts[f]; });
        else clip[k] = parts[k];
      });
      // What could not be read back is not stored: the earlier copy stays usable.
      var text = JSON.stringify(clip);
      if (text.length > CLIP_MAX_TEXT || clipFault(clip)) { say('Channel ini tidak bisa disalin, salinan sebelumnya tetap'); return; }
      try { localStorage.setItem(CLIP_KEY, text); } catch (e) { /* storage unavailable: not kept */ }
      say(['Channel ', keep(d), ' disalin. Buka menu channel lain: Paste']);
    });
  }
  AM.copyChannel = openCopyDialog;

  // ---- paste ----

  function openPasteDialog(t) {
    if (!stripEl(t)) return null;
    var r = readClip();
    if (!r) return null;
    if (r.fault) { say('Salinan channel tidak bisa dipakai: ' + r.fault + '. Tidak ada yang ditempel'); return null; }
    var c = r.clip;
    return checkDialog(fillParts('Paste ke {0} (dari {1})', t, c.src), partRows(c), 'Paste', function (keys) {
      if (keys.length && stripEl(t) && mix.drawn[t]) pasteParts(t, c, keys);
    });
  }
  AM.pasteChannel = openPasteDialog;

  // The ticked parts onto strip t, in their order; fader and pan never onto a locked strip.
  function pasteParts(t, c, keys) {
    var want = function (k) { return keys.indexOf(k) >= 0; };
    if (want('ins') && c.ins) pasteInserts(t, c.ins, c.src);
    if (want('fader') && own.call(c, 'fader') && hasFader(t) && !isLocked(t)) AM.p('FADER|' + t, c.fader);
    if (want('pan') && c.pan && !isLocked(t)) pastePan(t, c.pan);
    if (want('sends') && c.sl && takesSends(t)) pasteSends(t, c);
    if (want('col') && c.col) setColour(t, c.col);
    say('Channel ' + c.src + ' ditempel ke ' + t);
    redraw(t, 0);
  }

  // The copied plug-ins the target takes, packed from slot 0, each name once.
  function keptPlugins(t, ins) {
    var kept = [], seen = {};
    ins.slots.forEach(function (s) {
      if (!s || own.call(seen, s.name)) return;
      var b = builtinNamed(t, s.name);
      if (!b && !accepted(s.name)) return;
      seen[s.name] = true;
      kept.push({ n: s.name, c: b ? b.c : s.name, on: s.on });
    });
    return kept;
  }

  // Where a copied instance's values go on the target: the plug-in of the same name, and the
  // matching effect of a kept channel strip (a microphone's carry no number, others " 7").
  function targetsOf(id, src, t, kept) {
    var name = instName(id), out = [];
    if (kept.some(function (k) { return k.n === name; })) out.push(name + '@' + t);
    var fx = stripEffects(src).indexOf(name);
    if (fx >= 0 && kept.some(isStrip)) {
      var to = stripEffects(t)[fx] + '@' + t;
      if (out.indexOf(to) < 0) out.push(to);
    }
    return out;
  }

  function pasteInserts(t, ins, src) {
    var kept = keptPlugins(t, ins);
    mix.drawn[t].slots.forEach(function (e) { if (e) AM.p(insKey(t, e.c), 0); });
    for (var j = 0; j < NSLOT; j++) AM.p('SLOT|' + t + '|' + j, j < kept.length ? kept[j].n : '-');
    kept.forEach(function (k) { AM.p(insKey(t, k.c), k.on); });
    AM.p('ORD|' + t, kept.filter(function (k) { return k.c !== 'TRANS' && k.n !== 'Transposer'; })
      .map(function (k) { return k.c; }).join(','));
    Object.keys(ins.params).forEach(function (key) {
      var bar = key.indexOf('|'), name = key.slice(bar + 1);
      targetsOf(key.slice(0, bar), src, t, kept).forEach(function (to) { AM.set(to, name, ins.params[key]); });
    });
    Object.keys(ins.byp).forEach(function (id) {
      targetsOf(id, src, t, kept).forEach(function (to) { AM.setByp(to, ins.byp[id]); });
    });
  }

  function pastePan(t, p) {
    var lr = stereoWindow(p.p, p.w);
    AM.p('PAN|' + t, p.p);
    AM.p('SPW|' + t, p.w);
    AM.p('SPM|' + t, p.m);
    AM.p('SPL|' + t, lr[0]);
    AM.p('SPR|' + t, lr[1]);
  }

  // All six send slots; an aux the copy does not name is reset, so nothing of the old sends stays.
  function pasteSends(t, c) {
    for (var q = 0; q < 6; q++) AM.p('SSL|' + t + '|' + q, c.sl[q] || '-');
    AUX_ORDER.forEach(function (a) {
      if (c.sl.indexOf(a) < 0) { resetSend(t, a); return; }
      AM.p(sendKey('SEND', t, a), own.call(c.sends, a) ? c.sends[a] : -60);
      AM.p(sendKey('SMUTE', t, a), c.smute[a] ? 1 : 0);
      AM.p(sendKey('SPRE', t, a), c.spre[a] ? 1 : 0);
    });
  }

