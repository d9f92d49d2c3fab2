// Uses: connect.js (DEFAULT_PORT, byId, call, renderList, sess, text, tidyList, toCode).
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
    out: false,       // the current attempt's connect went out to the host
    dropped: false,   // an attempt that went out was stopped: what it still brings is dropped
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
      for (var i = 0; i < sess.phones.length; i++) if (sess.phones[i].ip === t.ip) uid = rcUid(sess.phones[i].uid);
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
    // An attempt already with the host is called off there too, and its late answer dropped:
    // "Batal" means no connection, even one that was nearly made.
    if (rc.on && rc.out) {
      rc.dropped = true;
      call('rmDisconnect');
    }
    rc.out = false;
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
      sess.denied = false;
      rc.out = true;
      rc.dropped = false;
      call('rmConnect', rc.phone.ip, rc.phone.port, '');
    });
  }

  // From the "state" handler and closed(): true when the line belongs to an attempt that was
  // called off (it is then ignored). Its closing ends it; a user's own connect clears it too.
  function rcDropped(closing) {
    if (!rc.dropped) return false;
    if (closing) rc.dropped = false;
    else call('rmDisconnect');
    return true;
  }
  function rcUserConnects() { rc.dropped = false; }
  // Whether a lost session is being retried (false while this part has not run yet).
  function rcRunning() { return !!(rc && rc.on); }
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
    if (!sess.connected) return;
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
      rc.out = false;
      if (lost || reason.indexOf(RC_NO_ANSWER) === 0) rcSchedule();
      else rcStop();
    } else if (rc.on) {
      rcStop();
    }
  }

  // From the "state" handler, after the mixer is mounted.
  function rcConnected() {
    var back = rc.on;
    rc.out = false;   // answered: nothing left to call off
    rcStop();
    rc.phone = back && rc.phone ? rc.phone : rcPhoneOf(sess.target);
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
    rc.out = false;
    rcStop();
    if (!byId('code').hidden) return;
    // toCode takes a typed address first, else the selected row: point one of them at the phone.
    var row = -1;
    for (var i = 0; i < sess.phones.length; i++) if (rcSame(sess.phones[i])) row = i;
    if (row >= 0) {
      byId('mip').value = '';
      sess.sel = row;
      renderList();
    } else {
      byId('mip').value = rc.phone.ip;
      byId('mport').value = String(rc.phone.port);
    }
    toCode();
  }

  // ---- a language switch while connected ----
  // The page reloads in the other language; the session is taken up again at once by the
  // stored pairing, the strip row where it was, so the user stays in the same mixer.
  var RC_RESUME = 'tlr_resume', RC_RESUME_MS = 60000;

  // From pickLang, before the reload.
  function rcKeepForReload() {
    if (!sess.connected || !rc.phone) return;
    var row = byId('app').querySelector('.gr');
    var keep = { ip: rc.phone.ip, port: rc.phone.port, uid: rc.phone.uid, at: Date.now(),
      left: row ? row.scrollLeft : 0, top: row ? row.scrollTop : 0 };
    try { window.sessionStorage.setItem(RC_RESUME, JSON.stringify(keep)); } catch (e) { /* the reload then ends the session */ }
  }

  // At the start of the reloaded page: a fresh record is used once, then gone.
  function rcResume() {
    var r = null;
    try {
      r = JSON.parse(window.sessionStorage.getItem(RC_RESUME) || 'null');
      window.sessionStorage.removeItem(RC_RESUME);
    } catch (e) { r = null; }
    var age = r && typeof r === 'object' ? Date.now() - Number(r.at) : NaN;
    if (!(age >= 0 && age < RC_RESUME_MS) || typeof r.ip !== 'string' || !r.ip || r.ip.length > 255) return;
    var num = function (v) { v = Number(v); return isFinite(v) && v > 0 ? v : 0; };
    rc.phone = { ip: r.ip, port: rcPort(r.port), uid: rcUid(r.uid) };
    rc.scroll = { left: num(r.left), top: num(r.top) };
    rc.on = true;
    rc.step = 0;
    rcAttempt();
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
    rcResume();
  })();

