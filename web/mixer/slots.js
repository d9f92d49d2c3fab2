// Uses: strips.js (AUX, fk, h, keep, mix, say, trp, AM.dispName); panel.js (badgesOf, catTitle,
//   openAuxEditor, pickList); inserts.js (AUX_CODE, HEAVY, LOAD, NSLOT, ONCE, PLUGINS, baseName,
//   builtinNamed, builtins, inList, insKey, isMic, isOn, isStrip, label, resolveStrip, drawnOrder, slotDel, spoken,
//   suffixOf, AM.slotIdx); names.js (noTr); rebuild.js (redraw).
  // ---- slot buttons ----

  var SLOT_HOLD_MS = 450, DRAG_PX = 10;

  // The insert buttons above the middle row.
  function fillInserts(ig, n, ctx) {
    var d = mix.drawn[n];
    if (!d) return;
    d.ctx = ctx;
    d.btns = d.order.map(function (e, pos) { return e ? filledButton(n, e, pos, d) : plusButton(n, e, pos, d); });
    d.btns.forEach(function (b) { ig.appendChild(b); });
    showUpTo(d);
  }

  // Up to the last filled button and one after it; always at least one.
  function showUpTo(d) {
    var last = -1;
    d.btns.forEach(function (b, i) { if (!b.classList.contains('emp')) last = i; });
    d.btns.forEach(function (b, i) { b.hidden = i > last + 1; });
  }

  function plusButton(n, e, pos, d) {
    var sn = AM.dispName(n);
    var b = fk(noTr(h('button', { type: 'button', class: 'ib emp', 'data-slot': String(pos),
      'aria-label': trp(keep(sn), ' slot ' + (pos + 1) + ' kosong, tambah plug-in'),
      title: tr('Tambah plug-in ke slot ' + (pos + 1)) }, '+')), n, 'slot', pos);
    b._slot = null;
    b.addEventListener('click', function () { offerPlugins(n, emptyIndexAt(d, pos)); });
    return b;
  }
  // The stored slot an empty button stands for.
  function emptyIndexAt(d, pos) {
    var used = {};
    d.order.forEach(function (e) { if (e) used[e.q] = true; });
    var free = [];
    for (var q = 0; q < NSLOT; q++) if (!used[q]) free.push(q);
    var k = 0;
    for (var i = 0; i < pos; i++) if (!d.order[i]) k++;
    return free[k] !== undefined ? free[k] : pos;
  }

  function buttonText(b, e) {
    if (isStrip(e)) {
      b.appendChild(h('span', { class: 'lb cs' }, 'Channel'));
      b.appendChild(h('span', { class: 'lb cs' }, 'Strip'));
    } else {
      b.appendChild(h('span', { class: 'lb', 'data-noi18n': '' },
        e.n === 'padduck' ? 'Ducking' : e.user ? baseName(e.n) : e.n));
    }
    if (e.user && own.call(HEAVY, baseName(e.n))) b.appendChild(h('span', { class: 'cpu', title: tr('CPU ' + LOAD) }, '●'));
  }

  function filledButton(n, e, pos, d) {
    var b = fk(noTr(h('button', { type: 'button', class: 'ib', role: 'switch', 'data-slot': String(pos),
      'aria-label': trp(label(e) + ' ', keep(AM.dispName(n))),
      title: tr(e.n + ': ketuk = editor, ketuk dua kali = nyala / bypass, tahan = menu hapus' + ', tahan lalu geser = pindah'),
      'aria-keyshortcuts': 'Delete Alt+ArrowUp Alt+ArrowDown' })), n, 'slot', pos);
    b._slot = e;
    buttonText(b, e);
    function paint() {
      var lit = isOn(n, e);
      b.classList.toggle('on', lit);
      b.setAttribute('aria-checked', lit ? 'true' : 'false');
    }
    b._paint = paint;
    paint();
    AM.taps(b, function () { if (!b._lifted) openSlot(n, e); }, function () { toggleSlot(n, e); });
    holdAndDrag(b, n, e, d);
    b.addEventListener('contextmenu', function (ev) { ev.preventDefault(); });
    b.addEventListener('keydown', function (ev) {
      var k = ev.key, dir = { ArrowUp: -1, ArrowLeft: -1, ArrowDown: 1, ArrowRight: 1 }[k];
      if (k === ' ') { ev.preventDefault(); toggleSlot(n, e); }
      else if (k === 'Enter') { ev.preventDefault(); openSlot(n, e); }
      else if (k === 'Delete' || k === 'ContextMenu' || (k === 'F10' && ev.shiftKey)) { ev.preventDefault(); removeMenu(n, e); }
      else if (dir && ev.altKey) { ev.preventDefault(); swapWithNeighbour(n, d, b, dir); }
    });
    return b;
  }

  function toggleSlot(n, e) {
    var d = mix.drawn[n];
    if (!d || !d.ctx) return;
    var lit = !isOn(n, e);
    AM.p(insKey(n, e.c), lit ? 1 : 0);
    d.btns.forEach(function (b) { if (b._slot === e && b._paint) b._paint(); });
    say(spoken(e.c) + (lit ? ' aktif' : ' bypass'));
  }

  // Hold to lift; once lifted, a drag moves the plug-in among the strip's slots.
  // Leaving the button before the hold cancels it; moving within it does not. Taking another
  // slot's place moves the button in the DOM, which releases its capture: the drag helper takes
  // it again, so the release still comes here.
  function holdAndDrag(b, n, e, d) {
    AM.drag(b, {
      capture: false,
      leave: true,
      down: function (ev, st) {
        if (ev.pointerType === 'mouse' && ev.button !== 0) return false;
        var r = AM.visualRect(b);
        st.ox = ev.clientX - r.left;
        st.oy = ev.clientY - r.top;
        st.dragged = false;
        return true;
      },
      hold: SLOT_HOLD_MS,
      held: function (st) {
        b._lifted = true;
        b.classList.add('lift');
        st.capture();
        say(e.n + ': lepas = menu hapus' + ', geser = pindah');
      },
      move: function (ev, st) {
        if (!st.held) return;
        if (!st.dragged && Math.abs(ev.clientX - st.x) + Math.abs(ev.clientY - st.y) < DRAG_PX) return;
        if (!st.dragged) { st.dragged = true; b.classList.add('drag'); }
        var over = buttonAt(d, b, ev.clientX, ev.clientY);
        if (over) moveButton(d, b, d.btns.indexOf(over));
        follow(b, st, ev);
      },
      end: function () {
        b.classList.remove('lift', 'drag');
        b.style.transform = '';
        b._lifted = false;
      },
      up: function (ev, st) {
        if (st.dragged) { saveSlotOrder(n, e, d.btns.indexOf(b)); redrawAt(n, null, 0); }
        else if (st.held) removeMenu(n, e);
      },
      cancel: function (st) { if (st.dragged) saveSlotOrder(n, e, d.btns.indexOf(b)); }
    });
  }

  function follow(b, st, ev) {
    b.style.transform = '';
    var r = AM.visualRect(b), z = AM.zoomOf ? AM.zoomOf(b) || 1 : 1;
    b.style.transform = 'translate(' + ((ev.clientX - st.ox - r.left) / z) + 'px,' + ((ev.clientY - st.oy - r.top) / z) + 'px)';
  }
  // Another shown slot button of the strip under the pointer.
  function buttonAt(d, self, x, y) {
    for (var i = 0; i < d.btns.length; i++) {
      var o = d.btns[i];
      if (o === self || o.hidden) continue;
      var r = AM.visualRect(o);
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return o;
    }
    return null;
  }
  // The button takes place `to`; those in between shift by one towards the place it left.
  function moveButton(d, b, to) {
    var from = d.btns.indexOf(b);
    if (from < 0 || to < 0 || from === to) return;
    d.btns.splice(from, 1);
    d.btns.splice(to, 0, b);
    var ig = b.parentNode;
    d.btns.forEach(function (x) { ig.appendChild(x); });
  }

  function swapWithNeighbour(n, d, b, dir) {
    var i = d.btns.indexOf(b), j = i + dir;
    if (i < 0 || j < 0 || j >= d.btns.length) return;
    moveButton(d, b, j);
    saveSlotOrder(n, b._slot, j);
    redrawAt(n, b._slot.c, j);
  }

  // Plug-in e moves to place `to`; the others keep their order around it. The order is taken
  // from the mirror as it is now, not from the buttons the drag began on: a plug-in the phone
  // added or removed meanwhile stays as the phone left it. Then every slot, and the order of the
  // codes for older readers.
  function saveSlotOrder(n, e, to) {
    var now = drawnOrder(n, resolveStrip(n)), from = -1;
    now.forEach(function (x, i) { if (x && x.n === e.n) from = i; });
    if (from < 0 || to < 0) { say([keep(AM.dispName(n)), ': ' + e.n + ' tidak lagi di slot, urutan tetap']); return; }
    now.splice(Math.min(to, now.length - 1), 0, now.splice(from, 1)[0]);
    var codes = [];
    now.forEach(function (x, i) {
      AM.p('SLOT|' + n + '|' + i, x ? x.n : '-');
      if (x && x.c !== 'TRANS') codes.push(x.c);
    });
    AM.p('ORD|' + n, codes.join(','));
    say(['Urutan insert ', keep(AM.dispName(n)), ': ' + codes.map(spoken).join(', ')]);
  }

  // Redraw the mixer and put the focus on a plug-in (by its code) or else on a slot position.
  function redrawAt(n, code, pos) {
    if (!redraw(n, pos)) return;
    var i = code == null ? -1 : AM.slotIdx(n, code), d = mix.drawn[n];
    if (i >= 0 && d && d.btns[i]) d.btns[i].focus({ preventScroll: true });
  }

  // ---- removing ----

  function removeMenu(n, e) {
    pickList(e.n + ' · ' + n, [
      { text: 'Hapus insert', tip: 'Hapus insert ' + e.n, action: function () { slotDel(n, e.c); } }
    ].concat(AM.surface ? [
      // With a control surface on the page: the next MIDI message switches this insert on and off.
      { text: 'Pelajari MIDI', tip: 'Pelajari MIDI: ' + e.n, action: function () { AM.surface.learn(insKey(n, e.c)); } }
    ] : [], [
      { text: 'Batal', action: function () { redrawAt(n, e.c, AM.slotIdx(n, e.c)); } }
    ]));
  }

  function removeAt(n, pos) {
    var d = mix.drawn[n], e = d && d.order[pos];
    if (!e) return;
    AM.p(insKey(n, e.c), 0);
    AM.p('SLOT|' + n + '|' + e.q, '-');
    say([keep(AM.dispName(n)), ': ' + e.n + ' dikosongkan']);
    redrawAt(n, null, pos);
  }

  // ---- adding ----

  var MAX_INST = 6;

  function shownNames(n) {
    var d = mix.drawn[n], s = {};
    if (d) d.slots.forEach(function (e) { if (e) s[e.n] = true; });
    return s;
  }
  // The first instance of p no slot shows, or null.
  function freeInstance(n, p, shown) {
    var one = !inList(p) || own.call(ONCE, p);
    var from = n === 'Pad' && p === 'Ducking' ? 2 : 1;
    for (var k = from; k <= (one ? 1 : MAX_INST); k++) {
      var name = k === 1 ? p : p + ' ' + k;
      if (!own.call(shown, name)) return name;
    }
    return null;
  }
  function rowText(name) {
    var t = baseName(name);
    if (t === 'padduck') t = 'Ducking musik';
    else if (t.lastIndexOf('Harm', 0) === 0) t = 'Harmonizer' + t.slice(4);
    if (own.call(HEAVY, t)) t += '  (CPU ' + LOAD + ')';
    return t;
  }

  function offerPlugins(n, q) {
    var shown = shownNames(n), names = [];
    builtins(n).forEach(function (b) { if (b.n !== 'Channel Strip' && names.indexOf(b.n) < 0) names.push(b.n); });
    PLUGINS.forEach(function (p) { if (p !== 'Channel Strip' && names.indexOf(p) < 0) names.push(p); });
    var offer = [];
    if (!own.call(shown, 'Channel Strip')) offer.push('Channel Strip');
    names.forEach(function (p) { var x = freeInstance(n, p, shown); if (x) offer.push(x); });
    if (!offer.length) { say(n + ': tidak ada plug-in lagi untuk ditambahkan'); return; }
    pickList(['Pilih plug-in untuk ', keep(AM.dispName(n)), ' · slot'], offer.map(function (name) {
      return { text: rowText(name), tip: name, action: function () { addPlugin(n, q, name); } };
    }));
  }

  function addPlugin(n, q, name) {
    if (!mix.drawn[n] || !mix.drawn[n].ctx) return;
    var now = resolveStrip(n);
    if (now[q]) q = now.indexOf(null);
    if (q < 0) return;
    if (name === 'Channel Strip' && !isMic(n) && !own.call(AM.BYP, 'Denoise 7@' + n)) AM.setByp('Denoise 7@' + n, true);
    var bi = builtinNamed(n, name), code = bi ? bi.c : name;
    AM.p('SLOT|' + n + '|' + q, name);
    AM.p(insKey(n, code), 1);
    say([keep(AM.dispName(n)), ' slot ' + (q + 1) + ': ' + name + ' ditambahkan, nyala']);
    redrawAt(n, code, q);
  }

  // ---- editors ----

  // The source whose music the Pad's ducking lowers: a page-wide choice.

  function insertOf(n, e) {
    return {
      on: function () { return isOn(n, e); },
      toggle: function () { toggleSlot(n, e); },
      remove: function () { slotDel(n, e.c); },
      held: function () { return AM.slotIdx(n, e.c) >= 0; }
    };
  }

  function openSlot(n, e) {
    var d = mix.drawn[n];
    if (!d || !d.ctx || e.n === 'Meter Suite') return;
    var panel = d.ctx.panel, ins = insertOf(n, e), sub = n + ' · Insert';
    if (e.c === 'Vocal') panel.openStrip(n, '', sub, ins);
    else if (isStrip(e)) panel.openStrip(n, ' 7', sub, ins);
    else if (e.n === 'padduck') openPadDucking(panel, ins);
    else if (own.call(AUX, n) && e.c === AUX_CODE[n]) openAuxEditor(panel, n, ins);
    else {
      var id = e.n + '@' + n;
      panel.openEditor(id, catTitle(baseName(e.n)) + suffixOf(e.n), sub, { badges: badgesOf(id), ins: ins });
    }
  }

  function openPadDucking(panel, ins) {
    // The title stands in an untranslated element (it shows plug-in names): translated here.
    panel.openEditor('Ducking@' + mix.padSource, tr('Ducking musik'), 'Pad menurunkan ' + mix.padSource, {
      ins: ins, badges: [],
      before: function (body) {
        var row = h('div', { class: 'dks' });
        ['Browser', 'Player'].forEach(function (src) {
          var chosen = src === mix.padSource;
          var b = h('button', { type: 'button', class: chosen ? 'on' : null, 'aria-pressed': chosen ? 'true' : 'false' }, src);
          b.addEventListener('click', function () { mix.padSource = src; openPadDucking(panel, ins); });
          row.appendChild(b);
        });
        body.appendChild(row);
      }
    });
  }

