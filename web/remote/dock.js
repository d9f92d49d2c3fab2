// Closes remote.js's scope. Uses: session.js (rebuildSoon, sessClamp, sessEl, sessSend,
//   sessTargetsChanged).
  // ==== dock ====
  // The phone's control buttons and sample pads under the mixer. The cells are made once per
  // session and repainted in place, so a "ctl" arriving mid-click never swallows the click.
  var DK_CELLS = 16, DK_STEP = 40, DK_SNAP = 2, DK_HIDE = 20;
  var DK_LABEL_MAX = 200, DK_COLOUR_MAX = 64;
  var dkData = null;                     // the latest "ctl", tidied; null outside a session
  var dkPage = dkStored('tlr_dkpage', 0) === 1 ? 1 : 0;
  var dkH = dkHeightOf(dkStored('tlr_dkh', -1));  // the stored height
  var dkShown = dkH;                     // the height applied, ahead of dkH while the grip is dragged
  var dkDrag = null;                     // the grip's drag (AM.drag), dropped when the session ends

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

  // The dock for hardware controls: its cells as the page reads them, and a press of one.
  AM.dock = {
    data: function () { return dkData; },
    press: function (kind, i) {
      if (!dkData || !(i >= 0 && i < DK_CELLS)) return false;
      if (kind === 'btn' && dkData.b[i].n) dkSend({ t: 'btn', i: i });
      else if (kind === 'pad' && dkData.p[i].h) dkSend({ t: 'pad', i: i });
      else return false;
      return true;
    }
  };

  function renderDock(msg) {
    dkData = dkTidy(msg);
    var dock = sessEl('dock'), first = dock.hidden;
    if (first) {
      dock.hidden = false;
      dkMake();
      dkApply(dkH);
    }
    dkPaint();
    sessTargetsChanged();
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
    cell.addEventListener('click', function () { AM.dock.press(dkPage === 0 ? 'btn' : 'pad', i); });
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
    // A focusable separator is a range: the shown height in pixels, from hidden to full.
    var nat = Math.round(dkNatural());
    grip.setAttribute('aria-valuemin', '0');
    grip.setAttribute('aria-valuemax', String(nat));
    grip.setAttribute('aria-valuenow', String(h < 0 ? nat : h < DK_HIDE ? 0 : Math.min(h, nat)));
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
    if (dkDrag) dkDrag.drop();   // a drag cut short by the end is not stored
    sessEl('dock').hidden = true;
  }

  (function () {
    sessEl('dk0').addEventListener('click', function () { dkPick(0); });
    sessEl('dk1').addEventListener('click', function () { dkPick(1); });
    sessEl('dks').addEventListener('click', function () { dkSend({ t: 'padstop' }); });

    var grip = sessEl('dkg');
    // Any button drags the grip; the height is stored when the drag ends, released or not.
    dkDrag = AM.drag(grip, {
      down: function (e, d) { d.h = dkCurrent(); return true; },
      move: function (e, d) { dkApply(dkFit(d.h + (d.y - e.clientY))); },
      end: function () { dkSave(dkShown); }
    });
    grip.addEventListener('dblclick', function (e) { e.preventDefault(); dkToggle(); });
    grip.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); dkToggle(); }
      else if (e.key === 'ArrowDown') { e.preventDefault(); dkSave(Math.round(Math.max(0, dkCurrent() - DK_STEP))); }
      else if (e.key === 'ArrowUp') { e.preventDefault(); dkSave(dkFit(dkCurrent() + DK_STEP)); }
    });
  })();

})();
