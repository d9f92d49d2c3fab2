// Uses: connect.js (call, sess); reconnect.js (rcClosed, rcClosing, rcConnected, rcDenied, rcDropped); surface.js
//   (AM.surface); dock.js (dockForget, dockH, renderDock).
  // ==== remote session ====
  // The phone owns the mixer: the page mirrors it, draws it, and sends each change the user makes.
  // onLine, closed, build and rebuildSoon are the names the connect screen above relies on; the
  // connection's state is `sess` (connect.js).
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
  // Runs fn with outgoing changes suppressed (the write path, common/store.js), restoring the
  // previous state even on a throw.
  function sessApplying(fn) {
    var was = sess.applying;
    sess.applying = true;
    try { return fn(); } finally { sess.applying = was; }
  }
  // A meter entry: a finite number, else no number, which the meters read as silence
  // ("Infinity" kept as a level would hold a bar's displayed level at Infinity for good).
  function sessNum(s) {
    if (s === undefined || s === null || String(s).trim() === '') return NaN;
    var n = Number(s);
    return isFinite(n) ? n : NaN;
  }
  var sessClamp = AM.util.clamp;

  // ---- the session's side of the contract with the mixer (common/contract.js) ----
  AM.hook = function (kind, a, b, c) {
    if (sess.applying || !sess.connected) return;
    if (kind === 'p') sessSend({ t: 'p', k: a, v: b });
    else if (kind === 'set') sessSend({ t: 'set', pl: a, n: b, v: c });
    else if (kind === 'byp') sessSend({ t: 'byp', id: a, v: !!b });
    sessTargetsChanged();
  };
  AM.noDenoiseGraph = true;
  // Hardware surfaces hear every change of the mirror at once, not at the next rebuild.
  function sessTargetsChanged() { if (AM.targets) AM.targets.changed(); }
  AM.meterFn = function (name, side) {
    var m = sessOwn.call(sessMeters, name) ? sessMeters[name] : null;
    if (!m) return -100;
    if (side === 0 || side === 1) return m[side];
    return Math.max(m[0], m[1]);
  };
  AM.build = build;
  AM.native = call;
  AM.sending = function () { return sess.connected && !sess.applying; };

  // ---- lines from the phone ----
  var SESS_LINES = {
    m: function (msg) {
      var v = String(msg.v === undefined || msg.v === null ? '' : msg.v).split(',');
      for (var i = 0; i < METER_ORDER.length; i++) sessMeters[METER_ORDER[i]] = [sessNum(v[2 * i]), sessNum(v[2 * i + 1])];
      if (msg.mu !== undefined && msg.mu !== null && typeof AM.syncMutes === 'function') {
        var flags = String(msg.mu).split(',').map(function (x) { return x.trim() === '1'; });
        sessApplying(function () { AM.syncMutes(flags); });
        sessTargetsChanged();
      }
    },
    ctl: function (msg) {
      sessGotCtl = true;
      renderDock(msg);
    },
    welcome: function (msg) {
      // A new session: levels of an earlier one must not show until this phone reports.
      sessMeters = {};
      sess.tag = msg.tag === undefined || msg.tag === null ? '' : String(msg.tag);
      var pn = sessEl('pname');
      if (pn) pn.textContent = String(msg.name == null ? '' : msg.name) + ' · Tolva Mobile ' + String(msg.ver == null ? '' : msg.ver);
      AM.phone = { name: String(msg.name == null ? '' : msg.name), ver: String(msg.ver == null ? '' : msg.ver),
        uid: typeof msg.uid === 'string' ? msg.uid : '' };
    },
    denied: function (msg) {
      rcDenied();
      sess.denied = true;
      sessStatus(sessEl('cst'), sessDenialText(msg), true);
      call('rmDisconnect');
    },
    state: function (msg) {
      if (rcDropped(false)) return;
      var s = msg.s && typeof msg.s === 'object' ? msg.s : {};
      AM.replaceState(s.st && typeof s.st === 'object' && !Array.isArray(s.st) ? s.st : {},
        s.byp && typeof s.byp === 'object' && !Array.isArray(s.byp) ? s.byp : {});
      sess.connected = true;
      document.body.classList.add('conn');
      var cx = sessEl('cx'), on = sessEl('on');
      if (cx) cx.hidden = true;
      if (on) on.hidden = false;
      var ost = sessEl('ost');
      if (ost) { ost.className = 'cst ok'; sessBarText(ost, 'Tersambung.'); }
      sessTellUnsaved(ost);
      clearTimeout(sessDockT);
      sessDockT = setTimeout(function () {
        var st = sessEl('ost');
        if (sess.connected && !sessGotCtl && st) sessBarText(st, 'Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP');
      }, DOCK_WAIT_MS);
      build();
      if (AM.surface) AM.surface.wake();
      sessTargetsChanged();
      rcConnected();
      if (AM.onSessionState) AM.onSessionState();
    },
    p: sessChange, set: sessChange, byp: sessChange,
  };

  // ---- the credential store ----
  // The host says when the system's keyring is slow to answer (it may be asking the user for its
  // password) and when a new pairing could not be kept there. Both in plain words, the second
  // once, in the status bar of the session it belongs to.
  var SESS_STORE_WAIT = 'Menunggu keyring sistem... Bila sistem meminta kata sandi keyring, jawab di jendelanya.';
  var SESS_UNSAVED = {
    'unsaved-nostore': 'tidak ada keyring sistem',
    'unsaved-refused': 'keyring sistem menolak atau gagal',
    'unsaved-noanswer': 'keyring sistem tidak menjawab',
  };
  var sessUnsaved = '';       // the reason, until the session's state arrives
  var sessStoreShown = null;  // { node, text, cls } the waiting text replaced

  function storeState(state) {
    if (typeof state !== 'string') return;
    if (state === 'waiting') {
      var node = sessEl(sess.connected ? 'ost' : (sessEl('code') && !sessEl('code').hidden ? 'cst' : 'fst'));
      if (!node || sessStoreShown) return;
      sessStoreShown = { node: node, text: node.textContent, cls: node.className };
      node.className = 'cst';
      node.textContent = SESS_STORE_WAIT;
      AM.say(SESS_STORE_WAIT);
    } else if (state === 'answered') {
      var was = sessStoreShown;
      sessStoreShown = null;
      if (was && was.node.textContent === AM.tr(SESS_STORE_WAIT)) {
        was.node.className = was.cls;
        was.node.textContent = was.text;
      }
    } else if (sessOwn.call(SESS_UNSAVED, state)) {
      sessUnsaved = SESS_UNSAVED[state];
    }
  }

  function sessTellUnsaved(ost) {
    if (!sessUnsaved || !ost) return;
    var text = 'Tersambung. Pasangan ini tidak diingat (' + sessUnsaved + '). Lain kali ketik kode lagi.';
    sessUnsaved = '';
    ost.className = 'cst err';
    sessBarText(ost, text);
    AM.say(text);
  }

  // A refusal in the phone's own words (its pause after too many wrong codes, say) is shown as
  // the phone gave it, as text; a plain refusal is a wrong code.
  var SESS_WHY_MAX = 300;
  function sessDenialText(msg) {
    var why = typeof msg.why === 'string' ? msg.why.trim() : '';
    if (why && why.length <= SESS_WHY_MAX) return why;
    return 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).';
  }

  function sessChange(msg) {
    if (sessOwn.call(msg, 'o') && String(msg.o) === sess.tag) return; // our own change, echoed
    sessApplying(function () {
      if (msg.t === 'p') {
        if (typeof msg.k !== 'string') return;
        if (msg.k.slice(0, 5) === 'LOCK|') {
          var ch = msg.k.slice(5), had = AM.ST.LOCKS;
          var locks = Array.isArray(had) ? had.filter(function (x) { return x !== ch; }) : [];
          if (Number(msg.v)) locks.push(ch);
          AM.direct('LOCKS', locks);
        } else {
          AM.direct(msg.k, msg.v);
        }
      } else if (msg.t === 'set') {
        if (msg.pl === undefined || msg.n === undefined) return;
        AM.direct(msg.pl + '|' + msg.n, msg.v);
      } else {
        if (msg.id === undefined) return;
        AM.directByp(String(msg.id), !!msg.v);
      }
    });
    sessTargetsChanged();
    if (AM.onPhoneChange) AM.onPhoneChange();
    if (!sessRepaintNow(msg)) rebuildSoon();
  }

  // A fader, mute or pan the phone moved is drawn at once in its control when nothing else waits
  // to be drawn and nothing is held: a full mount would draw the same, two layouts later.
  function sessRepaintNow(msg) {
    if (msg.t !== 'p' || sessRebuildT || !sessMixer || typeof sessMixer.repaint !== 'function') return false;
    if (sessHeld()) return false;
    return sessApplying(function () { return sessMixer.repaint(msg.k); });
  }
  function sessHeld() {
    // A control held on a hardware surface counts as a finger on the page.
    return touching || (AM.targets && AM.targets.held()) || !!document.querySelector('#app .ov.open');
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
      if (sessHeld()) { sessRebuildT = setTimeout(fire, REBUILD_MS); return; }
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
    if (!sess.connected) return;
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

  // ---- the measuring pass ----
  // It mounts at fader 300, width scale 1 and zoom 1 and reads the strip row's width and the
  // sheet's height. What it draws follows from the mixer's size inputs (AM.sizeInputs), and its
  // sizes not from the window while the sheet had room to spare. So its figures are kept, and a
  // rebuild with the same inputs (a resize, a lock from the phone) mounts once instead of twice.
  var sessSizes = null;

  function sessSizeInputs() { return typeof AM.sizeInputs === 'function' ? AM.sizeInputs() : null; }
  // What the mount just made followed from: its own reading where it gives one.
  function sessMountedInputs() {
    return sessMixer && typeof sessMixer.sizeInputs === 'string' ? sessMixer.sizeInputs : sessSizeInputs();
  }

  // The window enters the figures only through the room the sheet has: with room to spare it
  // keeps its own size; in a row too wide for the window whose strips are already at their
  // narrowest, any width that still cuts the row gives the same strips and the same scroll bar.
  function sessSizesHold(inputs, appW) {
    var k = sessSizes;
    if (!k || inputs === null || k.mount !== AM.mountMixer) return false;
    if (inputs !== k.before && inputs !== k.after && inputs !== k.settled) return false;
    if (appW === k.appW) return true;
    if (k.roomy) return appW > k.shW + 1;
    return k.over && !k.shrunk && appW + 1 < k.natW;
  }

  function sessMeasure(app) {
    var before = sessSizeInputs(), appW = app.clientWidth;
    if (sessSizesHold(before, appW)) return sessSizes;
    // The measuring pass draws no meter bars (class meas): they fill their fixed-size well and
    // set no size, and their thousands of segments were most of this pass's cost.
    app.classList.add('meas');
    var sh, m = { w: 0, n: 0, shH: 0, shW: 0, shrunk: false };
    try {
      sessMount(app, 300, 1);
      sh = app.querySelector('.sh');
      var row = app.querySelector('.gr');
      if (sh && row) {
        for (var i = 0; i < row.children.length; i++) {
          var c = row.children[i];
          m.w += c.getBoundingClientRect().width;
          m.n++;
          if (parseFloat(getComputedStyle(c).width) < parseFloat(c.style.width) - 0.01) m.shrunk = true;
        }
      }
      if (sh) {
        var r = sh.getBoundingClientRect();
        m.shH = r.height;
        m.shW = r.width;
        m.over = !!row && row.scrollWidth > row.clientWidth + 1;
        m.natW = m.shW + (row ? row.scrollWidth - row.clientWidth : 0);
      }
    } finally {
      app.classList.remove('meas');
    }
    if (!sh) { sessSizes = null; return null; }
    // The mount itself writes a few keys (older layouts in today's keys, a new channel strip's
    // bypass flags): the mirror it leaves gives the same figures (settled: after the second pass).
    m.before = before;
    m.after = sessMountedInputs();
    m.appW = appW;
    m.roomy = m.shW < appW - 1;
    m.mount = AM.mountMixer;
    sessSizes = m;
    return m;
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

    var m = sessMeasure(app);
    if (!m) return;
    var fit = sessFit(avail, window.innerWidth, m.w, m.n);
    var shH = m.shH;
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
    m.settled = sessMountedInputs();
    // A new row starts at 0: writing 0 would only force a layout.
    var nr = app.querySelector('.gr');
    if (nr && sl) nr.scrollLeft = sl;
    if (nr && stp) nr.scrollTop = stp;
    if (focused) AM.refocus(app, focused);
  }

  function build() { sessApplying(sessLayout); }

  // ---- end of the session ----
  function closed(reason) {
    if (!sess.connected && rcDropped(true)) return;
    rcClosing();
    sessUnsaved = '';
    sessStoreShown = null;
    var was = sess.connected;
    sess.connected = false;
    sess.tag = '';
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
      if (!sess.denied) sessStatus(sessEl('cst'), reason, true);
      sess.denied = false;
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


