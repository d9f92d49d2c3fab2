// Opens remote.js's one scope (AM: every part uses it), which dock.js closes. Uses: reconnect.js
//   (rcKeepForReload, rcPicked, rcRunning, rcStop, rcUserConnects).
(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== the session's state ====
  // What the connect screen, the reconnect and the session all read and write, in one object;
  // each field says who writes it.
  var sess = {
    phones: [],        // the last list taken from the host: {ip, name, port, ver, uid} (connect screen)
    sel: 0,            // the selected row (connect screen; the reconnect selects its phone again)
    target: null,      // the phone the code screen is for: {ip, port, name} (connect screen)
    connected: false,  // from the phone's "state" until the session ends (session)
    denied: false,     // the phone refused the code: that text stays through the closing (set by
                       // the session, cleared by a new connect or a reconnect)
    tag: '',           // this computer's tag from the welcome; the phone echoes it in "o" (session)
    applying: false    // the page itself writes phone data or rebuilds: send nothing (session)
  };

  // ==== bridge client and connect screen ====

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
    if (sess.connected) return;
    call('rmPhones').then(function (answer) {
      if (sess.connected) return;
      var list = tidyList(answer);
      if (listKey(list) === listKey(sess.phones)) return;
      sess.phones = list;
      if (sess.sel < 0 || sess.sel >= sess.phones.length) sess.sel = 0;
      renderList();
    });
  }

  function renderList() {
    var dl = byId('dl');
    dl.textContent = '';
    sess.phones.forEach(function (p, i) {
      var on = i === sess.sel;
      dl.appendChild(AM.h('div', {
        class: on ? 'dev sel' : 'dev', role: 'option', 'aria-selected': on ? 'true' : 'false',
        tabindex: '0', title: 'Pilih HP ini', 'data-i': String(i)
      },
      AM.h('span', { class: 'dot' }),
      AM.h('span', { class: 'nfo', 'data-noi18n': '' },
        AM.h('b', null, p.name),
        AM.h('small', null, 'Tolva Mobile ' + p.ver + ' · ' + p.ip))));
    });
    // The text only: a red hint keeps its colour until something sets it again. While the lost
    // session is being retried its reason stands: the phone leaving the list is usual then.
    if (!rcRunning()) byId('fst').textContent = sess.phones.length ? sess.phones.length + TXT_FOUND : TXT_SEARCHING;
  }

  function rowIndex(ev) {
    var row = ev.target.closest ? ev.target.closest('.dev') : null;
    return row ? Number(row.getAttribute('data-i')) : -1;
  }

  // Selecting repaints the rows in place: a row rebuilt between the two clicks of a double
  // click would never see the double click.
  function select(i, focus) {
    sess.sel = i;
    rcPicked(sess.phones[i]);
    var list = byId('dl').children;
    for (var j = 0; j < list.length; j++) {
      list[j].classList.toggle('sel', j === sess.sel);
      list[j].setAttribute('aria-selected', j === sess.sel ? 'true' : 'false');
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
      if (next < 0 || next >= sess.phones.length) return;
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
      sess.target = { ip: typed, port: portOf(byId('mport').value), name: typed };
    } else if (sess.phones[sess.sel]) {
      sess.target = sess.phones[sess.sel];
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
    csub.appendChild(AM.h('span', { 'data-noi18n': '' }, '"' + sess.target.name + '"'));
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
    if (!sess.target) return;
    rcStop();
    rcUserConnects();
    sess.denied = false;
    var code = codeBoxes().map(function (b) { return b.value; }).join('');
    showStatus(byId('cst'), TXT_CONNECTING, '');
    var port = Number(sess.target.port) > 0 ? Number(sess.target.port) : DEFAULT_PORT;
    call('rmConnect', sess.target.ip, port, code);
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
      if (sess.connected) {
        rcKeepForReload();
        call('rmDisconnect');
      }
      openLang(lang);
    });
  }

