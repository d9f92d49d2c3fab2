// Opens mixer.js's one scope (AM, own, clamp, finite, tr: every part uses them), which rebuild.js closes.
//   Uses: nothing from the other parts.
(function () {
  'use strict';
  var AM = window.AM = window.AM || {};
  var own = AM.util.own, clamp = AM.util.clamp, finite = AM.util.num, tr = AM.util.tr;

  // ==== strip catalogue ====

  // The default display order. `n` is the identity in every key; `head` and `sub` are what the
  // strip shows without a user name (sub null: an input selector stands there instead).
  var STRIPS = [
    { n: 'Mic 1', kind: 'mic', head: 'Mic 1', sub: null, fd: -4, w: 112 },
    { n: 'Mic 2', kind: 'mic', head: 'Mic 2', sub: null, fd: -5.5, w: 112 },
    { n: 'Guest', kind: 'stereo', head: 'Guest', sub: null, fd: 0, w: 88 },
    { n: 'Guest 2', kind: 'stereo', head: 'Guest 2', sub: null, fd: 0, w: 88 },
    { n: 'Channel 5', kind: 'stereo', head: 'Channel 5', sub: null, fd: 0, w: 88 },
    { n: 'Browser', kind: 'music', head: 'Browser', sub: 'Bawaan', fd: -12, w: 88 },
    { n: 'Player', kind: 'music', head: 'Media', sub: 'Internal', fd: -12, w: 88 },
    { n: 'Pad', kind: 'pad', head: 'Pad', sub: 'Sample', fd: 0, w: 88 },
    { n: 'Chorus', kind: 'aux', head: 'Chorus', sub: 'Aux', fd: -14, w: 88 },
    { n: 'Echo', kind: 'aux', head: 'Delay', sub: 'Echo', fd: -10, w: 88 },
    { n: 'Reverb', kind: 'aux', head: 'Reverb', sub: 'Aux', fd: -8, w: 88 },
    { n: 'Harm', kind: 'aux', head: 'Harmony', sub: 'Harmonizer', fd: -10, w: 88 },
    { n: 'Phaser', kind: 'aux', head: 'Phaser', sub: 'Aux', fd: -10, w: 88 },
    { n: 'Flanger', kind: 'aux', head: 'Flanger', sub: 'Aux', fd: -10, w: 88 },
    { n: 'Master', kind: 'out', head: 'Master', sub: 'Out 1/2', fd: 0, w: 122 }
  ];
  var BY_NAME = {};
  STRIPS.forEach(function (s) { BY_NAME[s.n] = s; });

  // The phone's own channel numbering: it orders the mute and meter lists.
  var ENGINE = ['Mic 1', 'Mic 2', 'Browser', 'Player', 'Master', 'Echo', 'Reverb', 'Harm', 'Chorus',
    'Guest', 'Pad', 'SG Link', 'Phaser', 'Flanger', 'Guest 2', 'Channel 5'];

  var AUX = {
    Chorus: { disp: 'Chorus', fx: 'Chorus', sub: 'Aux' },
    Echo: { disp: 'Delay', fx: 'Echo', sub: 'Aux · 100% wet' },
    Reverb: { disp: 'Reverb', fx: 'Reverb', sub: 'Aux · 100% wet' },
    Harm: { disp: 'Harmony', fx: 'Harmonizer', sub: 'Aux · 100% wet' },
    Phaser: { disp: 'Phaser', fx: 'Phaser', sub: 'Aux' },
    Flanger: { disp: 'Flanger', fx: 'Flanger', sub: 'Aux' }
  };
  var CHNUM = { 'Mic 1': 'Channel 1', 'Mic 2': 'Channel 2', 'Guest': 'Channel 3', 'Guest 2': 'Channel 4' };
  // Strips (besides the auxes) that take a user name.
  var NAMED = ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Channel 5', 'Browser', 'Player', 'Pad', 'SG Link', 'Master'];

  AM.STRIPS = STRIPS;

  // A switch as the phone may send it: 1, true, "1" are on; 0, false, "", "0" off.
  function on(v) {
    if (typeof v === 'string') {
      v = v.trim();
      return v !== '' && v !== 'false' && (isNaN(Number(v)) || Number(v) !== 0);
    }
    return typeof v === 'number' ? v !== 0 && !isNaN(v) : !!v;
  }
  // A number as stored: a finite number or a text that reads as one (null and "" do not).
  function isNum(v) {
    return (typeof v === 'number' && isFinite(v)) || (typeof v === 'string' && v.trim() !== '' && isFinite(Number(v)));
  }
  function g(k, d) { return AM.g(k, d); }
  // Writes that come from the mount itself (conversions, seeds): the phone never hears of them
  // (the write path: common/store.js).
  function direct(k, v) { AM.direct(k, v); }
  function say(t) { AM.say(t); }
  function h() { return AM.h.apply(null, arguments); }
  // A strip name inside a text: never translated (common.js).
  var keep = AM.keep;
  // A text that carries a name, for an attribute of an element the translation leaves alone.
  function trp() { return AM.trParts(Array.prototype.slice.call(arguments)); }
  // The key that names a control of a strip in every build: strip, kind, index.
  function fk(el, n, kind, i) { return AM.ctlKey(el, n + '|' + kind + (i === undefined ? '' : '|' + i)); }

  // "HIDE", "DELCH", "AUXOFF": an array of names or names separated by commas.
  function listOf(v) {
    var a = Array.isArray(v) ? v : typeof v === 'string' ? v.split(',') : [];
    var out = [];
    a.forEach(function (x) { x = String(x).trim(); if (x) out.push(x); });
    return out;
  }

  // ==== names ====

  function userName(n) {
    if (!own.call(AUX, n) && NAMED.indexOf(n) < 0) return '';
    var v = g('NAME|' + n, '');
    return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
  }
  function showsChNum(n) {
    return own.call(CHNUM, n) && (on(g('CHN2', 0)) || on(g('CHR|' + n, 0)));
  }

  // Display name: the user's name, the aux's own name, the channel number, the internal name.
  AM.dispName = function (n) {
    var u = userName(n);
    if (u) return u;
    if (own.call(AUX, n)) return AUX[n].disp;
    if (showsChNum(n)) return CHNUM[n];
    return n;
  };
  function headText(n) {
    if (n === 'Player' && !userName(n)) return 'Media';
    return AM.dispName(n);
  }
  function subLabel(s) {
    if (s.kind === 'aux') return AM.dispName(s.n) === AUX[s.n].fx ? 'Aux' : AUX[s.n].fx;
    return s.sub;
  }

  // ==== level and pan readers ====

  function defFader(n) { return BY_NAME[n] ? BY_NAME[n].fd : 0; }
  function readFader(n) { return finite(g('FADER|' + n, defFader(n)), defFader(n)); }
  function readPan(n) { var v = Math.round(Number(g('PAN|' + n, 0))); return isNaN(v) ? 0 : clamp(v, -100, 100); }
  function readWidth(n) { var v = Number(g('SPW|' + n, 100)); return isFinite(v) ? clamp(Math.round(v), 0, 100) : 100; }
  function isStereo(n) { return on(g('SPM|' + n, 0)); }

  // The two edges of the stereo window for pan p and width w.
  function stereoWindow(p, w) {
    var L, R;
    if (w >= 99.99) {
      if (p <= 0) { L = -100; R = 100 + 2 * p; } else { R = 100; L = -100 + 2 * p; }
    } else {
      L = p - w; R = p + w;
      if (L < -100) { R += -100 - L; L = -100; }
      if (R > 100) { L -= R - 100; R = 100; }
    }
    function fix(x) { return clamp(Math.round(x * 10) / 10 + 0, -100, 100); }
    return [fix(L), fix(R)];
  }
  AM.stereoWindow = stereoWindow;

  function panText(v) { return v === 0 ? 'C' : v < 0 ? 'L' + Math.abs(v) : 'R' + v; }

  // Value box text: one decimal, no plus sign.
  function boxText(db) {
    if (db <= -60) return '-inf dB';
    var r = Math.round(db * 10) / 10 + 0;
    return r.toFixed(1) + ' dB';
  }

  // ==== page-wide values ====
  // The mixer's values that outlive one control, in one object: the mount sets the ones of
  // each mount, the controls read and write the rest. Nothing else in the mixer's scope changes.
  var mix = {
    locked: [],            // the locked strips, from "LOCKS" at every mount; fader, pan and paste consult it
    browserDb: -12,        // the Browser fader as last drawn or set (stepped to the phone's grid)
    drawn: {},             // strip -> its drawn insert slots {slots, order, btns, ctx}, made at every mount
    pick: null,            // the open pick list: at most one
    pickSeq: 0,            // numbers the pick lists' titles
    padSource: 'Browser',  // the strip the Pad's ducking editor shows, as last chosen
    mounted: null,         // the last mount: {host, args, ctx, row}
    equalised: null        // the name and insert block heights of the last mount, with what they follow from
  };
  function isLocked(n) { return mix.locked.indexOf(n) >= 0; }
  AM.isLocked = isLocked;   // for the control targets, in a scope of their own (targets.js)

