// Uses: strips.js (AUX, BY_NAME, CHNUM, NAMED, direct, fk, g, mix, say, showsChNum, AM.dispName); menu.js
//   (openStripMenu); rebuild.js (redraw).
  // ==== strip names, strip menu, colours, order, key sources ====

  var NAME_HOLD_MS = 450, HOLD_EDGE_MS = 1000, EDGE_PX = 12, SLOP_PX = 10;
  var SCROLL_MS = 30, SCROLL_ZONE = 70;
  var NAME_MAX = 40;
  var COLOUR = /^#[0-9a-fA-F]{6}$/;
  var PALETTE = [['Merah', '#e05050'], ['Oranye', '#e08840'], ['Kuning', '#e0c040'], ['Hijau', '#50c070'],
    ['Cyan', '#40b8c8'], ['Biru', '#70a0e0'], ['Ungu', '#a070e0'], ['Merah muda', '#e070b0']];
  // The Harmonizer's key sources, each with its engine channel number as its bit.
  var KEY_SOURCES = [['Mic 1', 0], ['Mic 2', 1], ['Guest', 9], ['Guest 2', 14], ['Channel 5', 15], ['Pad', 10],
    ['SG Link', 11], ['Browser', 2], ['Player', 3]];
  var HARMKEY_DEFAULT = 12;
  var KEYSRC_TEXT = 'Sumber chord dan nada';

  function storageGet(k) {
    try { return JSON.parse(localStorage.getItem(k) || 'null'); } catch (e) { return null; }
  }
  function storageSet(k, v) {
    try { localStorage.setItem(k, JSON.stringify(v)); } catch (e) { /* storage unavailable: not kept */ }
  }
  function isAux(n) { return own.call(AUX, n); }
  function takesName(n) { return isAux(n) || NAMED.indexOf(n) >= 0; }
  // The name a strip shows without a user name.
  function plainName(n) { return isAux(n) ? AUX[n].disp : showsChNum(n) ? CHNUM[n] : n; }
  // The drawn strip element of a strip in the current row (a rebuild may have replaced it).
  function stripEl(n) {
    var row = mix.mounted ? mix.mounted.row : null, all = row ? row.children : [];
    for (var i = 0; i < all.length; i++) if (all[i].getAttribute('data-cn') === n) return all[i];
    return null;
  }
  function redrawAfter(n, after) {
    if (typeof after === 'function') after();
    else redraw(n, 0);
  }
  // An element whose text or tooltip carries a user name: the fixed part is translated here, the
  // name never.
  function noTr(el) { el.setAttribute('data-noi18n', ''); return el; }

  // At each mount: old colours carried over once, colours painted, the name hold installed.
  function stripMenuPlace(ctx) {
    carryOldColours();
    Array.prototype.forEach.call(ctx.row.children, function (el) {
      var n = el.getAttribute('data-cn');
      paintColour(el, n);
      nameHold(el, n);
    });
  }

  // ---- colours ----

  // Colours an older version kept on this device reach the mirror once; entries that are no
  // colour of a known strip are left behind.
  function carryOldColours() {
    if (own.call(AM.ST, 'SET|colmig')) return;
    var old = storageGet('tolva_chcol');
    if (old && typeof old === 'object' && !Array.isArray(old)) {
      Object.keys(old).forEach(function (n) {
        var v = old[n];
        if ((BY_NAME[n] || n === 'SG Link') && typeof v === 'string' && COLOUR.test(v) && !own.call(AM.ST, 'COL|' + n)) {
          direct('COL|' + n, v);
        }
      });
    }
    direct('SET|colmig', 1);
  }
  function colourOf(n) {
    var v = g('COL|' + n, '');
    return typeof v === 'string' && COLOUR.test(v) ? v.toLowerCase() : '';
  }
  function paintColour(el, n) {
    var nm = el && el.querySelector('.nm');
    if (!nm) return;
    var c = colourOf(n);
    if (c) {
      var rgb = [1, 3, 5].map(function (i) { return parseInt(c.slice(i, i + 2), 16); }).join(',');
      nm.style.background = 'linear-gradient(rgba(' + rgb + ',0.4), rgba(' + rgb + ',0.4)), #2a2a2e';
      nm.style.boxShadow = 'inset 0 3px 0 ' + c + ', 0 1px 2px #0006';
    } else {
      nm.style.background = '';
      nm.style.boxShadow = '';
    }
  }
  // Straight into the mirror: the colour is this computer's, the phone's next state replaces it.
  function setColour(n, c) {
    direct('COL|' + n, c);
    paintColour(stripEl(n), n);
  }

  // ---- strip order ----

  function movable(row) {
    return Array.prototype.filter.call(row.children, function (el) {
      return el.classList.contains('c') && el.getAttribute('data-cn') !== 'Master';
    });
  }
  function saveStripOrder(row) {
    storageSet('tolva_chord', movable(row).map(function (el) { return el.getAttribute('data-cn'); }));
  }
  // The strip takes the place of `other`; the strips in between shift by one towards the place
  // it left. Only the others move: the strip itself keeps its focus and its pointer capture.
  function takePlace(el, other) {
    var row = el.parentNode, right = el.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING, x;
    do {
      x = right ? el.nextSibling : el.previousSibling;
      row.insertBefore(x, right ? el : el.nextSibling);
    } while (x && x !== other);
  }
  // One place left (-1) or right (+1) among the shown strips but Master; false at the end.
  function moveStrip(n, dir) {
    var el = stripEl(n), row = el && el.parentNode;
    if (!row || n === 'Master') return false;
    var list = movable(row), i = list.indexOf(el), j = i + dir;
    if (i < 0 || j < 0 || j >= list.length) return false;
    takePlace(el, list[j]);
    saveStripOrder(row);
    return true;
  }

  // ---- the name hold ----

  function nameHold(el, n) {
    var b = el.querySelector('.nm > b');
    if (!b) return;
    fk(b, n, 'name');
    b.setAttribute('role', 'button');
    b.setAttribute('tabindex', '0');
    // Named by the name it shows first (the Player shows "Media"), so speech input can say it.
    b.setAttribute('aria-label', AM.isolate(b.textContent) + tr(': tahan untuk memindah, lepas = menu (Enter, atau Alt + panah)'));
    b.setAttribute('title', tr('Tahan nama: angkat channel, geser kiri / kanan; lepas tanpa geser = menu (Copy, warna)'));
    b.classList.add('nmh');

    // The press (the drag helper's: held once the hold fired) keeps {touch, lifted, follow,
    // moved, lastX, scroller}.
    function fire(p) {
      if (n === 'Master') { openStripMenu(n); return; }
      p.lifted = true;
      el.classList.add('lift');
      p.scroller = setInterval(edgeScroll, SCROLL_MS);
      p.capture();
      if (navigator.vibrate) { try { navigator.vibrate(20); } catch (err) { /* no vibration here */ } }
      say('Channel ' + n + ' diangkat: geser kiri / kanan, lepas tanpa geser = menu');
    }
    function end(p, cancelled) {
      if (!p.lifted) return;
      el.classList.remove('lift');
      if (p.moved) {
        saveStripOrder(el.parentNode);
        if (!cancelled) say('Channel ' + n + ' dipindah');
      } else if (!cancelled) openStripMenu(n);
    }
    // The lifted strip takes the place of the strip under the pointer.
    function follow(x) {
      var list = movable(el.parentNode);
      for (var i = 0; i < list.length; i++) {
        var other = list[i];
        if (other === el) continue;
        var r = AM.visualRect(other);
        if (x < r.left || x > r.right) continue;
        takePlace(el, other);
        hold.current().moved = true;
        return;
      }
    }
    function edgeScroll() {
      var p = hold.current();
      if (!p || !p.follow) return;
      var row = el.parentNode, r = AM.visualRect(row), x = p.lastX, f;
      if (x < r.left + SCROLL_ZONE) {
        f = clamp((r.left + SCROLL_ZONE - x) / SCROLL_ZONE, 0, 1);
        row.scrollLeft -= Math.round(6 + 8 * f);
      } else if (x > r.right - SCROLL_ZONE) {
        f = clamp((x - (r.right - SCROLL_ZONE)) / SCROLL_ZONE, 0, 1);
        row.scrollLeft += Math.round(6 + 8 * f);
      } else return;
      follow(x);
    }

    // A hold lifts the strip (near the window's edge a longer one); moving before it does not.
    var hold = AM.drag(b, {
      capture: false,
      leave: true,
      down: function (e, p) {
        if (e.button !== 0) return false;
        e.stopPropagation();
        p.lastX = e.clientX;
        p.touch = e.pointerType === 'touch';
        p.lifted = false;
        p.follow = false;
        p.moved = false;
        return true;
      },
      hold: function (e) { return e.clientX < EDGE_PX || e.clientX > window.innerWidth - EDGE_PX ? HOLD_EDGE_MS : NAME_HOLD_MS; },
      held: fire,
      move: function (e, p) {
        var d = Math.abs(e.clientX - p.x) + Math.abs(e.clientY - p.y);
        p.lastX = e.clientX;
        if (!p.held) { if (d > SLOP_PX) hold.cancel(); return; }
        if (!p.lifted) return;
        if (d >= SLOP_PX) p.follow = true;
        if (p.follow) follow(e.clientX);
      },
      end: function (p) { clearInterval(p.scroller); },
      up: function (e, p) { end(p, false); },
      cancel: function (p) { end(p, true); }
    });
    b.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      var p = hold.current();
      if (p && (p.held || p.lifted || p.touch)) return;
      openStripMenu(n);
    });
    b.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        openStripMenu(n);
      } else if (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) {
        e.preventDefault();
        if (n === 'Master') return;
        var left = e.key === 'ArrowLeft';
        say(moveStrip(n, left ? -1 : 1) ? 'Channel ' + n + ' dipindah ke ' + (left ? 'kiri' : 'kanan')
          : 'Channel ' + n + ' sudah di ujung');
      }
    });
  }

