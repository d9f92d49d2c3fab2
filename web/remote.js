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
  // gave the phone another one) is followed there.
  function rcAttempt() {
    var gen = rc.gen;
    rc.trying = true;
    rcLine(RC_TRYING);
    call('rmPhones').then(function (answer) {
      if (gen !== rc.gen || !rc.on) return;
      var found = null;
      if (rc.phone.uid) {
        tidyList(answer).forEach(function (p) {
          if (rcUid(p.uid) === rc.phone.uid && (!found || found.ip === rc.phone.ip)) found = p;
        });
      }
      if (found) rc.phone = { ip: found.ip, port: rcPort(found.port), uid: rc.phone.uid };
      denied = false;
      call('rmConnect', rc.phone.ip, rc.phone.port, '');
    });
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
      rc.step = 0;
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
  var sessOwn = Object.prototype.hasOwnProperty;

  function sessEl(id) { return document.getElementById(id); }
  function sessStatus(el, text, red) {
    if (!el) return;
    el.className = red ? 'cst err' : 'cst';
    el.textContent = text;
  }
  function sessSend(msg) {
    if (typeof call === 'function') call('rmSend', JSON.stringify(msg));
  }
  // Runs fn with outgoing changes suppressed, restoring the previous state even on a throw.
  function sessApplying(fn) {
    var was = applying;
    applying = true;
    try { return fn(); } finally { applying = was; }
  }
  function sessPut(map, k, v) {
    if (AM._put) AM._put(map, k, v); else map[k] = v;
  }
  function sessNum(s) {
    if (s === undefined || s === null || String(s).trim() === '') return NaN;
    return Number(s);
  }
  function sessClamp(x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; }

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
      if (typeof renderDock === 'function') renderDock(msg);
    },
    welcome: function (msg) {
      myTag = msg.tag === undefined || msg.tag === null ? '' : String(msg.tag);
      var pn = sessEl('pname');
      if (pn) pn.textContent = String(msg.name == null ? '' : msg.name) + ' · Tolva Mobile ' + String(msg.ver == null ? '' : msg.ver);
    },
    denied: function () {
      rcDenied();
      denied = true;
      sessStatus(sessEl('cst'), 'Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).', true);
      if (typeof call === 'function') call('rmDisconnect');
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
      if (ost) { ost.className = 'cst ok'; ost.textContent = 'Tersambung.'; }
      clearTimeout(sessDockT);
      sessDockT = setTimeout(function () {
        var st = sessEl('ost');
        if (connected && !sessGotCtl && st) st.textContent = 'Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP';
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

  window.addEventListener('resize', function () {
    if (!connected) return;
    clearTimeout(sessResizeT);
    sessResizeT = setTimeout(function () { sessResizeT = 0; build(); }, RESIZE_MS);
  });

  // ---- the desktop layout: measure once, then mount again fitted to the window ----
  function sessHeight(el) { return el ? el.getBoundingClientRect().height : 0; }

  function sessDockHeight() {
    if (typeof dockH === 'function') return dockH();
    var d = sessEl('dock');
    return d && !d.hidden ? sessHeight(d) : 0;
  }

  function sessMount(app, fdH, wScale) {
    app.textContent = '';
    sessMixer = AM.mountMixer(app, true, { app: true, remote: true, desktop: true, fdH: fdH, wScale: wScale });
  }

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

    // Zoom first: the mixer then lays out once, at its final size, instead of twice.
    app.textContent = '';
    app.style.zoom = String(fit.z);
    app.style.height = (avail / fit.z) + 'px';
    sessMount(app, fdH, fit.ws);
    // A new row starts at 0: writing 0 would only force a layout.
    var nr = app.querySelector('.gr');
    if (nr && sl) nr.scrollLeft = sl;
    if (nr && stp) nr.scrollTop = stp;
  }

  function build() { sessApplying(sessLayout); }

  // ---- end of the session ----
  function closed(reason) {
    rcClosing();
    var was = connected;
    connected = false;
    myTag = '';
    document.body.classList.remove('conn');
    clearTimeout(sessDockT);
    sessGotCtl = false;
    if (typeof dockForget === 'function') dockForget();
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
      if (typeof call === 'function') call('rmDisconnect');
      closed('Diputus.');
    });
  })();

})();
