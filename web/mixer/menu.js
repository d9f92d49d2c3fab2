// Uses: strips.js (AUX, BY_NAME, CHNUM, NAMED, h, keep, say, showsChNum, userName, AM.dispName); names.js
//   (NAME_MAX, PALETTE, colourOf, isAux, moveStrip, noTr, plainName, redrawAfter, setColour, storageGet,
//   takesName); paste.js (fill, openCopyDialog, openPasteDialog); rebuild.js (redraw).
  // ---- modal layers ----

  // A layer over the whole page; closing it gives the focus back to where it was.
  function modal(cls, label, box, onKey) {
    var back = document.activeElement;
    var layer = h('div', { class: cls }, box);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-label', label);
    var forget = null;
    function close() {
      if (!layer.parentNode) return;
      forget();
      layer.parentNode.removeChild(layer);
      var to = AM.twin(back);
      if (to && to.focus) to.focus({ preventScroll: true });
    }
    layer.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') { e.preventDefault(); close(); } else if (onKey) onKey(e);
    });
    AM.holdTab(box);
    forget = AM.layerOpened(layer, close);
    document.body.appendChild(layer);
    return { layer: layer, close: close };
  }

  // The name dialog: save passes the trimmed text, at most 40 characters.
  function nameDialog(current, save) {
    var field = noTr(h('input', { type: 'text', class: 'ndf', maxlength: String(NAME_MAX), 'aria-label': tr('Nama baru'),
      autocomplete: 'off', spellcheck: 'false' }));
    field.value = current;
    var cancel = h('button', { type: 'button', class: 'ndb' }, 'Batal');
    var ok = h('button', { type: 'button', class: 'ndb pri' }, 'Simpan');
    var box = h('div', { class: 'ndx' }, field, h('div', { class: 'ndr' }, cancel, ok));
    var m = modal('ndl', 'Ganti nama', box);
    function done() {
      var text = field.value.trim().slice(0, NAME_MAX);
      m.close();
      save(text);
    }
    field.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); done(); } });
    cancel.addEventListener('click', m.close);
    ok.addEventListener('click', done);
    field.focus();
    field.select();
    return m;
  }

  AM.renameChan = function (n, after) {
    if (isAux(n) || NAMED.indexOf(n) < 0) return;
    nameDialog(userName(n) || plainName(n), function (text) {
      var user = text === '' || text === plainName(n) ? '' : text;
      AM.p('NAME|' + n, user);
      if (!user && own.call(CHNUM, n)) AM.p('CHR|' + n, 1);
      say([n + ': ', keep(AM.dispName(n))]);
      redrawAfter(n, after);
    });
  };

  function renameAux(n, after) {
    if (!isAux(n)) return;
    nameDialog(AM.dispName(n), function (text) {
      var user = text === '' || text === AUX[n].disp ? '' : text;
      AM.p('NAME|' + n, user);
      say([AUX[n].disp + ': ', keep(AM.dispName(n))]);
      redrawAfter(n, after);
    });
  }

  function defaultChanName(n, after) {
    if (!takesName(n)) return;
    AM.p('NAME|' + n, '');
    if (own.call(CHNUM, n)) AM.p('CHR|' + n, 1);
    say([n + ': ', keep(AM.dispName(n))]);
    redrawAfter(n, after);
  }

  // ---- the strip menu ----

  // The strip a stored channel copy came from, or '' without a readable one.
  function clipSource() {
    var c = storageGet('tolva_chclip');
    var src = c && typeof c === 'object' && !Array.isArray(c) ? c.src : null;
    return typeof src === 'string' && (BY_NAME[src] || src === 'SG Link') ? src : '';
  }

  function menuButton(text, tip, act, cls) {
    // The name begins with the text shown: the tip names the button only when it begins so
    // ("Ganti nama Vokal"); else it is the button's description ("Tanpa warna").
    var b = h('button', { type: 'button', class: 'smb' + (cls ? ' ' + cls : ''), title: tip,
      'aria-label': tr(tip).indexOf(tr(text)) === 0 ? tip : null }, text);
    b.addEventListener('click', act);
    return b;
  }

  function openStripMenu(n) {
    var d = AM.dispName(n);
    var box = h('div', { class: 'smx' });
    var m = modal('sml', 'Channel ' + n, box);
    m.layer.addEventListener('click', function (e) { if (e.target === m.layer) m.close(); });
    function then(fn) { return function () { m.close(); fn(); }; }
    function after() { redraw(n, 0); }

    box.appendChild(h('b', { class: 'smt', 'data-noi18n': '' }, n));
    if (n !== 'Master') {
      var moves = [[-1, 'Pindah ke kiri', '◀ Pindah ke kiri'], [1, 'Pindah ke kanan', 'Pindah ke kanan ▶']];
      box.appendChild(h('div', { class: 'smr' }, moves.map(function (mv) {
        return menuButton(mv[2], mv[1], function () {
          say(moveStrip(n, mv[0]) ? 'Channel ' + n + ' dipindah: ' + mv[1] : 'Channel ' + n + ' sudah di ujung: ' + mv[1]);
        });
      })));
    }
    if (takesName(n)) {
      box.appendChild(noTr(menuButton(tr('Ganti nama'), tr('Ganti nama') + ' ' + d, then(function () {
        if (isAux(n)) renameAux(n, after); else AM.renameChan(n, after);
      }))));
    }
    if (!isAux(n) && NAMED.indexOf(n) >= 0 && (userName(n) || (own.call(CHNUM, n) && !showsChNum(n)))) {
      box.appendChild(menuButton('Nama bawaan', 'Kembalikan nama bawaan ' + n, then(function () {
        defaultChanName(n, after);
      })));
    }
    box.appendChild(menuButton('Copy channel', 'Copy channel ' + n, then(function () { openCopyDialog(n); })));
    var src = clipSource();
    if (src && src !== n) {
      box.appendChild(noTr(menuButton(tr('Paste dari') + ' ' + src, fill('Paste ke {0} dari {1}', n, src),
        then(function () { openPasteDialog(n); }))));
    }

    // With a control surface on the page: the next MIDI message binds this strip's fader, mute or pan.
    if (AM.surface) {
      box.appendChild(h('div', { class: 'sml-l' }, 'Pelajari MIDI'));
      box.appendChild(h('div', { class: 'smr' }, [['FADER', 'Fader'], ['MUTE', 'Mute'], ['PAN', 'Pan']].map(function (t) {
        return menuButton(t[1], 'Pelajari MIDI: ' + t[1] + ' ' + n, then(function () { AM.surface.learn(t[0] + '|' + n); }));
      })));
    }
    box.appendChild(h('div', { class: 'sml-l' }, 'Warna channel'));
    var swatches = PALETTE.map(function (pc) {
      var s = h('button', { type: 'button', class: 'sws', title: pc[0], 'aria-label': pc[0], style: 'background:' + pc[1] });
      s.addEventListener('click', function () {
        setColour(n, pc[1]);
        paintSwatches();
        say('Warna channel ' + n + ': ' + pc[0]);
      });
      return s;
    });
    function paintSwatches() {
      var c = colourOf(n);
      swatches.forEach(function (s, i) {
        var cur = PALETTE[i][1] === c;
        s.classList.toggle('cur', cur);
        s.setAttribute('aria-pressed', cur ? 'true' : 'false');
      });
    }
    paintSwatches();
    box.appendChild(h('div', { class: 'swr' }, swatches));
    box.appendChild(menuButton('Tanpa warna', 'Hapus warna channel', function () {
      setColour(n, '');
      paintSwatches();
      say('Warna channel ' + n + ' dihapus');
    }));
    box.appendChild(menuButton('Tutup', 'Tutup menu channel', m.close));
    box.querySelector('button').focus({ preventScroll: true });
    return m;
  }
  AM.openStripMenu = openStripMenu;

