(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== bridge client and connect screen ====
  // Shares the session state below: `connected` (read here) and `denied` (cleared on connect).

  var phones = [];   // the last list taken from the host: {ip, name, port, ver, uid}
  var sel = 0;       // selected row
  var target = null; // the phone the code screen is for: {ip, port, name}
  var info = null;   // the host's "rmInfo" answer
  var pid = 0;       // bridge call counter
  var pend = new Map(); // call number -> resolver of the waiting promise

  var DEFAULT_PORT = 47830;
  var CODE_LEN = 6;
  var POLL_MS = 1000;

  var TXT_SEARCHING = 'Mencari di jaringan... (HP: Setelan › Remote dari komputer › Izinkan remote)';
  var TXT_FOUND = ' HP ditemukan.';
  var TXT_NO_PHONE = 'Belum ada HP. Nyalakan "Izinkan remote" di HP atau ketik alamat manual.';
  var TXT_CODE_HEAD = 'Ketik 6 angka yang tampil di HP ';
  var TXT_CODE_TAIL = ' (Setelan › Remote dari komputer). Komputer yang sudah pernah dipasangkan boleh langsung Sambungkan.';
  var TXT_CONNECTING = 'Menyambung...';

  function byId(id) { return document.getElementById(id); }

  function showStatus(node, text, kind) {
    node.className = kind ? 'cst ' + kind : 'cst';
    node.textContent = text;
  }

  function bridge() {
    return window.__JUCE__ && window.__JUCE__.backend ? window.__JUCE__.backend : null;
  }

  // call(name, ...args): a promise of the native function's result; null without a host.
  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    var b = bridge();
    if (!b) return Promise.resolve(null);
    return new Promise(function (resolve) {
      var id = pid++;
      pend.set(id, resolve);
      b.emitEvent('__juce__invoke', { name: name, params: args, resultId: id });
    });
  }

  function completed(msg) {
    if (!msg || typeof msg !== 'object') return;
    var id = Number(msg.promiseId);
    var resolve = pend.get(id);
    if (!resolve) return;
    pend.delete(id);
    resolve(msg.result === undefined ? null : msg.result);
  }

  function text(v) { return v === undefined || v === null ? '' : String(v); }

  // The host's list as plain records; anything else from it counts as no phones.
  function tidyList(list) {
    if (!Array.isArray(list)) return [];
    return list.filter(function (p) { return p && typeof p === 'object'; }).map(function (p) {
      return { ip: text(p.ip), name: text(p.name), port: p.port, ver: text(p.ver), uid: text(p.uid) };
    });
  }

  function listKey(list) {
    return JSON.stringify(list.map(function (p) { return [p.ip, p.name]; }));
  }

  // Only a change of address or name redraws the list: a redraw under the pointer would
  // swallow clicks and move the keyboard focus.
  function poll() {
    if (connected) return;
    call('rmPhones').then(function (answer) {
      if (connected) return;
      var list = tidyList(answer);
      if (listKey(list) === listKey(phones)) return;
      phones = list;
      if (sel < 0 || sel >= phones.length) sel = 0;
      renderList();
    });
  }

  function renderList() {
    var dl = byId('dl');
    dl.textContent = '';
    phones.forEach(function (p, i) {
      var on = i === sel;
      dl.appendChild(AM.h('div', {
        class: on ? 'dev sel' : 'dev', role: 'option', 'aria-selected': on ? 'true' : 'false',
        tabindex: '0', title: 'Pilih HP ini', 'data-i': String(i)
      },
      AM.h('span', { class: 'dot' }),
      AM.h('span', { class: 'nfo', 'data-noi18n': '' },
        AM.h('b', null, p.name),
        AM.h('small', null, 'Tolva Mobile ' + p.ver + ' · ' + p.ip))));
    });
    // The text only: a red hint keeps its colour until something sets it again.
    byId('fst').textContent = phones.length ? phones.length + TXT_FOUND : TXT_SEARCHING;
  }

  function rowIndex(ev) {
    var row = ev.target.closest ? ev.target.closest('.dev') : null;
    return row ? Number(row.getAttribute('data-i')) : -1;
  }

  // Selecting repaints the rows in place: a row rebuilt between the two clicks of a double
  // click would never see the double click.
  function select(i, focus) {
    sel = i;
    rcPicked(phones[i]);
    var list = byId('dl').children;
    for (var j = 0; j < list.length; j++) {
      list[j].classList.toggle('sel', j === sel);
      list[j].setAttribute('aria-selected', j === sel ? 'true' : 'false');
    }
    if (focus && list[i]) list[i].focus();
  }

  function onListKey(ev) {
    var i = rowIndex(ev);
    if (i < 0) return;
    if (ev.key === 'Enter') {
      ev.preventDefault();
      select(i, false);
      toCode();
    } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      var next = i + (ev.key === 'ArrowDown' ? 1 : -1);
      if (next < 0 || next >= phones.length) return;
      select(next, true);
    }
  }

  // The port box: the decimal number its text begins with; the usual port when there is none,
  // or when the number is no port at all (0, or above 65535).
  function portOf(s) {
    var m = /^\s*(\d+)/.exec(text(s));
    var n = m ? parseInt(m[1], 10) : 0;
    return n > 0 && n <= 65535 ? n : DEFAULT_PORT;
  }

  function codeBoxes() {
    return Array.prototype.slice.call(byId('cd').querySelectorAll('input'));
  }

  function digitBox(i) {
    var box = AM.h('input', {
      type: 'text', maxlength: '1', inputmode: 'numeric', autocomplete: 'off',
      'aria-label': 'Angka ' + (i + 1) + ' dari ' + CODE_LEN
    });
    box.addEventListener('focus', function () { box.select(); });
    box.addEventListener('input', function () {
      var d = box.value.replace(/\D/g, '').slice(0, 1);
      if (box.value !== d) box.value = d;
      if (d && i < CODE_LEN - 1) codeBoxes()[i + 1].focus();
    });
    box.addEventListener('keydown', function (ev) {
      if (ev.key === 'Backspace' && !box.value && i > 0) {
        // Only the focus moves; the digit before stays until Backspace is pressed there.
        ev.preventDefault();
        codeBoxes()[i - 1].focus();
      } else if (ev.key === 'Enter') {
        ev.preventDefault();
        doConnect();
      }
    });
    box.addEventListener('paste', function (ev) {
      var data = ev.clipboardData ? ev.clipboardData.getData('text') : '';
      var digits = data.replace(/\D/g, '').slice(0, CODE_LEN);
      if (!digits) return;
      ev.preventDefault();
      var boxes = codeBoxes();
      boxes.forEach(function (b, j) { b.value = digits.charAt(j); });
      boxes[Math.min(digits.length, CODE_LEN - 1)].focus();
    });
    return box;
  }

  function toCode() {
    rcStop();
    var typed = byId('mip').value.trim();
    if (typed) {
      target = { ip: typed, port: portOf(byId('mport').value), name: typed };
    } else if (phones[sel]) {
      target = phones[sel];
    } else {
      showStatus(byId('fst'), TXT_NO_PHONE, 'err');
      return;
    }
    byId('find').hidden = true;
    byId('code').hidden = false;
    // The phone's name sits in a part of its own that is never translated.
    var csub = byId('csub');
    csub.textContent = '';
    csub.appendChild(document.createTextNode(TXT_CODE_HEAD));
    csub.appendChild(AM.h('span', { 'data-noi18n': '' }, '"' + target.name + '"'));
    csub.appendChild(document.createTextNode(TXT_CODE_TAIL));
    var cd = byId('cd');
    cd.textContent = '';
    for (var i = 0; i < CODE_LEN; i++) cd.appendChild(digitBox(i));
    codeBoxes()[0].focus();
    showStatus(byId('cst'), '', '');
  }

  function backToList() {
    byId('code').hidden = true;
    byId('find').hidden = false;
  }

  function doConnect() {
    if (!target) return;
    rcStop();
    denied = false;
    var code = codeBoxes().map(function (b) { return b.value; }).join('');
    showStatus(byId('cst'), TXT_CONNECTING, '');
    var port = Number(target.port) > 0 ? Number(target.port) : DEFAULT_PORT;
    call('rmConnect', target.ip, port, code);
  }

  function openLang(lang) {
    window.location.replace('index.html?lang=' + encodeURIComponent(lang));
  }

  function paintLang() {
    var spans = document.querySelectorAll('.lng [data-l]');
    for (var i = 0; i < spans.length; i++) {
      var on = spans[i].getAttribute('data-l') === AM.lang;
      spans[i].classList.toggle('on', on);
      spans[i].setAttribute('aria-checked', on ? 'true' : 'false');
    }
  }

  function pickLang(lang) {
    if (lang === AM.lang) return;
    call('rmSetLang', lang).then(function () {
      if (connected) call('rmDisconnect');
      openLang(lang);
    });
  }

  // ---- manual viewer ----
  var manualOpener = null;

  // Built on first use. The manual is our own embedded document in both languages, so it goes
  // in as markup and is marked untranslatable; it never holds text from a phone or a user.
  function manualViewer() {
    var viewer = byId('mnv');
    if (viewer) return viewer;
    var lang = AM.lang === 'id' ? 'id' : 'en';
    var book = window.RMAN && typeof window.RMAN[lang] === 'string' ? window.RMAN[lang] : '';
    var body = AM.h('div', { id: 'mnb', 'data-noi18n': '', tabindex: '0' });
    body.innerHTML = book;
    var picker = AM.h('select', { id: 'mns', 'aria-label': AM.tr('Pilih bab'), title: AM.tr('Pilih bab') },
      AM.h('option', { value: '' }, AM.tr('Pilih bab')));
    var heads = body.querySelectorAll('h1');
    for (var i = 0; i < heads.length; i++) {
      heads[i].id = 'mh' + i;
      picker.appendChild(AM.h('option', { value: 'mh' + i }, heads[i].textContent));
    }
    picker.addEventListener('change', function () {
      var head = picker.value ? byId(picker.value) : null;
      if (head && body.contains(head)) {
        body.scrollTop = head.offsetTop - body.offsetTop - 6;
        head.setAttribute('tabindex', '-1');
        head.focus({ preventScroll: true });
      }
      // Back to the first option, so the same chapter can be chosen again.
      picker.selectedIndex = 0;
    });
    var close = AM.h('button', { id: 'mnx', class: 'btn', type: 'button', title: AM.tr('Tutup'), 'aria-label': AM.tr('Tutup') },
      AM.tr('Tutup'));
    close.addEventListener('click', closeManual);
    viewer = AM.h('div', { id: 'mnv', role: 'dialog', 'aria-modal': 'true', 'aria-label': AM.tr('Manual'), hidden: true },
      AM.h('div', { class: 'mh' }, AM.h('b', { 'data-noi18n': '' }, AM.tr('Manual')), picker, close),
      body);
    viewer.addEventListener('keydown', function (ev) {
      if (ev.key !== 'Escape') return;
      ev.preventDefault();
      closeManual();
    });
    document.body.appendChild(viewer);
    return viewer;
  }

  function openManual(opener) {
    var viewer = manualViewer();
    manualOpener = opener || document.activeElement;
    byId('mns').selectedIndex = 0;
    viewer.hidden = false;
    byId('mnx').focus();
  }

  function closeManual() {
    var viewer = byId('mnv');
    if (viewer) viewer.hidden = true;
    var back = manualOpener;
    manualOpener = null;
    if (back && back.isConnected && typeof back.focus === 'function') back.focus();
  }
  AM.openManual = openManual;
  AM.closeManual = closeManual;

  // ---- start ----
  (function () {
    var b = bridge();
    if (b) {
      b.addEventListener('__juce__complete', completed);
      b.addEventListener('rm', function (line) { onLine(line); });
      b.addEventListener('rmclosed', function (reason) { closed(reason); });
    }

    var dl = byId('dl');
    dl.addEventListener('click', function (ev) {
      var i = rowIndex(ev);
      if (i >= 0) select(i, false);
    });
    dl.addEventListener('dblclick', function (ev) {
      var i = rowIndex(ev);
      if (i < 0) return;
      select(i, false);
      toCode();
    });
    dl.addEventListener('keydown', onListKey);

    byId('nx').addEventListener('click', toCode);
    byId('bk').addEventListener('click', backToList);
    byId('ok').addEventListener('click', doConnect);
    ['mnc', 'mno'].forEach(function (id) {
      var btn = byId(id);
      btn.addEventListener('click', function () { openManual(btn); });
    });

    var lng = document.querySelector('.lng');
    lng.addEventListener('click', function (ev) {
      var span = ev.target.closest('[data-l]');
      if (span) pickLang(span.getAttribute('data-l'));
    });
    lng.addEventListener('keydown', function (ev) {
      var span = ev.target.closest('[data-l]');
      if (!span || (ev.key !== 'Enter' && ev.key !== ' ')) return;
      ev.preventDefault();
      pickLang(span.getAttribute('data-l'));
    });

    setInterval(poll, POLL_MS);
    paintLang();

    // The host remembers the language; the address says which one this page shows. Reloading
    // only while the address names none keeps this to one reload.
    call('rmInfo').then(function (answer) {
      info = answer && typeof answer === 'object' ? answer : {};
      var lang = info.lang === 'id' ? 'id' : 'en';
      if (lang !== AM.lang && !/[?&]lang(=|&|$)/.test(window.location.search)) openLang(lang);
    });

    renderList();
  })();

  // ==== reconnecting by itself ====
  // A session lost to the network (Wi-Fi gone for a moment, the phone's screen locked) is taken
  // up again without the user: the same phone, asked with an empty code so the host proves the
  // stored pairing. Nothing else that ends a session is retried: a refusal or a failed proof would
  // only fail again, and the user's own choices (disconnect, another phone, a language) stand.
  var RC_STEPS = [1, 2, 4, 8, 15, 30]; // seconds before each attempt; the last one repeats
  // The waits start over only after a session that stayed up this long: a phone that answers
  // and hangs up at once is not asked again every second.
  var RC_STAYED_MS = 30000;
  var RC_KEY = 'tlr_reconn';
  var RC_LOST = 'sambungan ke HP terputus';
  var RC_NO_ANSWER = 'HP tidak menjawab di';
  var RC_WAIT = 'Menyambung ulang otomatis dalam ';
  var RC_TRYING = 'Menyambung ulang...';
  var RC_BACK = 'Tersambung lagi';

  var rc = {
    on: false,        // retries running
    trying: false,    // an attempt went out and waits for "state" or a reason
    step: 0,          // index into RC_STEPS of the next wait
    left: 0,          // seconds left on the countdown
    timer: 0,
    gen: 0,           // bumped on every stop, so a late answer of an old attempt does nothing
    phone: null,      // {ip, port, uid} of the phone being retried
    proven: '',       // the address of the last session that came up (its phone proved itself)
    lastTry: '',      // the address of the latest attempt
    upSince: 0,       // when the latest session came up
    scroll: null,     // the strip row's scroll offsets when the session was lost
  };

  function rcEnabled() {
    try { return window.localStorage.getItem(RC_KEY) !== '0'; } catch (e) { return true; }
  }

  function rcSetEnabled(on) {
    try { window.localStorage.setItem(RC_KEY, on ? '1' : '0'); } catch (e) { /* kept for this page only */ }
    if (!on) rcStop();
  }

  function rcUid(v) { return String(v === undefined || v === null ? '' : v).toLowerCase().replace(/[^0-9a-f]/g, '').slice(0, 32); }

  function rcPort(v) { return Number(v) > 0 && Number(v) <= 65535 ? Number(v) : DEFAULT_PORT; }

  // The phone of the session that just began: its address as asked, its id from the phone list.
  function rcPhoneOf(t) {
    if (!t) return null;
    var uid = rcUid(t.uid);
    if (!uid) {
      for (var i = 0; i < phones.length; i++) if (phones[i].ip === t.ip) uid = rcUid(phones[i].uid);
    }
    return { ip: text(t.ip), port: rcPort(t.port), uid: uid };
  }

  function rcSame(p) {
    if (!rc.phone || !p) return false;
    return rc.phone.uid ? rcUid(p.uid) === rc.phone.uid : text(p.ip) === rc.phone.ip;
  }

  function rcLine(msg) {
    byId('rct').textContent = msg;
    byId('rcl').hidden = !msg;
  }

  function rcClearTimer() {
    clearInterval(rc.timer);
    rc.timer = 0;
  }

  function rcStop() {
    rc.on = false;
    rc.trying = false;
    rc.gen++;
    rcClearTimer();
    rcLine('');
  }

  // One countdown per attempt, announced once; the line counts down silently.
  function rcSchedule() {
    rcClearTimer();
    rc.trying = false;
    rc.left = RC_STEPS[Math.min(rc.step, RC_STEPS.length - 1)];
    rc.step++;
    rcLine(RC_WAIT + rc.left + ' s...');
    AM.say(RC_WAIT + rc.left + ' s...');
    rc.timer = setInterval(function () {
      rc.left--;
      if (rc.left > 0) { rcLine(RC_WAIT + rc.left + ' s...'); return; }
      rcClearTimer();
      rcAttempt();
    }, 1000);
  }

  // The host's current list decides the address: the same phone id at a new address (the router
  // gave the phone another one) is followed there. When two addresses claim the phone's id (a
  // beacon anyone can send), the address whose session last came up goes first, the other next.
  function rcAttempt() {
    var gen = rc.gen;
    rc.trying = true;
    rcLine(RC_TRYING);
    call('rmPhones').then(function (answer) {
      if (gen !== rc.gen || !rc.on) return;
      var found = rc.phone.uid ? rcClaimant(tidyList(answer)) : null;
      if (found) rc.phone = { ip: found.ip, port: rcPort(found.port), uid: rc.phone.uid };
      rc.lastTry = rc.phone.ip;
      denied = false;
      call('rmConnect', rc.phone.ip, rc.phone.port, '');
    });
  }

  function rcClaimant(list) {
    var claims = list.filter(function (p) { return rcUid(p.uid) === rc.phone.uid; });
    var order = [
      function (p) { return p.ip === rc.proven && p.ip !== rc.lastTry; },
      function (p) { return p.ip !== rc.lastTry; },
      function () { return true; },
    ];
    for (var i = 0; i < order.length; i++) {
      var hit = claims.filter(order[i])[0];
      if (hit) return hit;
    }
    return null;
  }

  // From closed(), before the connected view goes: the strip row is still laid out.
  function rcClosing() {
    if (!connected) return;
    var row = byId('app').querySelector('.gr');
    rc.scroll = row ? { left: row.scrollLeft, top: row.scrollTop } : null;
  }

  // From closed(), once the connect screen shows the reason.
  function rcClosed(reason, was) {
    var lost = reason === RC_LOST;
    if (was) {
      var phone = rc.phone;
      rcStop();
      if (!lost || !rcEnabled() || !phone) return;
      rc.phone = phone;
      rc.on = true;
      rc.lastTry = '';
      if (Date.now() - rc.upSince >= RC_STAYED_MS) rc.step = 0;
      rcSchedule();
    } else if (rc.on && rc.trying) {
      if (lost || reason.indexOf(RC_NO_ANSWER) === 0) rcSchedule();
      else rcStop();
    } else if (rc.on) {
      rcStop();
    }
  }

  // From the "state" handler, after the mixer is mounted.
  function rcConnected() {
    var back = rc.on;
    rcStop();
    rc.phone = back && rc.phone ? rc.phone : rcPhoneOf(target);
    rc.proven = rc.phone ? rc.phone.ip : '';
    rc.upSince = Date.now();
    if (!back) rc.step = 0; // a session the user started: a later loss waits from the start
    if (!back) return;
    var row = byId('app').querySelector('.gr');
    if (row && rc.scroll) {
      row.scrollLeft = rc.scroll.left;
      row.scrollTop = rc.scroll.top;
    }
    rc.scroll = null;
    AM.say(RC_BACK);
  }

  // From the "denied" handler: the phone no longer takes this computer's pairing. The code
  // screen for that phone takes over, where the wrong-code text then shows as always.
  function rcDenied() {
    if (!rc.on) return;
    rcStop();
    if (!byId('code').hidden) return;
    // toCode takes a typed address first, else the selected row: point one of them at the phone.
    var row = -1;
    for (var i = 0; i < phones.length; i++) if (rcSame(phones[i])) row = i;
    if (row >= 0) {
      byId('mip').value = '';
      sel = row;
      renderList();
    } else {
      byId('mip').value = rc.phone.ip;
      byId('mport').value = String(rc.phone.port);
    }
    toCode();
  }

  // From select(): the user picked a row; another phone than the one retried ends the retries.
  function rcPicked(p) {
    if (rc.on && !rcSame(p)) rcStop();
  }

  (function () {
    var sw = byId('rcs');
    sw.checked = rcEnabled();
    sw.addEventListener('change', function () { rcSetEnabled(sw.checked); });
    byId('rcx').addEventListener('click', rcStop);
    // Typing an address is choosing another phone.
    byId('mip').addEventListener('input', function () { if (rc.on) rcStop(); });
  })();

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
  }

  (function () {
    var dc = sessEl('dc');
    if (dc) dc.addEventListener('click', function () {
      call('rmDisconnect');
      closed('Diputus.');
    });
  })();


  // ==== dock ====
  // The phone's control buttons and sample pads under the mixer. The cells are made once per
  // session and repainted in place, so a "ctl" arriving mid-click never swallows the click.
  var DK_CELLS = 16, DK_STEP = 40, DK_SNAP = 2, DK_HIDE = 20;
  var DK_LABEL_MAX = 200, DK_COLOUR_MAX = 64;
  var dkData = null;                     // the latest "ctl", tidied; null outside a session
  var dkPage = dkStored('tlr_dkpage', 0) === 1 ? 1 : 0;
  var dkH = dkHeightOf(dkStored('tlr_dkh', -1));  // the stored height
  var dkShown = dkH;                     // the height applied, ahead of dkH while the grip is dragged
  var dkDrag = null;                     // {y, h} while the grip is dragged

  function dkStored(key, dflt) {
    var v = null;
    try { v = window.localStorage.getItem(key); } catch (e) { /* storage refused: defaults */ }
    var n = v === null || String(v).trim() === '' ? NaN : Number(v);
    return Number.isFinite(n) ? n : dflt;
  }

  function dkStore(key, value) {
    try { window.localStorage.setItem(key, String(value)); } catch (e) { /* kept for this page only */ }
  }

  // -1 full, 0..19 hidden, more a limit in whole pixels; any other negative counts as full.
  function dkHeightOf(n) { return n < 0 ? -1 : Math.round(n); }

  function dkFlag(v) { return v === true || (typeof v === 'number' && v !== 0); }

  function dkText(v) {
    return typeof v === 'string' ? v.slice(0, DK_LABEL_MAX) : '';
  }

  // A colour the phone sent, or '' when it is none: only plain colour forms (no var(), no
  // keywords that borrow another element's value), and only what the engine reads as a colour.
  var DK_COLOUR = /^(#[0-9a-f]{3,8}|[a-z]+|(rgba?|hsla?)\([0-9.,%\s\/+-]*\))$/i;
  var DK_NOT_COLOUR = /^(inherit|initial|unset|revert|currentcolor)$/i;
  function dkColour(v) {
    if (typeof v !== 'string' || v.length > DK_COLOUR_MAX) return '';
    var c = v.trim();
    if (!DK_COLOUR.test(c) || DK_NOT_COLOUR.test(c)) return '';
    return window.CSS && CSS.supports && CSS.supports('color', c) ? c : '';
  }

  function dkEntry(list, i) {
    var x = Array.isArray(list) ? list[i] : null;
    return x && typeof x === 'object' && !Array.isArray(x) ? x : {};
  }

  // The message as the page uses it: sixteen buttons and sixteen pads, a missing or unreadable
  // entry counting as an empty one.
  function dkTidy(msg) {
    var b = [], p = [];
    for (var i = 0; i < DK_CELLS; i++) {
      var x = dkEntry(msg.b, i), y = dkEntry(msg.p, i);
      b.push({ n: dkText(x.n), on: dkFlag(x.on), k: dkFlag(x.k) });
      p.push({ n: dkText(y.n), h: dkFlag(y.h), c: dkColour(y.c) });
    }
    var pl = typeof msg.pl === 'number' && Number.isFinite(msg.pl) && msg.pl > 0 ? Math.floor(msg.pl) % 65536 : 0;
    return { b: b, p: p, pl: pl };
  }

  var dkTr = AM.util.tr;

  function dkAttr(el, name, value) {
    if (value === null) { if (el.hasAttribute(name)) el.removeAttribute(name); }
    else if (el.getAttribute(name) !== value) el.setAttribute(name, value);
  }

  function dkSend(msg) { sessSend(msg); }

  function renderDock(msg) {
    dkData = dkTidy(msg);
    var dock = sessEl('dock'), first = dock.hidden;
    if (first) {
      dock.hidden = false;
      dkMake();
      dkApply(dkH);
    }
    dkPaint();
    // The mixer's share of the window just shrank by the dock.
    if (first) rebuildSoon();
  }

  function dkMake() {
    var grid = sessEl('dg');
    grid.textContent = '';
    for (var i = 0; i < DK_CELLS; i++) grid.appendChild(dkCell(i));
  }

  function dkCell(i) {
    var cell = AM.h('button', { class: 'dc', type: 'button', role: 'button' }, '');
    cell.addEventListener('click', function () {
      if (!dkData) return;
      if (dkPage === 0) { if (dkData.b[i].n) dkSend({ t: 'btn', i: i }); }
      else if (dkData.p[i].h) dkSend({ t: 'pad', i: i });
    });
    return cell;
  }

  // What one cell shows: classes, text, accessible name, pressed state, background.
  function dkButtonLook(x) {
    if (!x.n) return { cls: 'dc em', text: '+\n' + dkTr('Kosong'), name: dkTr('Tombol kosong (atur di HP)'), pressed: null, bg: '' };
    var cls = 'dc' + (x.on ? (x.k ? ' on' : ' mu') : '');
    var name = x.n.replace('\n', ' ') + (x.on ? ', ' + dkTr('aktif') : '');
    return { cls: cls, text: x.n, name: name, pressed: x.k ? null : String(x.on), bg: '' };
  }

  function dkPadLook(x, i, playing) {
    var cls = 'dc pd' + (x.h ? '' : ' em') + (playing ? ' pl' : '');
    var text = x.h ? (x.n || 'Pad ' + (i + 1)) : '+\n' + dkTr('Kosong');
    var name = 'Pad ' + (i + 1) + ': ' + (x.h ? x.n : dkTr('Pad kosong (pilih file di HP)'));
    return { cls: cls, text: text, name: name, pressed: null, bg: x.h ? x.c : '' };
  }

  function dkShow(cell, look) {
    if (cell.className !== look.cls) cell.className = look.cls;
    // Only a changed text is written: replacing it would drop a press that is under way.
    if (cell.textContent !== look.text) cell.textContent = look.text;
    dkAttr(cell, 'title', look.name);
    dkAttr(cell, 'aria-label', look.name);
    dkAttr(cell, 'aria-pressed', look.pressed);
    // The engine reports a colour back in its own notation, so the last one written is kept.
    if (cell.dkBg !== look.bg) { cell.dkBg = look.bg; cell.style.backgroundColor = look.bg; }
  }

  function dkPaint() {
    if (!dkData) return;
    [0, 1].forEach(function (n) {
      var tab = sessEl('dk' + n), on = n === dkPage;
      tab.classList.toggle('on', on);
      dkAttr(tab, 'aria-pressed', on ? 'true' : null);
    });
    sessEl('dks').hidden = dkPage !== 1;
    var cells = sessEl('dg').children;
    for (var i = 0; i < cells.length && i < DK_CELLS; i++) {
      dkShow(cells[i], dkPage === 0 ? dkButtonLook(dkData.b[i])
        : dkPadLook(dkData.p[i], i, (dkData.pl & (1 << i)) !== 0));
    }
  }

  function dkPick(n) {
    dkPage = n;
    dkStore('tlr_dkpage', n);
    dkPaint();
  }

  // ---- height ----
  function dkApply(h) {
    dkShown = h;
    var grid = sessEl('dg'), grip = sessEl('dkg');
    grid.hidden = h >= 0 && h < DK_HIDE;
    grid.style.maxHeight = h >= DK_HIDE ? h + 'px' : '';
    grid.style.overflowY = h >= DK_HIDE ? 'auto' : '';
    grip.setAttribute('aria-valuetext', h < 0 ? 'penuh' : h < DK_HIDE ? 'tersembunyi' : h + ' px');
  }

  function dkSave(h) {
    dkH = h;
    dkStore('tlr_dkh', h);
    dkApply(h);
    rebuildSoon();
  }

  // The grid's full content height, the limit and the hiding lifted for the measurement.
  function dkNatural() {
    var grid = sessEl('dg');
    var hid = grid.hidden, max = grid.style.maxHeight;
    grid.hidden = false;
    grid.style.maxHeight = '';
    var h = grid.scrollHeight;
    grid.hidden = hid;
    grid.style.maxHeight = max;
    return h;
  }

  function dkCurrent() {
    var grid = sessEl('dg');
    return grid.hidden ? 0 : grid.getBoundingClientRect().height;
  }

  // A wanted height as stored: within 2 px of the natural height is full, else whole pixels.
  function dkFit(h) {
    var nat = dkNatural();
    h = sessClamp(h, 0, nat);
    return nat - h <= DK_SNAP ? -1 : Math.round(h);
  }

  function dkToggle() { dkSave(dkH >= 0 && dkH < DK_HIDE ? -1 : 0); }

  function dockH() {
    var dock = sessEl('dock');
    return dock && !dock.hidden ? dock.getBoundingClientRect().height : 0;
  }

  // End of a session: the dock goes, and its data with it; the next first "ctl" makes new cells.
  function dockForget() {
    dkData = null;
    dkDrag = null;   // a drag cut short by the end is not stored
    sessEl('dock').hidden = true;
  }

  (function () {
    sessEl('dk0').addEventListener('click', function () { dkPick(0); });
    sessEl('dk1').addEventListener('click', function () { dkPick(1); });
    sessEl('dks').addEventListener('click', function () { dkSend({ t: 'padstop' }); });

    var grip = sessEl('dkg');
    grip.addEventListener('pointerdown', function (e) {
      dkDrag = { y: e.clientY, h: dkCurrent() };
      try { grip.setPointerCapture(e.pointerId); } catch (err) { /* the pointer is already gone */ }
    });
    grip.addEventListener('pointermove', function (e) {
      if (!dkDrag) return;
      dkApply(dkFit(dkDrag.h + (dkDrag.y - e.clientY)));
    });
    function end() {
      if (!dkDrag) return;
      dkDrag = null;
      dkSave(dkShown);
    }
    grip.addEventListener('pointerup', end);
    grip.addEventListener('pointercancel', end);
    grip.addEventListener('dblclick', function (e) { e.preventDefault(); dkToggle(); });
    grip.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); dkToggle(); }
      else if (e.key === 'ArrowDown') { e.preventDefault(); dkSave(Math.round(Math.max(0, dkCurrent() - DK_STEP))); }
      else if (e.key === 'ArrowUp') { e.preventDefault(); dkSave(dkFit(dkCurrent() + DK_STEP)); }
    });
  })();

})();
