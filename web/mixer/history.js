// Uses: strips.js (keep, say); panel.js (pickList); files.js (fileOf, fileFault, previewFile, tell);
//   undo.js (AM.undoSession); the session's AM.native, AM.sending and AM.phone (remote/session.js).
  // ==== history of the phone's states ====
  // The host keeps, per phone, the state as it was when a session began and after each burst of
  // changes (from this page or the phone), the newest 50 within a bound of bytes. A kept state
  // opens like a file: the same preview, the same apply.

  var HISTORY_QUIET_MS = 3000;
  var historyTimer = 0, historyLast = '';

  function historyKeep(kind) {
    var uid = AM.phone && AM.phone.uid;
    if (!uid || !AM.native) return;
    var file = fileOf();
    // A state no file could hold is not kept; the next burst tries again.
    if (fileFault(file)) return;
    var text = JSON.stringify([file.st, file.byp]);
    if (kind === 'change' && text === historyLast) return;
    historyLast = text;
    AM.native('mxKeep', uid, kind, file);
  }

  AM.onSessionState = function () {
    clearTimeout(historyTimer);
    historyLast = '';
    learnProgram();
    AM.undoSession();
    historyKeep('start');
  };
  // One state after a burst: each change restarts the wait.
  function historyChanged() {
    clearTimeout(historyTimer);
    historyTimer = setTimeout(function () { if (AM.sending && AM.sending()) historyKeep('change'); }, HISTORY_QUIET_MS);
  }
  AM.onPhoneChange = historyChanged;
  AM.onMixerChange = historyChanged;

  function historyTime(ms) {
    var d = new Date(ms), two = function (x) { return (x < 10 ? '0' : '') + x; };
    return two(d.getDate()) + '-' + two(d.getMonth() + 1) + '-' + d.getFullYear() + ' ' +
      two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  // The rows of the list, newest first. The second start in it is the start of the session
  // before this one: the way back to how the phone was then.
  function historyRows(list, uid) {
    var starts = 0;
    return list.map(function (e) {
      var what = e.kind === 'start' ? (++starts === 2 ? 'Awal sesi sebelumnya' : 'Awal sesi') : 'Setelah perubahan';
      var when = historyTime(e.time);
      return {
        text: [what, ' · ', keep(when)], tip: [what, ' · ', keep(when)],
        action: function () { historyOpen(uid, e.id, [what, ' · ', keep(when)]); }
      };
    });
  }

  function historyOpen(uid, id, label) {
    AM.native('mxRecall', uid, id).then(function (r) {
      if (!r || !r.ok) { tell(['Riwayat tidak bisa dibuka: ', String(r && r.why || '')]); return; }
      previewFile(r.file, AM.trParts(['Riwayat mixer: '].concat(label)));
    });
  }

  AM.openMixerHistory = function () {
    var uid = AM.phone && AM.phone.uid;
    if (!uid || !AM.sending || !AM.sending()) { say('Belum tersambung ke HP'); return Promise.resolve(null); }
    return AM.native('mxHistory', uid).then(function (list) {
      if (!Array.isArray(list) || !list.length) { say('Belum ada riwayat mixer untuk HP ini'); return null; }
      return pickList('Riwayat mixer', historyRows(list, uid), { search: false });
    });
  };
