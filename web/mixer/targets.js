// Uses: nothing from the other parts by name: only what they put on AM (AM.STRIPS, AM.isLocked,
//   AM.dispName, AM.mixerStrip), the store (AM.g, AM.p), the fader law and the session's AM.dock.
  // Its own scope, so its names never meet the mixer's.
  (function () {

  // ==== control targets ====
  // The one layer through which hardware (MIDI surfaces, OSC) reaches the mixer. A target is a
  // control of the mixer named by a text id: the state key it writes (FADER|Mic 1, MUTE|Mic 1,
  // PAN|Mic 1, SEND|Mic 1|Echo, INS|Mic 1|Comp) or a dock cell (DOCK|btn|0 … DOCK|pad|15).
  // Every write goes through the mirror's own operation (AM.p), so the phone hears it as a
  // user's change and a locked fader or pan stays where it is.
  //
  //   AM.targets.list()            every target now on the mixer: [{id, kind, strip, label}]
  //   AM.targets.info(id)          the description of one id, or null when it names none
  //   AM.targets.read(id)          {value (native units), norm (0 … 1)}, or null
  //   AM.targets.write(id, x, how) how: 'norm' (0 … 1), 'native', 'step' (x added to norm),
  //                                'toggle', 'press' (a dock cell); false when nothing was written
  //   AM.targets.subscribe(fn, ids) fn(id, read) whenever a target of ids() changes in the
  //                                mirror (from the phone or from this page); returns the
  //                                function that ends the subscription
  //   AM.targets.changed()         the session calls it after it wrote phone data or the user
  //                                changed something; subscribers then hear at once
  //   AM.targets.hold(ms)          hardware is moving a control: AM.targets.held() stays true
  //                                for ms, and no rebuild happens under it
  //   AM.targets.touch(key, down)  a touch-sensitive control is held (down) or let go
  var num = AM.util.num;

  // Per kind: range in native units, how a value reads and how a norm becomes native.
  var KINDS = {
    fader: { min: -60, max: 6, toNorm: function (v) { return AM.d2p(v); }, fromNorm: function (x) { return dbOf(AM.p2d(x)); }, dflt: faderDefault },
    send: { min: -60, max: 12, toNorm: function (v) { return (v + 60) / 72; }, fromNorm: function (x) { return dbOf(-60 + 72 * x); }, dflt: function () { return -60; } },
    pan: { min: -100, max: 100, toNorm: function (v) { return (v + 100) / 200; }, fromNorm: function (x) { return Math.round(-100 + 200 * x); }, dflt: function () { return 0; } },
    mute: { min: 0, max: 1, toNorm: function (v) { return v; }, fromNorm: function (x) { return x >= 0.5 ? 1 : 0; }, dflt: function () { return 0; } },
    ins: { min: 0, max: 1, toNorm: function (v) { return v; }, fromNorm: function (x) { return x >= 0.5 ? 1 : 0; }, dflt: function () { return 0; } },
    btn: { min: 0, max: 1, toNorm: function (v) { return v; }, fromNorm: function (x) { return x >= 0.5 ? 1 : 0; } },
    pad: { min: 0, max: 1, toNorm: function (v) { return v; }, fromNorm: function (x) { return x >= 0.5 ? 1 : 0; } }
  };
  var FAMILY = { FADER: 'fader', MUTE: 'mute', PAN: 'pan', SEND: 'send', INS: 'ins' };
  var DOCK_CELLS = 16;

  // A fader level on the mixer's grid: 0.1 dB, off at the bottom.
  function dbOf(x) { x = Math.round(x * 10) / 10 + 0; return x <= -59.9 ? -60 : x; }
  function faderDefault(strip) {
    var s = stripOf(strip);
    return s ? s.fd : 0;
  }
  function stripOf(n) {
    var all = AM.STRIPS || [];
    for (var i = 0; i < all.length; i++) if (all[i].n === n) return all[i];
    return null;
  }
  function on(v) { return v === true || v === 1 || v === '1' || (typeof v === 'number' && v !== 0); }

  function info(id) {
    if (typeof id !== 'string' || id.length > 200) return null;
    var parts = id.split('|');
    if (parts[0] === 'DOCK') {
      var i = Number(parts[2]);
      if (parts.length !== 3 || (parts[1] !== 'btn' && parts[1] !== 'pad') || !(i >= 0 && i < DOCK_CELLS) || Math.floor(i) !== i) return null;
      return { id: id, kind: parts[1], strip: '', index: i, label: (parts[1] === 'btn' ? AM.util.tr('Tombol dock') : 'Pad') + ' ' + (i + 1) };
    }
    var kind = own.call(FAMILY, parts[0]) ? FAMILY[parts[0]] : null;
    if (!kind || !stripOf(parts[1])) return null;
    var wantParts = kind === 'send' || kind === 'ins' ? 3 : 2;
    if (parts.length !== wantParts || (wantParts === 3 && !parts[2])) return null;
    var name = AM.dispName ? AM.dispName(parts[1]) : parts[1];
    var label = kind === 'fader' ? 'Fader ' + name : kind === 'mute' ? 'Mute ' + name : kind === 'pan' ? 'Pan ' + name
      : kind === 'send' ? 'Send ' + name + ' › ' + (AM.dispName ? AM.dispName(parts[2]) : parts[2]) : 'Insert ' + parts[2] + ' · ' + name;
    return { id: id, kind: kind, strip: parts[1], label: label, extra: parts[2] || '' };
  }

  function dockCell(t) {
    var d = AM.dock && AM.dock.data ? AM.dock.data() : null;
    if (!d) return null;
    return t.kind === 'btn' ? d.b[t.index] : d.p[t.index];
  }

  function read(id) {
    var t = info(id);
    if (!t) return null;
    var k = KINDS[t.kind], v;
    if (t.kind === 'btn' || t.kind === 'pad') {
      var cell = dockCell(t);
      if (!cell) return null;
      v = t.kind === 'btn' ? (cell.on ? 1 : 0) : (cell.h ? 1 : 0);
    } else if (t.kind === 'mute' || t.kind === 'ins') {
      v = on(AM.g(id, k.dflt(t.strip))) ? 1 : 0;
    } else {
      v = clamp(num(AM.g(id, k.dflt(t.strip)), k.dflt(t.strip)), k.min, k.max);
      if (t.kind === 'pan') v = Math.round(v);
    }
    return { value: v, norm: clamp(k.toNorm(v), 0, 1) };
  }

  // Locks hold the fader and the pan of a strip (the mute and the sends stay free).
  function locked(t) { return (t.kind === 'fader' || t.kind === 'pan') && AM.isLocked && AM.isLocked(t.strip); }

  function write(id, x, how) {
    var t = info(id);
    if (!t || locked(t)) return false;
    x = Number(x);
    if (t.kind === 'btn' || t.kind === 'pad') {
      if (!AM.dock || !AM.dock.press || !dockCell(t)) return false;
      return AM.dock.press(t.kind, t.index) !== false;
    }
    var k = KINDS[t.kind], now = read(id), v;
    if (how === 'toggle') v = now.value ? 0 : 1;
    else if (how === 'step') v = k.fromNorm(clamp(now.norm + (isFinite(x) ? x : 0), 0, 1));
    else if (!isFinite(x)) return false;
    else if (how === 'native') v = clamp(x, k.min, k.max);
    else v = k.fromNorm(clamp(x, 0, 1));
    if (t.kind === 'pan') v = Math.round(v);
    if (t.kind === 'fader' || t.kind === 'send') v = dbOf(v);
    var drawn = AM.mixerStrip ? AM.mixerStrip(t.strip) : null;
    // The drawn fader writes and repaints itself; other controls repaint at the next rebuild.
    if (t.kind === 'fader' && drawn && drawn.setFader) drawn.setFader(v);
    else AM.p(id, v);
    if (t.kind === 'mute' && drawn && drawn.paintMute) drawn.paintMute();
    changed();
    return true;
  }

  function list() {
    var out = [];
    var strips = (AM.STRIPS || []).map(function (s) { return s.n; });
    strips.forEach(function (n) {
      ['FADER|', 'MUTE|', 'PAN|'].forEach(function (f) { out.push(info(f + n)); });
    });
    Object.keys(AM.ST || {}).sort().forEach(function (key) {
      if (key.lastIndexOf('SEND|', 0) === 0 || key.lastIndexOf('INS|', 0) === 0) {
        var t = info(key);
        if (t) out.push(t);
      }
    });
    if (AM.dock && AM.dock.data && AM.dock.data()) {
      for (var i = 0; i < DOCK_CELLS; i++) out.push(info('DOCK|btn|' + i));
      for (var j = 0; j < DOCK_CELLS; j++) out.push(info('DOCK|pad|' + j));
    }
    return out.filter(Boolean);
  }

  // ---- changes ----
  var subscribers = [];
  function subscribe(fn, ids) {
    var sub = { fn: fn, ids: ids, seen: {} };
    subscribers.push(sub);
    return function () { subscribers = subscribers.filter(function (s) { return s !== sub; }); };
  }
  function changed() {
    subscribers.slice().forEach(function (sub) {
      var ids = sub.ids() || [];
      ids.forEach(function (id) {
        var r = read(id);
        var key = r ? String(r.value) : '';
        if (own.call(sub.seen, id) && sub.seen[id] === key) return;
        sub.seen[id] = key;
        if (r) sub.fn(id, r);
      });
    });
  }

  // ---- hardware holding a control ----
  var heldUntil = 0, touches = {};
  function hold(ms) { heldUntil = Math.max(heldUntil, Date.now() + (ms || 0)); }
  // A touch-sensitive control: held from the touch until its release (key names the control).
  function touch(key, down) { if (down) touches[key] = true; else delete touches[key]; }
  function held() { return Date.now() < heldUntil || Object.keys(touches).length > 0; }

  AM.targets = { list: list, info: info, read: read, write: write, subscribe: subscribe, changed: changed, hold: hold, touch: touch, held: held, kinds: KINDS };
})();
