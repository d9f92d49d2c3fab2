// Uses: strips.js (boxText, direct, fk, g, h, headText, isLocked, keep, mix, on, readFader, say, trp,
//   AM.dispName); names.js (noTr).
  // ---- scale ----

  var MARKS = [6, 0, -10, -20, -40, -60];
  // The marks sit in per cent of the block: one scale serves every fader height, built once and
  // copied.
  var scaleTpl = null;
  function scale() {
    if (!scaleTpl) {
      scaleTpl = h('div', { class: 'scl', 'aria-hidden': 'true' });
      MARKS.forEach(function (db) {
        var top = (1 - AM.d2p(db)) * 100;
        scaleTpl.appendChild(h('span', { style: 'top:' + top + '%' }, (db === -60 ? 'inf' : String(db)) + ' –'));
      });
    }
    return scaleTpl.cloneNode(true);
  }

  // ---- fader ----

  function makeFader(s, fd, ctx) {
    var n = s.n, hd = headText(n);
    var cap = h('div', { class: 'cap' });
    var trk = fk(noTr(h('div', { class: 'trk', tabindex: '0', role: 'slider', 'aria-label': trp('Fader ', keep(hd)),
      'aria-valuemin': '-60', 'aria-valuemax': '6', 'aria-orientation': 'vertical' }, cap)), n, 'fader');
    var box = h('div', { class: 'vb', 'data-noi18n': '' });
    var value = n === 'Browser' ? mix.browserDb : readFader(n);
    // The measuring pass leaves the scale undrawn (it sets no size): it is not built there.
    if (!ctx.measuring) fd.appendChild(scale());
    fd.appendChild(trk);

    function paint() {
      cap.style.top = ((1 - AM.d2p(value)) * 100) + '%';
      box.textContent = boxText(value);
      trk.setAttribute('aria-valuenow', String(value <= -60 ? -60 : value));
      trk.setAttribute('aria-valuetext', AM.fmtDb(value) + ' dB');
      trk.setAttribute('aria-disabled', isLocked(n) ? 'true' : 'false');
    }
    function set(db) {
      if (isLocked(n)) return;
      db = Number(db);
      if (!isFinite(db)) return;
      if (n === 'Browser') { db = AM.q(db); mix.browserDb = db; }
      value = db;
      AM.p('FADER|' + n, db);
      paint();
    }
    // The cap's rectangle, widened by 4 px on every side.
    function onCap(e) {
      var r = AM.visualRect(cap);
      return e.clientX >= r.left - 4 && e.clientX <= r.right + 4 && e.clientY >= r.top - 4 && e.clientY <= r.bottom + 4;
    }

    // Dragging the cap: the level follows once the pointer has moved 3 px.
    AM.drag(trk, {
      down: function (e, d) {
        if (e.button !== 0 || !onCap(e) || isLocked(n)) return false;
        e.stopPropagation();
        d.p0 = AM.d2p(value);
        d.h = AM.visualRect(trk).height || 180;
        d.v0 = value;
        d.live = false;
        return true;
      },
      move: function (e, d) {
        var dy = d.y - e.clientY, dx = e.clientX - d.x;
        if (!d.live && Math.sqrt(dx * dx + dy * dy) < 3 && value === d.v0) return;
        d.live = true;
        set(AM.qf(AM.p2d(clamp(d.p0 + dy / d.h, 0, 1))));
      }
    });
    trk.addEventListener('dblclick', function (e) {
      if (!onCap(e) || isLocked(n)) return;
      set(0);
    });
    trk.addEventListener('keydown', function (e) {
      var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (!dir) return;
      e.preventDefault();
      if (isLocked(n)) return;
      var from = value <= -60 ? -60 : value;
      set(AM.qf(Math.min(6, from + dir * (e.shiftKey ? 6 : 0.5))));
    });
    paint();
    // The phone's value, read from the mirror: shown as a new mount would show it, lock or not.
    function refresh() {
      value = readFader(n);
      if (n === 'Browser') browserDb = value;
      paint();
    }
    return { set: set, paint: paint, refresh: refresh, box: box, trk: trk };
  }

  // ---- lock ----

  // Two pictures, each built once and copied.
  var padlockTpl = {};
  function padlock(closed) {
    var k = closed ? 1 : 0;
    if (!padlockTpl[k]) padlockTpl[k] = padlockPicture(closed);
    return padlockTpl[k].cloneNode(true);
  }

  function padlockPicture(closed) {
    return AM.svg('svg', { width: '12', height: '12', viewBox: '0 0 12 12', 'aria-hidden': 'true' },
      AM.svg('rect', { x: '2', y: '5.5', width: '8', height: '6', rx: '1', fill: 'currentColor' }),
      AM.svg('path', { d: closed ? 'M3.8 5.5V3.8a2.2 2.2 0 0 1 4.4 0v1.7' : 'M3.8 5.5V3.8a2.2 2.2 0 0 1 4.4 0',
        fill: 'none', stroke: 'currentColor', 'stroke-width': '1.4',
        transform: closed ? '' : 'translate(2.6 -1)' }));
  }

  function lockButton(s, ctx, fader) {
    var n = s.n, hd = headText(n);
    // The header text may be a user's name: only the fixed words are translated.
    var b = fk(h('button', { type: 'button', class: 'flk', 'data-noi18n': '' }), n, 'lock');
    var tip = tr('Kunci fader dan pan') + ' ' + hd;
    function paint() {
      var lk = isLocked(n);
      b.classList.toggle('on', lk);
      b.setAttribute('aria-pressed', lk ? 'true' : 'false');
      b.setAttribute('aria-label', tip);
      b.setAttribute('title', tip);
      while (b.firstChild) b.removeChild(b.firstChild);
      b.appendChild(padlock(lk));
      fader.paint();
    }
    ctx.strips[n].paintLock = paint;
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      var lk = !isLocked(n);
      setLock(ctx, n, lk, true);
      say([(lk ? 'Fader dan pan terkunci' : 'Fader dan pan tidak terkunci') + ': ', keep(hd)]);
    });
    paint();
    return b;
  }

  // The set's names go straight into "LOCKS"; the phone hears the change as "LOCK|" + strip,
  // a key that is never stored.
  function setLock(ctx, n, lk, send) {
    var i = mix.locked.indexOf(n);
    if (lk && i < 0) mix.locked.push(n);
    if (!lk && i >= 0) mix.locked.splice(i, 1);
    direct('LOCKS', mix.locked.slice());
    if (ctx.strips[n] && ctx.strips[n].paintLock) ctx.strips[n].paintLock();
    if (send) AM.offer('p', 'LOCK|' + n, lk ? 1 : 0);
  }

  // ---- mute ----

  function muteButton(s) {
    var n = s.n, d = AM.dispName(n);
    var b = fk(noTr(h('button', { type: 'button', class: 'mb', 'aria-label': trp('Mute ', keep(d)),
      title: trp('Mute ', keep(d), ' (sama dengan tombol mute di layar browser)') }, 'M')), n, 'mute');
    function muted() { return on(g('MUTE|' + n, 0)); }
    function paint() {
      var m = muted();
      b.classList.toggle('on', m);
      b.setAttribute('aria-pressed', m ? 'true' : 'false');
    }
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      var m = muted() ? 0 : 1;
      AM.p('MUTE|' + n, m);
      paint();
      say(['Mute ', keep(d), m ? ' nyala' : ' mati']);
    });
    paint();
    return { el: b, paint: paint };
  }

