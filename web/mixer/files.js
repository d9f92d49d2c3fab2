// Uses: strips.js (BY_NAME, STRIPS, h, isNum, keep, say); inserts.js (inList); names.js (COLOUR, isAux,
//   setColour); panel.js (pickList); paste.js (checkDialog, fill, isObj); the session's AM.native,
//   AM.sending and AM.phone (remote/session.js).
  // ==== mixer files: save, open, compare, apply ====
  // The whole mirror goes to a file the user picks (native "mxSave") and comes back from one
  // ("mxOpen") or from the history ("mxRecall"). The host has checked the file's shape; here
  // every key and value is checked for what it means before any of it is used. Applying writes
  // through the mirror's own operations, so the phone hears every change, slots before the
  // parameters of what they hold.

  var FILE_FORMAT = 'tolva-mixer', FILE_VERSION = 1;
  var FILE_CHUNK = 100;          // writes between two waits for the host
  var FILE_DETAIL_MAX = 8;       // difference lines shown under a row
  var FILE_TEXT_MAX = 256, FILE_PARAM_MAX = 64;
  var FILE_PARTS = [
    ['ins', 'Insert dan parameternya'], ['fader', 'Fader dan mute'], ['pan', 'Pan (Mono / Stereo pan)'],
    ['sends', 'Send'], ['name', 'Nama'], ['col', 'Warna']
  ];
  // The aux channels' own effects carry no strip in their instance id.
  var OWN_EFFECTS = ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'];

  function fileRange(lo, hi) { return function (v) { return isNum(v) && Number(v) >= lo && Number(v) <= hi; }; }
  function fileBit(v) { return v === 0 || v === 1 || v === true || v === false || v === '0' || v === '1'; }
  function fileText(v) { return typeof v === 'string' && v.length <= FILE_TEXT_MAX; }
  function fileScalar(v) { return isNum(v) || typeof v === 'boolean' || fileText(v); }
  function fileColour(v) { return v === '' || (typeof v === 'string' && COLOUR.test(v)); }
  function fileStripList(v) { return Array.isArray(v) && v.every(fileStrip); }
  function fileStrip(n) { return typeof n === 'string' && (own.call(BY_NAME, n) || n === 'SG Link'); }
  var fileLevel = fileRange(-100, 24);

  // Family word -> [components after the word, the strip's part it belongs to ('' = the mixer's
  // layout, never applied from a file), the check of its value, the check of its second component].
  var FILE_FAMILY = {
    FADER: [1, 'fader', fileLevel], MUTE: [1, 'fader', fileBit],
    PAN: [1, 'pan', fileRange(-100, 100)], SPM: [1, 'pan', fileBit], SPW: [1, 'pan', fileRange(0, 100)],
    SPL: [1, 'pan', fileRange(-100, 100)], SPR: [1, 'pan', fileRange(-100, 100)],
    SEND: [2, 'sends', fileLevel, isAux], SMUTE: [2, 'sends', fileBit, isAux], SPRE: [2, 'sends', fileBit, isAux],
    SSL: [2, 'sends', fileText, slotNumber(6)],
    SLOT: [2, 'ins', fileText, slotNumber(12)], INS: [2, 'ins', fileBit, fileText], ORD: [1, 'ins', fileText],
    SPLIT: [1, 'ins', fileBit], SIX: [1, 'ins', fileBit], CSBACK: [1, 'ins', fileBit],
    NAME: [1, 'name', fileText], CHR: [1, 'name', fileBit], COL: [1, 'col', fileColour],
    AUXOFF: [-1, '', fileScalar], CHN2: [0, '', fileBit], LOCKS: [0, '', fileStripList],
    HARMKEY: [1, '', isNum], HIDE: [0, '', fileText], DELCH: [0, '', fileText], DELS: [1, '', fileText],
    ADD5: [0, '', fileBit], INPUT: [1, '', isNum], DEF106: [0, '', fileBit], SET: [1, '', fileScalar]
  };
  function slotNumber(count) { return function (c) { return /^\d+$/.test(c) && Number(c) < count; }; }

  // ---- what a key is ----

  // { strip, part, kind, id, n } of a state key, or { fault } when no mixer has such a key.
  function fileKey(k) {
    var parts = k.split('|'), head = parts[0];
    if (/^[A-Z0-9]+$/.test(head)) return familyKey(head, parts.slice(1), k);
    var bar = k.indexOf('|');
    if (bar < 0) return { fault: 'kunci tidak dikenal' };
    var id = k.slice(0, bar), n = k.slice(bar + 1);
    var where = instanceStrip(id);
    if (where.fault) return where;
    if (!n || n.length > FILE_PARAM_MAX) return { fault: 'kunci tidak dikenal' };
    return { strip: where.strip, part: 'ins', kind: 'set', id: id, n: n };
  }
  function familyKey(word, comps, k) {
    if (!own.call(FILE_FAMILY, word)) return { fault: 'kunci tidak dikenal' };
    var f = FILE_FAMILY[word];
    var count = f[0] < 0 ? (comps.length <= 1 ? comps.length : -1) : f[0];
    if (comps.length !== count || (word === 'AUXOFF' && count === 1 && !isAux(comps[0]))) return { fault: 'kunci tidak dikenal' };
    var stripBound = count >= 1 && word !== 'SET' && word !== 'AUXOFF';
    if (stripBound && !fileStrip(comps[0])) return { fault: 'channel tidak dikenal' };
    if (count === 2 && f[3] && !f[3](comps[1])) return { fault: 'kunci tidak dikenal' };
    return { strip: stripBound ? comps[0] : '', part: f[1], kind: 'p', k: k, check: f[2] };
  }
  // The strip of a plug-in instance id, or { fault } for a plug-in nobody knows.
  function instanceStrip(id) {
    var at = id.lastIndexOf('@');
    var known = inList(AM.base(id)) || own.call(AM.PL || {}, AM.base(id));
    if (!known) return { fault: 'plug-in tidak dikenal' };
    if (at < 0) return OWN_EFFECTS.indexOf(id) >= 0 ? { strip: id } : { fault: 'plug-in tidak dikenal' };
    if (id.indexOf('@') !== at) return { fault: 'plug-in tidak dikenal' };
    var strip = id.slice(at + 1);
    return fileStrip(strip) ? { strip: strip } : { fault: 'channel tidak dikenal' };
  }
  // A parameter's value against the catalogue: a number in its range, a choice among its choices.
  function paramFits(id, n, v) {
    var par = AM.paramsOf(AM.defOf(id)).filter(function (p) { return p.n === n; })[0];
    if (!par) return fileScalar(v); // a parameter this page does not draw: kept as the phone has it
    if (par.k === 'n') return isNum(v) && Number(v) >= par.mn && Number(v) <= par.mx;
    return isNum(v) && Number(v) === Math.round(Number(v)) && Number(v) >= 0 && Number(v) < par.o.length;
  }

  // Why a file cannot be used, as the parts of a sentence (the key kept as written), or '' when
  // every key and value is one a mixer has. The whole file is checked before any of it is used.
  function faultAt(why, k) { return [why, ' (', keep(k), ')']; }
  function fileFault(file) {
    if (!isObj(file) || file.format !== FILE_FORMAT || file.version !== FILE_VERSION || !isObj(file.st) || !isObj(file.byp)) {
      return 'bukan file mixer Tolva';
    }
    var keys = Object.keys(file.st);
    for (var i = 0; i < keys.length; i++) {
      var k = keys[i], v = file.st[k], w = fileKey(k);
      if (w.fault) return faultAt(w.fault, k);
      if (w.kind === 'p' ? !w.check(v) : !paramFits(w.id, w.n, v)) return faultAt('nilai tidak sah', k);
    }
    var ids = Object.keys(file.byp);
    for (i = 0; i < ids.length; i++) {
      var s = instanceStrip(ids[i]);
      if (s.fault) return faultAt(s.fault, ids[i]);
      if (typeof file.byp[ids[i]] !== 'boolean') return faultAt('nilai tidak sah', ids[i]);
    }
    return '';
  }

  // ---- a file of the mirror ----

  function mirrorCopy(map) {
    var out = {};
    Object.keys(map).forEach(function (k) {
      if (k.slice(0, 5) === 'LOCK|') return; // never stored: a lock lives in LOCKS
      var v = map[k];
      AM.util.put(out, k, Array.isArray(v) ? v.slice() : v);
    });
    return out;
  }
  var fileProgram = '';
  function fileOf() {
    var strips = {}, phone = AM.phone || {};
    STRIPS.forEach(function (s) { strips[s.n] = AM.dispName(s.n); });
    return {
      format: FILE_FORMAT, version: FILE_VERSION,
      from: { phone: phone.name || '', phoneVer: phone.ver || '', uid: phone.uid || '', program: fileProgram,
        time: new Date().toISOString(), strips: strips },
      st: mirrorCopy(AM.ST), byp: mirrorCopy(AM.BYP)
    };
  }
  AM.mixerFile = fileOf;
  AM.mixerFileFault = fileFault;
  function learnProgram() {
    if (fileProgram || !AM.native) return;
    AM.native('rmInfo').then(function (i) { if (i && typeof i.ver === 'string') fileProgram = i.ver; });
  }

  // ---- what applying a file would change ----

  function sameValue(a, b) {
    if (Array.isArray(a) || Array.isArray(b)) return JSON.stringify(a) === JSON.stringify(b);
    return a === b;
  }
  function shown(v) {
    if (v === undefined) return tr('(tidak ada)');
    if (Array.isArray(v)) return v.join(', ');
    return typeof v === 'string' ? '"' + v + '"' : String(v);
  }
  // The key as a row's detail says it: its strip is the row's heading already.
  function keyLabel(w, k) {
    var at = w.id ? w.id.lastIndexOf('@') : -1, plug = w.id && at >= 0 ? w.id.slice(0, at) : w.id;
    if (w.kind === 'byp') return plug + ' bypass';
    if (w.kind === 'set') return plug + ' › ' + w.n;
    return k.split('|').filter(function (c, i) { return i === 0 || c !== w.strip; }).join(' ');
  }

  // The changes by strip and part: { rows: dialog rows in strip and part order, writes: row key -> writes }.
  function differences(file) {
    var by = {};
    function add(w, k, old, v) {
      var rk = w.strip + '\n' + w.part;
      if (!own.call(by, rk)) by[rk] = [];
      by[rk].push({ w: w, k: k, old: old, v: v });
    }
    Object.keys(file.st).forEach(function (k) {
      var w = fileKey(k);
      if (!w.part || !w.strip) return;
      if (w.kind === 'set') AM.ensure(w.id); // the editor's defaults are what the phone runs with
      var cur = own.call(AM.ST, k) ? AM.ST[k] : undefined;
      if (!sameValue(cur, file.st[k])) add(w, k, cur, file.st[k]);
    });
    Object.keys(file.byp).forEach(function (id) {
      var w = { strip: instanceStrip(id).strip, part: 'ins', kind: 'byp', id: id };
      if (AM.byp(id) !== file.byp[id]) add(w, id, AM.byp(id), file.byp[id]);
    });
    var rows = [], order = STRIPS.map(function (s) { return s.n; }).concat(['SG Link']);
    order.forEach(function (n) {
      var first = true;
      FILE_PARTS.forEach(function (p) {
        var rk = n + '\n' + p[0];
        if (!own.call(by, rk)) return;
        var list = by[rk];
        var detail = list.slice(0, FILE_DETAIL_MAX).map(function (d) { return keyLabel(d.w, d.k) + ': ' + shown(d.old) + ' → ' + shown(d.v); });
        if (list.length > FILE_DETAIL_MAX) detail.push(fill('… dan {0} lainnya', list.length - FILE_DETAIL_MAX));
        rows.push({ key: rk, text: tr(p[1]) + ' (' + list.length + ')', head: first ? headOf(n) : '', detail: detail });
        first = false;
      });
    });
    return { rows: rows, writes: by };
  }
  function headOf(n) {
    var d = AM.dispName(n);
    return d === n ? n : n + ' · ' + d;
  }
  AM.mixerFileDiff = differences;

  // ---- applying ----

  // Slots first, then what sits in them (on states, order), the rest of the mixer, then the
  // plug-ins' parameters and bypass flags; colours last, into the mirror as a chosen colour goes.
  function writeRank(d) {
    if (d.w.part === 'col') return 5;
    if (d.w.kind === 'byp') return 4;
    if (d.w.kind === 'set') return 3;
    if (d.k.slice(0, 5) === 'SLOT|') return 0;
    return d.w.part === 'ins' ? 1 : 2;
  }
  function writeOne(d) {
    if (d.w.part === 'col') setColour(d.w.strip, d.v);
    else if (d.w.kind === 'p') AM.p(d.k, d.v);
    else if (d.w.kind === 'set') AM.set(d.w.id, d.w.n, d.v, true);
    else AM.setByp(d.w.id, d.v);
  }
  // The status bar's line: the fixed words translate as the page does, names and numbers never.
  function fileStatus(parts) {
    var el = document.getElementById('ost');
    if (!el) return;
    el.textContent = '';
    (Array.isArray(parts) ? parts : [parts]).forEach(function (p) {
      el.appendChild(p && typeof p === 'object' ? h('span', { 'data-noi18n': '' }, p.keep) : document.createTextNode(String(p)));
    });
    el.title = AM.trParts(parts);
  }
  function tell(parts) {
    fileStatus(parts);
    say(parts);
  }

  // Writes the chosen rows' changes, a chunk at a time: after each chunk the page waits for the
  // host's answer to a call, which comes only once it has sent every line before it. One undo step.
  function applyDiff(diff, keys, done) {
    var list = [];
    keys.forEach(function (rk) { list.push.apply(list, diff.writes[rk] || []); });
    list = list.map(function (d, i) { return { d: d, i: i }; })
      .sort(function (a, b) { return writeRank(a.d) - writeRank(b.d) || a.i - b.i; })
      .map(function (x) { return x.d; });
    var at = 0;
    if (AM.undoHold) AM.undoHold(true);
    function finish(parts) {
      if (AM.undoHold) AM.undoHold(false);
      if (typeof AM.build === 'function') AM.build();
      tell(parts);
      if (done) done(at, list.length);
    }
    function chunk() {
      if (!AM.sending || !AM.sending()) {
        finish(['Sambungan ke HP terputus: ', keep(at + ' / ' + list.length), ' perubahan diterapkan']);
        return;
      }
      var end = Math.min(list.length, at + FILE_CHUNK);
      for (; at < end; at++) writeOne(list[at]);
      if (at >= list.length) { finish(['File mixer diterapkan: ', keep(String(list.length)), ' perubahan']); return; }
      fileStatus(['Menerapkan file mixer: ', keep(at + ' / ' + list.length)]);
      AM.native('rmInfo').then(chunk, chunk);
    }
    chunk();
  }

  // why: the page's parts, or the host's sentence (Indonesian, translated like any text).
  function refuse(why) { tell(['File mixer ditolak: '].concat(why, ['. Tidak ada yang diubah.'])); }

  // Shows what a checked file would change and applies the rows the user keeps ticked.
  function previewFile(file, title, done) {
    var why = fileFault(file);
    if (why) { refuse(why); return null; }
    var diff = differences(file);
    if (!diff.rows.length) { say('File mixer sama dengan mixer di HP: tidak ada yang berubah'); return null; }
    return checkDialog(title, diff.rows, 'Terapkan', function (keys) {
      if (!keys.length) { say('Tidak ada yang dipilih'); return; }
      applyDiff(diff, keys, done);
    });
  }
  AM.previewMixerFile = previewFile;

  // ---- the user's commands ----

  function fileName() {
    var d = new Date(), two = function (x) { return (x < 10 ? '0' : '') + x; };
    var phone = (AM.phone && AM.phone.name) || 'HP';
    return 'Mixer ' + phone + ' ' + d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) +
      ' ' + two(d.getHours()) + '.' + two(d.getMinutes());
  }

  function saveMixer() {
    if (!AM.sending || !AM.sending()) { say('Belum tersambung ke HP'); return Promise.resolve(false); }
    var file = fileOf(), why = fileFault(file);
    if (why) { tell(['Mixer tidak bisa disimpan: '].concat(why)); return Promise.resolve(false); }
    return AM.native('mxSave', file, fileName()).then(function (r) {
      if (r && r.ok) { tell(['Mixer disimpan ke ', keep(String(r.name))]); return true; }
      if (r && r.why) tell(['Mixer tidak tersimpan: ', String(r.why)]);
      return false;
    });
  }
  AM.saveMixer = saveMixer;

  function openMixerFile() {
    if (!AM.sending || !AM.sending()) { say('Belum tersambung ke HP'); return Promise.resolve(null); }
    return AM.native('mxOpen').then(function (r) {
      if (!r || !r.ok) {
        if (r && r.why) refuse(String(r.why));
        return null;
      }
      return previewFile(r.file, fill('Buka file mixer: {0}', String(r.name)));
    });
  }
  AM.openMixerFile = openMixerFile;

  // The status bar's "File mixer" button: save, open, the history.
  function openFileMenu() {
    learnProgram();
    pickList('File mixer', [
      { text: 'Simpan mixer ke file', tip: 'Simpan seluruh mixer HP ke file di komputer', action: saveMixer },
      { text: 'Buka file mixer', tip: 'Buka file mixer, lihat bedanya dengan HP, lalu terapkan', action: openMixerFile },
      { text: 'Riwayat mixer', tip: 'Keadaan mixer HP ini yang tersimpan di komputer', action: function () { AM.openMixerHistory(); } }
    ]);
  }
  AM.openFileMenu = openFileMenu;
