// Uses: strips.js (BY_NAME, h, keep, say); inserts.js (builtins); sends.js (AUX_DEFAULT); names.js (isAux); the session's
//   AM.sending and AM.phone (remote/session.js); the store's AM.onWrite (common/store.js).
  // ==== undo for the whole mixer ====
  // Every change made on this page and sent to the phone is one step or part of one: the writes
  // of one user action (one task: a paste, an insert added) form one step, a file applied is
  // one step however long it runs, and a control moved again within the merge window stays in
  // its step, as in the editors' own history. Undo writes each key back only where it still
  // holds what the step left there: a key the phone has changed since keeps the phone's value.

  var UNDO_MERGE_MS = 800, UNDO_CAP = 200;
  var undoList = [], redoList = [];
  var undoOpen = null;     // the step of the task that is running
  var undoHeld = null;     // the step of a file being applied, open across tasks
  var undoReplaying = false;
  var undoPhone = '';      // the phone the steps were made on
  var undoButtons = null;

  // What an absent key reads as, for writing one back that the step found absent: the phone
  // has no way to forget a key, so it gets the value the mixer reads in its place.
  function absentValue(k) {
    var c = k.split('|'), w = c[0];
    if (w === 'MUTE' || w === 'SMUTE' || w === 'SPRE' || w === 'PAN' || w === 'SPM' || w === 'CHR') return 0;
    if (w === 'SPW' || w === 'SPR') return 100;
    if (w === 'SPL') return -100;
    if (w === 'NAME' || w === 'COL' || w === 'ORD') return '';
    if (w === 'SSL') return '-';
    if (w === 'FADER' && own.call(BY_NAME, c[1])) return BY_NAME[c[1]].fd;
    if (w === 'SEND' && isAux(c[2])) return AUX_DEFAULT[c[2]];
    if (w === 'SLOT' && c.length === 3) { var b = builtins(c[1])[Number(c[2])]; return b ? b.n : '-'; }
    if (w === 'INS' && c.length === 3) {
      var own1 = builtins(c[1]).filter(function (e) { return e.c === c[2]; })[0];
      return own1 ? own1.on : 1; // a user's plug-in starts active
    }
    return undefined;
  }

  function undoNow() { return Date.now(); }

  AM.onWrite = function (kind, k, had, old, v) {
    if (undoReplaying || !AM.sending || !AM.sending()) return;
    if (AM.onMixerChange) AM.onMixerChange();
    var id = kind + ' ' + k, now = undoNow(), step = undoHeld || undoOpen;
    if (!step) {
      var top = undoList[undoList.length - 1];
      if (top && !top.held && top.order.length === 1 && top.order[0] === id && now - top.t < UNDO_MERGE_MS) step = top;
      else {
        step = { entries: {}, order: [], t: now };
        undoList.push(step);
        if (undoList.length > UNDO_CAP) undoList.shift();
      }
      undoOpen = step;
      Promise.resolve().then(function () { if (undoOpen === step) undoOpen = null; });
    }
    if (own.call(step.entries, id)) step.entries[id].v = v;
    else {
      step.entries[id] = { kind: kind, k: k, had: kind === 'byp' ? true : had, old: kind === 'byp' ? !!old : old, v: v };
      step.order.push(id);
    }
    step.t = now;
    redoList.length = 0;
    paintUndo();
  };

  // A file applied over many tasks is one step: held from the first write to the last.
  AM.undoHold = function (on) {
    if (on) { undoHeld = { entries: {}, order: [], t: undoNow(), held: true }; return; }
    var s = undoHeld;
    undoHeld = null;
    if (s && s.order.length) {
      s.held = false;
      undoList.push(s);
      if (undoList.length > UNDO_CAP) undoList.shift();
      redoList.length = 0;
    }
    paintUndo();
  };

  function sameVal(a, b) {
    if (Array.isArray(a) || Array.isArray(b)) return JSON.stringify(a) === JSON.stringify(b);
    return a === b;
  }
  function currentOf(e) {
    if (e.kind === 'byp') return AM.byp(e.k);
    return own.call(AM.ST, e.k) ? AM.ST[e.k] : undefined;
  }
  function writeBack(e, v) {
    if (e.kind === 'p') AM.p(e.k, v);
    else if (e.kind === 'byp') AM.setByp(e.k, !!v);
    else {
      var bar = e.k.indexOf('|');
      AM.set(e.k.slice(0, bar), e.k.slice(bar + 1), v, true);
    }
  }

  // Undoes (or redoes) the newest step; false when there was none.
  function undoStep(redo) {
    var from = redo ? redoList : undoList, to = redo ? undoList : redoList;
    if (!from.length) { say(redo ? 'Tidak ada yang bisa diulangi' : 'Tidak ada yang bisa diurungkan'); return false; }
    if (!AM.sending || !AM.sending()) { say('Belum tersambung ke HP'); return false; }
    var s = from.pop(), done = 0, kept = 0, lost = 0;
    to.push(s);
    var ids = redo ? s.order.slice() : s.order.slice().reverse();
    undoReplaying = true;
    try {
      ids.forEach(function (id) {
        var e = s.entries[id], expect = redo ? e.old : e.v, put = redo ? e.v : e.old;
        var cur = currentOf(e);
        if (!sameVal(cur, expect) && !(redo && !e.had && cur === absentValue(e.k))) { kept++; return; }
        if (!redo && !e.had) put = absentValue(e.k);
        if (put === undefined) { lost++; return; }
        writeBack(e, put);
        done++;
      });
    } finally {
      undoReplaying = false;
    }
    if (AM.onMixerChange) AM.onMixerChange();
    if (typeof AM.build === 'function') AM.build();
    var parts = [redo ? 'Diulangi: ' : 'Diurungkan: ', keep(String(done)), ' perubahan'];
    if (kept) parts.push('; ', keep(String(kept)), ' diubah di HP sejak itu, nilai HP dipertahankan');
    if (lost) parts.push('; ', keep(String(lost)), ' tidak bisa dikembalikan');
    say(parts);
    paintUndo();
    return true;
  }
  AM.mixerUndo = function () { return undoStep(false); };
  AM.mixerRedo = function () { return undoStep(true); };
  AM.mixerCanUndo = function (redo) { return (redo ? redoList : undoList).length > 0; };

  // A new session keeps the steps only when it is the same phone: they are its keys.
  AM.undoSession = function () {
    var uid = (AM.phone && AM.phone.uid) || '';
    if (uid !== undoPhone) { undoList.length = 0; redoList.length = 0; }
    undoPhone = uid;
    paintUndo();
  };

  // ---- keys and buttons ----

  var MAC = /Mac|iPhone|iPad/.test(navigator.platform || '');
  function undoKeysFree(e) {
    var t = e.target;
    if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return false;
    // An open editor keeps its own undo; a dialog over the mixer takes its keys.
    return !document.querySelector('#app .ov.open, .ckl, .pkb, .ndl, .sml, #tlk-ask');
  }
  document.addEventListener('keydown', function (e) {
    if (!(MAC ? e.metaKey : e.ctrlKey) || e.altKey || (e.key !== 'z' && e.key !== 'Z')) return;
    if (!document.body.classList.contains('conn') || !undoKeysFree(e)) return;
    e.preventDefault();
    undoStep(e.shiftKey);
  });

  function undoButton(text, label, tip, act) {
    // The arrow is a picture, no word: the label and tooltip say what it does.
    var b = h('button', { type: 'button', class: 'btn ub', 'aria-label': label, title: tip },
      h('span', { 'data-noi18n': '', 'aria-hidden': 'true' }, text));
    b.addEventListener('click', act);
    return b;
  }
  function paintUndo() {
    if (!undoButtons) return;
    undoButtons[0].disabled = !undoList.length;
    undoButtons[1].disabled = !redoList.length;
  }
  // The status bar's buttons, beside the manual's: "File mixer", undo and redo.
  function placeBarButtons() {
    var bar = document.querySelector('#on .bar'), before = document.getElementById('mno');
    if (!bar || undoButtons) return;
    var mod = MAC ? '⌘' : 'Ctrl+';
    undoButtons = [
      undoButton('↶', 'Urungkan perubahan mixer', 'Urungkan perubahan mixer (' + mod + 'Z)', function () { undoStep(false); }),
      undoButton('↷', 'Ulangi perubahan mixer', 'Ulangi perubahan mixer (' + mod + 'Shift+Z)', function () { undoStep(true); })
    ];
    var files = h('button', { type: 'button', class: 'btn', id: 'mxf', title: 'Simpan, buka dan riwayat mixer' }, 'File mixer');
    files.addEventListener('click', function () { AM.openFileMenu(); });
    [files, undoButtons[0], undoButtons[1]].forEach(function (b) { bar.insertBefore(b, before); });
    paintUndo();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', placeBarButtons);
  else placeBarButtons();
