// Uses: strips.js (direct, g, mix, on); slots.js (removeAt).
  // ==== insert slots ====

  var NSLOT = 6;
  // Built-in plug-ins by strip: code, name, default on state. The first six are the defaults of
  // slots 0 … 5; a microphone's later six are reachable by name only.
  function B(c, n, d) { return { c: c, n: n, on: d }; }
  var CS_FX = ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter'];
  var MIC_BUILT = [B('Vocal', 'Channel Strip', 1), B('Tune', 'Pitch Corrector', 0), B('DIST', 'Distortion', 0),
    B('Mega', 'Megaphone', 0), B('Trem', 'Tremolo', 0), B('Pan', 'AutoPan', 0)]
    .concat(CS_FX.map(function (n) { return B(n, n, 1); }));
  var MUSIC_BUILT = [B('TRANS', 'Transposer', 0), B('EQ', 'EQ', 1), B('WIDE', 'Stereo Wider', 1), B('DUCK', 'Ducking', 1)];
  var AUX_CODE = { Chorus: 'CHO', Echo: 'ECHO', Reverb: 'REV', Harm: 'HARM', Phaser: 'PHA', Flanger: 'FLA' };
  var BUILT = {
    'Mic 1': MIC_BUILT, 'Mic 2': MIC_BUILT, 'Browser': MUSIC_BUILT, 'Player': MUSIC_BUILT,
    'Pad': [B('DUCK', 'padduck', 1)],
    'Master': [B('EQ', 'EQ', 1), B('MB', 'Multiband', 1), B('BASS', 'Bass Booster', 1), B('LIM', 'Limiter', 1)]
  };
  Object.keys(AUX_CODE).forEach(function (a) { BUILT[a] = [B(AUX_CODE[a], a, 1), B('EQ', 'EQ', 0)]; });
  function builtins(n) { return own.call(BUILT, n) ? BUILT[n] : []; }
  function isMic(n) { return n === 'Mic 1' || n === 'Mic 2'; }

  var PLUGINS = ['EQ', 'Comp', 'Limiter', 'De-Esser', 'Expander', 'Megaphone', 'Distortion', 'Stereo Wider',
    'Multiband', 'Bass Booster', 'Tremolo', 'AutoPan', 'Phaser', 'Flanger', 'Plurion', 'Feedback Killer',
    'Hum Remover', 'Denoise', 'Ducking', 'Pitch Corrector', 'Transposer', 'Echo', 'Reverb', 'Harm', 'Chorus',
    'Meter Suite', 'Channel Strip'];
  var ONCE = { 'Meter Suite': 1, 'Channel Strip': 1 };
  var HEAVY = { 'Multiband': 1, 'Feedback Killer': 1 };
  var LOAD = 'sedang';
  function baseName(name) { return String(name).replace(/ \d+$/, ''); }
  function suffixOf(name) { var m = / \d+$/.exec(name); return m ? m[0] : ''; }
  function inList(name) { return PLUGINS.indexOf(name) >= 0; }

  function builtinNamed(n, name) {
    var b = builtins(n);
    for (var i = 0; i < b.length; i++) if (b[i].n === name) return b[i];
    return null;
  }
  // The built-in display name of a code or name on a microphone, for older layouts.
  function micCode(name) {
    for (var i = 0; i < MIC_BUILT.length; i++) if (MIC_BUILT[i].n === name || MIC_BUILT[i].c === name) return MIC_BUILT[i].c;
    return null;
  }

  var SLOT_MAX_TEXT = 64;
  // A slot value as stored: null when absent; any other type than a short text or a number
  // reads as a name that no strip accepts.
  function slotVal(n, q) {
    var k = 'SLOT|' + n + '|' + q;
    if (!own.call(AM.ST, k)) return null;
    var v = AM.ST[k];
    if (typeof v === 'number' && isFinite(v)) return String(v);
    return typeof v === 'string' && v.length <= SLOT_MAX_TEXT ? v : '\u0000';
  }
  function insKey(n, c) { return 'INS|' + n + '|' + c; }
  function drop(k) { if (own.call(AM.ST, k)) { delete AM.ST[k]; } }

  // ---- older layouts ----

  var FRESH_PREFIXES = ['SLOT|', 'INS|', 'SEND|', 'FADER|', 'SSL|', 'ORD|'];
  var OLD_MIC_DEFAULT = ['Channel Strip', 'Pitch Corrector', 'Distortion', 'Megaphone', 'Tremolo', 'AutoPan'];

  // Insert-slot keys of older layouts rewritten to today's.
  function normaliseSlots() {
    if (!own.call(AM.ST, 'DEF106')) defaultLayout();
    ['Mic 1', 'Mic 2'].forEach(function (mic) {
      if (!own.call(AM.ST, 'SPLIT|' + mic)) splitStrip(mic);
      if (!own.call(AM.ST, 'SIX|' + mic)) sixSlots(mic);
      if (!own.call(AM.ST, 'CSBACK|' + mic)) stripBack(mic);
    });
  }

  // A fresh state keeps only the microphones' channel strip and the aux strips' defaults.
  function defaultLayout() {
    var fresh = !Object.keys(AM.ST).some(function (k) {
      return FRESH_PREFIXES.some(function (p) { return k.lastIndexOf(p, 0) === 0; });
    });
    if (fresh) {
      ['Mic 1', 'Mic 2'].forEach(function (m) { for (var q = 1; q < NSLOT; q++) direct('SLOT|' + m + '|' + q, '-'); });
      ['Browser', 'Player', 'Pad', 'SG Link', 'Master'].forEach(function (s) {
        for (var q = 0; q < NSLOT; q++) direct('SLOT|' + s + '|' + q, '-');
      });
    }
    direct('DEF106', 1);
  }

  function onAt(n, c, d) { return on(g(insKey(n, c), d)); }
  function writeSlots(mic, names, upTo) {
    for (var q = 0; q < upTo; q++) direct('SLOT|' + mic + '|' + q, q < names.length ? names[q] : '-');
  }
  // The name a slot's plug-in keeps its on state under.
  function stateCode(mic, name) { return micCode(name) || name; }

  // The channel strip split into its six effects, over up to twelve slots.
  function splitStrip(mic) {
    var names = [];
    for (var q = 0; q < NSLOT; q++) {
      var v = slotVal(mic, q);
      if (v === null) v = OLD_MIC_DEFAULT[q];
      if (v === '-') continue;
      if (v === 'Channel Strip') names.push.apply(names, CS_FX); else names.push(v);
    }
    writeSlots(mic, names.slice(0, 12), 12);
    if (!onAt(mic, 'Vocal', 1)) CS_FX.forEach(function (fx) { direct(insKey(mic, fx), 0); });
    direct(insKey(mic, 'Vocal'), 1);
    var ord = g('ORD|' + mic, null);
    if (typeof ord === 'string' && ord) {
      var out = [];
      ord.split(',').forEach(function (c) { if (c === 'Vocal') out.push.apply(out, CS_FX); else out.push(c); });
      direct('ORD|' + mic, out.join(','));
    }
    direct('SPLIT|' + mic, 1);
  }

  // Plug-ins beyond the sixth slot move into the free ones; one that finds no place is switched off.
  function sixSlots(mic) {
    var a = [];
    for (var q = 0; q < 12; q++) a.push(slotVal(mic, q));
    for (q = 6; q < 12; q++) {
      var v = a[q];
      if (v === null || v === '-') continue;
      var free = a.slice(0, NSLOT).indexOf('-');
      if (free >= 0) a[free] = v;
      else direct(insKey(mic, stateCode(mic, v)), 0);
    }
    for (q = 0; q < NSLOT; q++) if (a[q] !== null) direct('SLOT|' + mic + '|' + q, a[q]);
    for (q = 6; q < 12; q++) drop('SLOT|' + mic + '|' + q);
    direct('SIX|' + mic, 1);
  }

  // The six effects side by side become one channel strip again.
  function stripBack(mic) {
    var names = [];
    for (var q = 0; q < 12; q++) {
      var v = slotVal(mic, q);
      if (v === null && q < NSLOT) v = OLD_MIC_DEFAULT[q];
      if (v !== null && v !== '-') names.push(v);
    }
    var all = CS_FX.every(function (fx) { return names.indexOf(fx) >= 0; });
    if (all) {
      var out = [], placed = false;
      names.forEach(function (v) {
        if (CS_FX.indexOf(v) < 0) { out.push(v); return; }
        if (!placed) { out.push('Channel Strip'); placed = true; }
      });
      writeSlots(mic, out, NSLOT);
      for (q = 6; q < 12; q++) drop('SLOT|' + mic + '|' + q);
      out.slice(NSLOT).forEach(function (v) { direct(insKey(mic, stateCode(mic, v)), 0); });
      var any = CS_FX.some(function (fx) { return onAt(mic, fx, 1); });
      CS_FX.forEach(function (fx) { direct(insKey(mic, fx), 1); });
      direct(insKey(mic, 'Vocal'), any ? 1 : 0);
    }
    direct('CSBACK|' + mic, 1);
  }

  // ---- resolving ----

  // The slots of the strips this mount draws, in mix.drawn: strip -> { slots: six resolved
  // slots (null or {c, n, on, user, q}), order: the same in the order the buttons stand, btns,
  // ctx }.
  // Any name whose base is in the list; on a microphone the bare built-in names never get here,
  // since they resolve to its built-ins first.
  function accepted(name) { return inList(baseName(name)); }

  function resolveStrip(n) {
    var b = builtins(n), seen = {}, out = [];
    for (var q = 0; q < NSLOT; q++) {
      var v = slotVal(n, q), e = null;
      if (v === null) e = b[q] || null;
      else if (v !== '-') {
        var bi = builtinNamed(n, v);
        if (bi) e = bi;
        else if (accepted(v)) e = { c: v, n: v, on: 1, user: true };
      }
      if (e && own.call(seen, e.n)) e = null;
      if (e) {
        seen[e.n] = true;
        e = { c: e.c, n: e.n, on: e.on, user: !!e.user, q: q };
      }
      out.push(e);
    }
    return out;
  }

  // The buttons' order: the stored slots, or for an older layout the order listed in "ORD".
  function drawnOrder(n, slots) {
    var ord = g('ORD|' + n, null);
    if (typeof ord !== 'string' || !ord || slotVal(n, 0) !== null) return slots.slice();
    var codes = ord.split(',').map(function (c) { return c.trim(); });
    var filled = slots.filter(Boolean), empty = slots.filter(function (e) { return !e; });
    var moving = filled.filter(function (e) { return e.c !== 'TRANS'; });
    var rank = function (e) { var i = codes.indexOf(e.c); return i < 0 ? codes.length : i; };
    var sorted = moving.map(function (e, i) { return { e: e, i: i }; })
      .sort(function (a, c) { return (rank(a.e) - rank(c.e)) || (a.i - c.i); })
      .map(function (x) { return x.e; });
    var k = 0;
    return filled.map(function (e) { return e.c === 'TRANS' ? e : sorted[k++]; }).concat(empty);
  }

  // The six insert slots of a strip.
  function resolveSlots(n) {
    var slots = resolveStrip(n);
    slots.forEach(function (e) { if (e && !own.call(AM.ST, insKey(n, e.c))) direct(insKey(n, e.c), e.on); });
    mix.drawn[n] = { slots: slots, order: drawnOrder(n, slots), btns: [], ctx: null };
  }

  function isOn(n, e) { return on(g(insKey(n, e.c), e.on)); }
  function isStrip(e) { return e.n === 'Channel Strip'; }
  // What the user reads for a plug-in in texts: the channel strip and the Pad's music ducking by
  // their own names, anything else by its name with its number.
  function label(e) { return e.c === 'Vocal' ? 'Channel Strip' : e.n === 'padduck' ? 'Ducking musik' : e.n; }
  function spoken(c) { return c === 'Vocal' ? 'Channel Strip' : c; }

  AM.slotIdx = function (n, code) {
    var d = own.call(mix.drawn, n) ? mix.drawn[n] : null;
    if (!d || !d.ctx) return -1;
    for (var i = 0; i < d.order.length; i++) if (d.order[i] && d.order[i].c === String(code)) return i;
    return -1;
  };
  // The insert code drawn in slot i (0 ... 5) of a strip; null for an empty or undrawn slot.
  AM.slotCode = function (n, i) {
    var d = own.call(mix.drawn, n) ? mix.drawn[n] : null;
    var e = d && d.ctx ? d.order[i] : null;
    return e ? String(e.c) : null;
  };
  function slotDel(n, code) {
    var i = AM.slotIdx(n, code);
    if (i >= 0) removeAt(n, i);
  }

