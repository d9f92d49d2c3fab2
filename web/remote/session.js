// Uses: connect.js (call); reconnect.js (rcClosed, rcClosing, rcConnected, rcDenied, rcDropped); dock.js (dockForget,
//   dockH, renderDock).
  // ==== remote session ====
  // The phone owns the mixer: the page mirrors it, draws it, and sends each change the user makes.
  // onLine, closed, build and rebuildSoon are the names the connect screen above relies on.
  var connected = false;   // from the phone's "state" until the session ends
  var myTag = '';          // this computer's tag from the welcome; the phone echoes it in "o"
  var applying = false;    // the page itself is writing phone data or rebuilding: send nothing
  var denied = false;      // the phone refused the code; keep that text through the closing
  var sessMeters = {};     // channel -> [left, right] in dB
  var sessRebuildT = 0, sessResizeT = 0, sessDockT = 0;
  var sessPointers = {}, touching = false;
  var sessGotCtl = false;
  var sessMixer = null;    // the mounted mixer's control object, kept but not called

  var METER_ORDER = ['Mic 1', 'Mic 2', 'Browser', 'Player', 'Master', 'Echo', 'Reverb', 'Harm', 'Chorus',
    'Guest', 'Pad', 'SG Link', 'Phaser', 'Flanger', 'Guest 2'];
  var REBUILD_MS = 200, RESIZE_MS = 200, DOCK_WAIT_MS = 5000;
  var sessOwn = AM.util.own;

  function sessEl(id) { return document.getElementById(id); }
  function sessStatus(el, text, red) {
    if (!el) return;
    el.className = red ? 'cst err' : 'cst';
    el.textContent = text;
  }
  // The status bar's line is cut with an ellipsis where it does not fit; its tooltip keeps it whole.
  function sessBarText(el, text) {
    el.textContent = text;
    el.title = text;
  }
  function sessSend(msg) {
    call('rmSend', JSON.stringify(msg));
  }
  // Runs fn with outgoing changes suppressed, restoring the previous state even on a throw.
  function sessApplying(fn) {
    var was = applying;
    applying = true;
    try { return fn(); } finally { applying = was; }
  }
  function sessPut(map, k, v) {
    AM._put(map, k, v);
  }
  // A meter entry: a finite number, else no number, which the meters read as silence
  // ("Infinity" kept as a level would hold a bar's displayed level at Infinity for good).
  function sessNum(s) {
    if (s === undefined || s === null || String(s).trim() === '') return NaN;
    var n = Number(s);
    return isFinite(n) ? n : NaN;
  }
  var sessClamp = AM.util.clamp;

  // ---- page-wide hooks ----
  AM.hook = function (kind, a, b, c) {
    if (applying || !connected) return;
    if (kind === 'p') sessSend({ t: 'p', k: a, v: b });
    else if (kind === 'set') sessSend({ t: 'set', pl: a, n: b, v: c });
    else if (kind === 'byp') sessSend({ t: 'byp', id: a, v: !!b });
  };
  AM.save = function () {};
  AM.noDenoiseGraph = true;
  AM.meterFn = function (name, side) {
    var m = sessOwn.call(sessMeters, name) ? sessMeters[name] : null;
    if (!m) return -100;
    if (side === 0 || side === 1) return m[side];
    return Math.max(m[0], m[1]);
  };
  window.build = build;

  // ---- lines from the phone ----
  var SESS_LINES = {
    m: function (msg) {
      var v = String(msg.v === undefined || msg.v === null ? '' : msg.v).split(',');
      for (var i = 0; i < METER_ORDER.length; i++) sessMeters[METER_ORDER[i]] = [sessNum(v[2 * i]), sessNum(v[2 * i + 1])];
      if (msg.mu !== undefined && msg.mu !== null && typeof AM.syncMutes === 'function') {
        var flags = String(msg.mu).split(',').map(function (x) { return x.trim() === '1'; });
        sessApplying(function () { AM.syncMutes(flags); });
      }
    },
    ctl: function (msg) {
      sessGotCtl = true;
      renderDock(msg);
    },
    welcome: function (msg) {
      // A new session: levels of an earlier one must not show until this phone reports.
      sessMeters = {};
      myTag = msg.tag === undefined || msg.tag === null ? '' : String(msg.tag);
      var pn = sessEl('pname');
      if (pn) pn.textContent = String(msg.name == null ? '' : msg.name) + ' · Tolva Mobile ' + String(msg.ver == null ? '' : msg.ver);
    },
    denied: function () {
      rcDenied();
      denied = true;
      sessStatus(sessEl('cst'), 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).', true);
      call('rmDisconnect');
    },
    state: function (msg) {
      if (rcDropped(false)) return;
      var s = msg.s && typeof msg.s === 'object' ? msg.s : {};
      AM.ST = s.st && typeof s.st === 'object' && !Array.isArray(s.st) ? s.st : {};
      AM.BYP = s.byp && typeof s.byp === 'object' && !Array.isArray(s.byp) ? s.byp : {};
      AM._init = {};
      connected = true;
      document.body.classList.add('conn');
      var cx = sessEl('cx'), on = sessEl('on');
      if (cx) cx.hidden = true;
      if (on) on.hidden = false;
      var ost = sessEl('ost');
      if (ost) { ost.className = 'cst ok'; sessBarText(ost, 'Tersambung.'); }
      clearTimeout(sessDockT);
      sessDockT = setTimeout(function () {
        var st = sessEl('ost');
        if (connected && !sessGotCtl && st) sessBarText(st, 'Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP');
      }, DOCK_WAIT_MS);
      build();
      rcConnected();
    },
    p: sessChange, set: sessChange, byp: sessChange,
  };

  function sessChange(msg) {
    if (sessOwn.call(msg, 'o') && String(msg.o) === myTag) return; // our own change, echoed
    sessApplying(function () {
      if (msg.t === 'p') {
        if (typeof msg.k !== 'string') return;
        if (msg.k.slice(0, 5) === 'LOCK|') {
          var ch = msg.k.slice(5), had = AM.ST.LOCKS;
          var locks = Array.isArray(had) ? had.filter(function (x) { return x !== ch; }) : [];
          if (Number(msg.v)) locks.push(ch);
          AM.ST.LOCKS = locks;
        } else {
          sessPut(AM.ST, msg.k, msg.v);
        }
      } else if (msg.t === 'set') {
        if (msg.pl === undefined || msg.n === undefined) return;
        sessPut(AM.ST, msg.pl + '|' + msg.n, msg.v);
      } else {
        if (msg.id === undefined) return;
        sessPut(AM.BYP, String(msg.id), !!msg.v);
      }
    });
    rebuildSoon();
  }

  function onLine(line) {
    var msg = line;
    if (typeof line === 'string') {
      try { msg = JSON.parse(line); } catch (e) { return; }
    }
    if (!msg || typeof msg !== 'object' || Array.isArray(msg)) return;
    if (typeof msg.t === 'string' && sessOwn.call(SESS_LINES, msg.t)) SESS_LINES[msg.t](msg);
  }

  // ---- rebuilds ----
  // A burst of phone changes gives one rebuild, never under the user's finger or an open editor.
  function rebuildSoon() {
    clearTimeout(sessRebuildT);
    sessRebuildT = setTimeout(function fire() {
      if (touching || document.querySelector('#app .ov.open')) { sessRebuildT = setTimeout(fire, REBUILD_MS); return; }
      sessRebuildT = 0;
      build();
    }, REBUILD_MS);
  }

  function sessPointerDown(e) { sessPointers[e.pointerId] = true; touching = true; }
  function sessPointerUp(e) {
    delete sessPointers[e.pointerId];
    touching = Object.keys(sessPointers).length > 0;
  }
  document.addEventListener('pointerdown', sessPointerDown, true);
  document.addEventListener('pointerup', sessPointerUp, true);
  document.addEventListener('pointercancel', sessPointerUp, true);
  // A release outside the window can go unseen; losing the window ends every press.
  window.addEventListener('blur', function () { sessPointers = {}; touching = false; });

  // #app is a fixed frame that hides its overflow: nothing may leave it scrolled (a focused
  // control at its edge would, and no scroll bar could bring it back).
  (function () {
    var app = sessEl('app');
    if (app) app.addEventListener('scroll', function () { if (app.scrollTop || app.scrollLeft) { app.scrollTop = 0; app.scrollLeft = 0; } });
  })();

  window.addEventListener('resize', function () {
    if (!connected) return;
    clearTimeout(sessResizeT);
    sessResizeT = setTimeout(function () { sessResizeT = 0; build(); }, RESIZE_MS);
  });

  // ---- the desktop layout: measure once, then mount again fitted to the window ----
  function sessHeight(el) { return el ? el.getBoundingClientRect().height : 0; }

  function sessDockHeight() {
    return dockH();
  }

  function sessMount(app, fdH, wScale) {
    app.textContent = '';
    sessMixer = AM.mountMixer(app, true, { app: true, remote: true, desktop: true, fdH: fdH, wScale: wScale });
  }

  // The mount's shortest fader, and how far a short window may shrink the mixer to fit it.
  var SESS_MIN_FADER = 150, SESS_MIN_ZOOM = 0.5;

  // The layout figures: zoom z and width scale ws from the measured strip row.
  function sessFit(avail, winW, rowW, n) {
    var z = sessClamp(avail / 700, 1, 1.6);
    var fixed = n * 5 + 40, w = Math.max(rowW, 1);
    var ws = sessClamp(((winW - 24) / z - fixed) / w, 1, 2);
    if (rowW * ws + fixed > (winW - 24) / z) z = Math.max(0.8, (winW - 24) / (rowW * ws + fixed));
    return { z: z, ws: ws };
  }

  function sessLayout() {
    var app = sessEl('app'), on = sessEl('on');
    if (!app || !on || typeof AM.mountMixer !== 'function') return;
    var oldRow = app.querySelector('.gr');
    var sl = oldRow ? oldRow.scrollLeft : 0, stp = oldRow ? oldRow.scrollTop : 0;
    // Emptying #app drops the keyboard focus: it goes back to the same control after the mount.
    var focused = AM.focusKey ? AM.focusKey(app) : '';
    app.textContent = '';
    app.classList.add('land', 'desk');
    app.style.zoom = '1';
    var avail = Math.max(0, sessHeight(on) - sessHeight(on.querySelector('.bar')) - sessDockHeight());
    app.style.height = avail + 'px';

    // The measuring pass draws no meter bars (class meas): they fill their fixed-size well and
    // set no size, and their thousands of segments were most of this pass's cost.
    app.classList.add('meas');
    var sh, w = 0, n = 0, shH = 0;
    try {
      sessMount(app, 300, 1);
      sh = app.querySelector('.sh');
      var row = app.querySelector('.gr');
      if (sh && row) {
        for (var i = 0; i < row.children.length; i++) { w += row.children[i].getBoundingClientRect().width; n++; }
      }
      if (sh) shH = sessHeight(sh);
    } finally {
      app.classList.remove('meas');
    }
    if (!sh) return;
    var fit = sessFit(avail, window.innerWidth, w, n);
    var fdH = Math.round(300 + (avail / fit.z * 0.95 - shH));
    // The fader stops at 150 px: in a short window (the dock open, slots and sends filled) a
    // sheet at that height would run under the dock with the names and mutes cut off, so the
    // zoom shrinks until the shortest fader fits.
    if (fdH < SESS_MIN_FADER && shH > 300) {
      fit.z = Math.max(SESS_MIN_ZOOM, avail * 0.95 / (shH - 300 + SESS_MIN_FADER));
      fdH = Math.round(300 + (avail / fit.z * 0.95 - shH));
    }

    // Zoom first: the mixer then lays out once, at its final size, instead of twice.
    app.textContent = '';
    app.style.zoom = String(fit.z);
    app.style.height = (avail / fit.z) + 'px';
    sessMount(app, fdH, fit.ws);
    // A new row starts at 0: writing 0 would only force a layout.
    var nr = app.querySelector('.gr');
    if (nr && sl) nr.scrollLeft = sl;
    if (nr && stp) nr.scrollTop = stp;
    if (focused) AM.refocus(app, focused);
  }

  function build() { sessApplying(sessLayout); }

  // ---- end of the session ----
  function closed(reason) {
    if (!connected && rcDropped(true)) return;
    rcClosing();
    var was = connected;
    connected = false;
    myTag = '';
    sessMeters = {};
    document.body.classList.remove('conn');
    clearTimeout(sessDockT);
    sessGotCtl = false;
    dockForget();
    var dock = sessEl('dock');
    if (dock) dock.hidden = true;
    var code = sessEl('code');
    reason = reason === undefined || reason === null ? '' : String(reason);
    if (!was && code && !code.hidden) {
      // Connecting failed: stay on the code screen so the code can be corrected.
      if (!denied) sessStatus(sessEl('cst'), reason, true);
      denied = false;
      return;
    }
    var on = sessEl('on'), cx = sessEl('cx'), find = sessEl('find');
    if (on) on.hidden = true;
    if (cx) cx.hidden = false;
    if (find) find.hidden = false;
    if (code) code.hidden = true;
    sessStatus(sessEl('fst'), reason || 'Terputus.', was);
    rcClosed(reason, was);
    if (was) sessFocusConnect();
  }

  // The session's menus and dialogs close with it (what they would change reaches no phone);
  // the keyboard focus, which was in the mixer or one of them, goes to the connect screen's
  // first control. The manual viewer is no part of the session and stays as it is.
  function sessFocusConnect() {
    AM.closeLayers();
    var a = document.activeElement, mnv = sessEl('mnv');
    if (mnv && !mnv.hidden && mnv.contains(a)) return;
    if (a && a !== document.body && a.getClientRects().length && !sessEl('on').contains(a)) return;
    var first = AM.tabbable(sessEl('cx'))[0];
    if (first) first.focus();
  }

  (function () {
    var dc = sessEl('dc');
    if (dc) dc.addEventListener('click', function () {
      call('rmDisconnect');
      closed('Diputus.');
    });
  })();


