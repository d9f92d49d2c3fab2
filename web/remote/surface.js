// Uses: connect.js (bridge, call); AM.targets (the mixer's control targets). The host's functions
//   "midiState", "midiOpen", "midiSend" and its event "midi".
  // Its own scope, so its names never meet the session's.
  (function () {
  var own = AM.util.own, clamp = AM.util.clamp;

  // ==== MIDI control surfaces ====
  // Mappings join a MIDI message to a control target; presets give ready-made sets. A message
  // from the controller moves its target through AM.targets; a change of a mapped target (from
  // the phone or from this page) goes back to the controller at once, except the controller's
  // own move.

  var STORE_KEY = 'tolva_midi';
  var MAX_MAPS = 512, MAX_FILE = 256 * 1024, MAX_NAME = 512;
  var KINDS = ['cc', 'cc14', 'note', 'bend'];
  var MODES = {
    cc: ['jump', 'pickup', 'rel2', 'relbin', 'relsm', 'toggle', 'momentary'],
    cc14: ['jump', 'pickup'],
    bend: ['jump', 'pickup'],
    note: ['toggle', 'momentary']
  };
  var MODE_TEXT = {
    jump: 'Langsung', pickup: 'Pick-up', rel2: 'Relatif (komplemen dua)', relbin: 'Relatif (offset biner)',
    relsm: 'Relatif (tanda dan besar)', toggle: 'Ganti nyala/mati', momentary: 'Selama ditekan'
  };
  var STEP = 1 / 128;   // one encoder tick, in the target's 0 … 1 travel
  var HOLD_MS = 300;    // how long a moved control counts as touched
  var BUTTON_KINDS = { mute: 1, ins: 1, btn: 1, pad: 1 };

  // ---- mappings as stored: checked, a bad value counts as none ----
  function int(v, lo, hi) { return typeof v === 'number' && Math.floor(v) === v && v >= lo && v <= hi; }
  function checkMessage(m) {
    if (!m || typeof m !== 'object' || Array.isArray(m) || KINDS.indexOf(m.k) < 0 || !int(m.ch, 0, 15)) return null;
    if (m.k === 'bend') return { k: 'bend', ch: m.ch };
    if (!int(m.n, 0, m.k === 'cc14' ? 31 : 127)) return null;
    return { k: m.k, ch: m.ch, n: m.n };
  }
  function checkMap(x) {
    if (!x || typeof x !== 'object' || Array.isArray(x) || typeof x.t !== 'string' || !AM.targets.info(x.t)) return null;
    var m = checkMessage(x.m);
    if (!m || MODES[m.k].indexOf(x.mode) < 0) return null;
    return { t: x.t, m: m, mode: x.mode };
  }
  // The whole stored value, or null when any part of it is not what we wrote.
  function checkStore(v) {
    if (!v || typeof v !== 'object' || Array.isArray(v) || v.v !== 1 || !Array.isArray(v.maps) || v.maps.length > MAX_MAPS) return null;
    var maps = [];
    for (var i = 0; i < v.maps.length; i++) {
      var m = checkMap(v.maps[i]);
      if (!m) return null;
      maps.push(m);
    }
    var preset = v.preset === 'mackie' || v.preset === 'generic' ? v.preset : 'none';
    function name(x) { return typeof x === 'string' && x.length <= MAX_NAME ? x : ''; }
    return { v: 1, preset: preset, maps: maps, in: name(v.in), out: name(v.out) };
  }
  function empty() { return { v: 1, preset: 'none', maps: [], in: '', out: '' }; }
  function load() {
    try {
      var raw = window.localStorage.getItem(STORE_KEY);
      return (raw && checkStore(JSON.parse(raw))) || empty();
    } catch (e) { return empty(); }
  }
  function save() {
    try { window.localStorage.setItem(STORE_KEY, JSON.stringify(conf)); } catch (e) { /* storage unavailable */ }
  }

  var conf = null;        // {v, preset, maps, in, out}; loaded at start
  var sys = null;         // the host's last state, null before the first answer
  var learning = '';      // target id the next message binds to
  var hw = {};            // per mapping key: {last, picked} for pick-up, 14-bit halves
  var writing = '';       // the target our own write is moving right now
  var bank = 0;           // Mackie: first strip on the surface
  var touched = {};       // Mackie: fader index -> true while a finger is on it
  var selected = '';      // Mackie: the selected strip
  var shown = {};         // target id -> value last sent to the controller

  function msgKey(m) { return m.k + ':' + m.ch + (m.k === 'bend' ? '' : ':' + m.n); }

  // ---- presets ----
  // The strips in the order the mixer draws them (Master has its own fader on a surface).
  function stripOrder() {
    var drawn = Array.prototype.map.call(document.querySelectorAll('#app .c[data-cn]'), function (el) { return el.getAttribute('data-cn'); });
    var all = drawn.length ? drawn : (AM.STRIPS || []).map(function (s) { return s.n; });
    return all.filter(function (n) { return n !== 'Master'; });
  }
  // The common default of small controllers: faders CC 0-7, knobs CC 16-23, mute buttons CC 48-55.
  function genericMaps() {
    var maps = [];
    stripOrder().slice(0, 8).forEach(function (n, i) {
      maps.push({ t: 'FADER|' + n, m: { k: 'cc', ch: 0, n: i }, mode: 'pickup' });
      maps.push({ t: 'PAN|' + n, m: { k: 'cc', ch: 0, n: 16 + i }, mode: 'pickup' });
      maps.push({ t: 'MUTE|' + n, m: { k: 'cc', ch: 0, n: 48 + i }, mode: 'toggle' });
    });
    return maps;
  }
  // Mackie Control: eight channels from the bank on, and the master fader.
  var MCU = { mute: 0x10, select: 0x18, vpot: 0x10, ring: 0x30, touch: 0x68, bankLeft: 0x2E, bankRight: 0x2F, chanLeft: 0x30, chanRight: 0x31 };
  function mackieStrips() {
    var order = stripOrder();
    var out = [];
    for (var i = 0; i < 8; i++) out.push(order[bank + i] || '');
    return out;
  }
  function mackieMaps() {
    var maps = [];
    mackieStrips().forEach(function (n, i) {
      if (!n) return;
      maps.push({ t: 'FADER|' + n, m: { k: 'bend', ch: i }, mode: 'jump', mcu: i });
      maps.push({ t: 'MUTE|' + n, m: { k: 'note', ch: 0, n: MCU.mute + i }, mode: 'toggle' });
      maps.push({ t: 'PAN|' + n, m: { k: 'cc', ch: 0, n: MCU.vpot + i }, mode: 'relsm', ring: i });
    });
    maps.push({ t: 'FADER|Master', m: { k: 'bend', ch: 8 }, mode: 'jump', mcu: 8 });
    return maps;
  }
  function active() { return conf.preset === 'mackie' ? mackieMaps().concat(conf.maps) : conf.maps; }

  // ---- messages in ----
  function onMidi(ev) {
    if (!ev || typeof ev !== 'object') return;
    if (ev.t === 'state' && ev.s && typeof ev.s === 'object') { sys = ev.s; paintDialog(); return; }
    if (ev.t !== 'in' || !Array.isArray(ev.m)) return;
    var batch = ev.m.filter(function (m) {
      return Array.isArray(m) && m.length >= 2 && m.length <= 3 && m.every(function (b) { return int(b, 0, 255); }) && m[0] >= 0x80 && m[0] < 0xF0;
    });
    if (!batch.length) return;
    if (learning) { learnFrom(batch); return; }
    var writes = {}, order = [];
    batch.forEach(function (m) { handle(m, writes, order); });
    order.forEach(function (id) { apply(id, writes[id]); });
  }

  function parse(m) {
    var kind = m[0] & 0xF0, ch = m[0] & 0x0F;
    if (kind === 0xB0) return { kind: 'cc', ch: ch, n: m[1], v: m[2] };
    if (kind === 0x90 || kind === 0x80) return { kind: 'note', ch: ch, n: m[1], v: kind === 0x80 ? 0 : m[2] };
    if (kind === 0xE0) return { kind: 'bend', ch: ch, v: (m[2] << 7) | m[1] };
    return null;
  }

  function handle(raw, writes, order) {
    var e = parse(raw);
    if (!e) return;
    if (conf.preset === 'mackie' && mackieControl(e)) return;
    active().forEach(function (map) {
      var w = valueFor(map, e);
      if (!w) return;
      if (!own.call(writes, map.t)) { order.push(map.t); writes[map.t] = w; return; }
      var was = writes[map.t];
      // Within one batch: steps add up, presses count, the last absolute value wins.
      if (w.how === 'step' && was.how === 'step') was.x += w.x;
      else if (w.how === 'toggle' && was.how === 'toggle') was.n = (was.n || 1) + 1;
      else writes[map.t] = w;
    });
  }

  // What one message does to one mapping's target: {how, x} or null.
  function valueFor(map, e) {
    var m = map.m;
    if (m.k === 'bend') return e.kind === 'bend' && e.ch === m.ch ? absolute(map, e.v / 16383) : null;
    if (m.k === 'note') {
      if (e.kind !== 'note' || e.ch !== m.ch || e.n !== m.n) return null;
      return button(map, e.v > 0);
    }
    if (e.kind !== 'cc' || e.ch !== m.ch) return null;
    if (m.k === 'cc14') {
      if (e.n !== m.n && e.n !== m.n + 32) return null;
      var h = half(map);
      if (e.n === m.n) { h.msb = e.v; h.lsb = 0; } else h.lsb = e.v;
      return absolute(map, ((h.msb << 7) | h.lsb) / 16383);
    }
    if (e.n !== m.n) return null;
    if (map.mode === 'toggle' || map.mode === 'momentary') return button(map, e.v >= 64);
    if (map.mode === 'rel2') return { how: 'step', x: (e.v < 64 ? e.v : e.v - 128) * STEP };
    if (map.mode === 'relbin') return { how: 'step', x: (e.v - 64) * STEP };
    if (map.mode === 'relsm') return { how: 'step', x: (e.v & 0x40 ? -1 : 1) * (e.v & 0x3F) * STEP };
    return absolute(map, e.v / 127);
  }
  function half(map) {
    var k = msgKey(map.m) + '>' + map.t;
    if (!own.call(hw, k)) hw[k] = { msb: 0, lsb: 0, last: null, picked: false, down: false };
    return hw[k];
  }
  function button(map, down) {
    var h = half(map), was = h.down;
    h.down = down;
    if (map.mode === 'momentary') return down === was ? null : { how: 'norm', x: down ? 1 : 0 };
    return down && !was ? { how: 'toggle' } : null;
  }
  // Jump takes the hardware's value; pick-up waits until the hardware reaches or crosses the
  // value the control has now, so a fader left elsewhere does not make the level leap.
  function absolute(map, x) {
    var h = half(map);
    var last = h.last;
    h.last = x;
    if (map.mode !== 'pickup') return { how: 'norm', x: x };
    var now = AM.targets.read(map.t);
    if (!now) return null;
    if (!h.picked) {
      var crossed = last !== null && (last - now.norm) * (x - now.norm) <= 0;
      if (!crossed && Math.abs(x - now.norm) > 1 / 127) return null;
      h.picked = true;
    }
    return { how: 'norm', x: x };
  }

  function apply(id, w) {
    var info = AM.targets.info(id);
    if (!info) return;
    if (info.kind === 'btn' || info.kind === 'pad') {
      if (w.how === 'toggle' || (w.how === 'norm' && w.x >= 0.5)) AM.targets.write(id, 1, 'press');
      return;
    }
    if (w.how === 'toggle' && (w.n || 1) % 2 === 0) return;
    AM.targets.hold(HOLD_MS);
    writing = id;
    var ok = false;
    try { ok = AM.targets.write(id, w.x, w.how === 'toggle' ? 'toggle' : w.how); } finally { writing = ''; }
    var r = AM.targets.read(id);
    if (!ok || !BUTTON_KINDS[info.kind]) return;
    // A button's light follows at once: the press itself is not the light.
    feedbackFor(id, r, true);
  }

  // ---- Mackie's own buttons ----
  function mackieControl(e) {
    if (e.kind !== 'note' || e.ch !== 0) return false;
    if (e.n >= MCU.touch && e.n <= MCU.touch + 8) {
      var i = e.n - MCU.touch;
      AM.targets.touch('mcu' + i, e.v > 0);
      if (e.v > 0) touched[i] = true;
      else { delete touched[i]; resendFader(i); }
      return true;
    }
    if (e.v === 0) return e.n === MCU.bankLeft || e.n === MCU.bankRight || e.n === MCU.chanLeft || e.n === MCU.chanRight ||
      (e.n >= MCU.select && e.n < MCU.select + 8);
    if (e.n === MCU.bankLeft || e.n === MCU.bankRight) { moveBank(e.n === MCU.bankLeft ? -8 : 8); return true; }
    if (e.n === MCU.chanLeft || e.n === MCU.chanRight) { moveBank(e.n === MCU.chanLeft ? -1 : 1); return true; }
    if (e.n >= MCU.select && e.n < MCU.select + 8) { selectStrip(mackieStrips()[e.n - MCU.select]); return true; }
    return false;
  }
  function moveBank(by) {
    var count = stripOrder().length;
    // The last bank may be part empty, as on the hardware: its blank channels show no name.
    var next = clamp(bank + by, 0, Math.max(0, count - 1));
    if (next === bank) return;
    bank = next;
    hw = {};
    shown = {};
    sendSurface();
    paintDialog();
    AM.say(AM.trParts(['Bank MIDI: ', AM.keep(mackieStrips().filter(Boolean).map(AM.dispName).join(', '))]));
  }
  function selectStrip(n) {
    if (!n) return;
    selected = n;
    var el = document.querySelector('#app .c[data-cn="' + (window.CSS && CSS.escape ? CSS.escape(n) : n) + '"] .trk');
    if (el) { el.focus(); el.scrollIntoView({ block: 'nearest', inline: 'nearest' }); }
    sendSelects();
  }
  function resendFader(i) {
    var n = i === 8 ? 'Master' : mackieStrips()[i];
    if (!n) return;
    delete shown['FADER|' + n];
    feedbackFor('FADER|' + n, AM.targets.read('FADER|' + n), true);
  }

  // ---- learn ----
  function learnFrom(batch) {
    var target = learning;
    var found = null;
    for (var i = 0; i < batch.length && !found; i++) {
      var e = parse(batch[i]);
      if (!e || (e.kind === 'note' && e.v === 0)) continue;
      if (e.kind === 'bend') found = { k: 'bend', ch: e.ch };
      else if (e.kind === 'note') found = { k: 'note', ch: e.ch, n: e.n };
      else {
        // A coarse controller below 32 with its fine twin in the same batch is one 14-bit control.
        var fine = e.n < 32 && batch.some(function (m) { var f = parse(m); return f && f.kind === 'cc' && f.ch === e.ch && f.n === e.n + 32; });
        found = fine ? { k: 'cc14', ch: e.ch, n: e.n } : { k: 'cc', ch: e.ch, n: e.n };
      }
    }
    if (!found) return;
    var kind = AM.targets.info(target).kind;
    var mode = found.k === 'note' ? 'toggle' : BUTTON_KINDS[kind] && found.k === 'cc' ? 'toggle' : 'jump';
    bind(target, found, mode);
    learning = '';
    AM.say(AM.trParts(['MIDI dipelajari: ', AM.keep(AM.targets.info(target).label), ' = ', AM.keep(messageText(found))]));
    paintDialog();
  }
  // One message moves one target; a target learnt again forgets its old message.
  function bind(target, m, mode) {
    var key = msgKey(m);
    conf.maps = conf.maps.filter(function (x) { return x.t !== target && msgKey(x.m) !== key; });
    conf.maps.push({ t: target, m: m, mode: mode });
    save();
    shown = {};
    sendSurface();
  }
  function startLearn(target) {
    if (!AM.targets.info(target)) return false;
    learning = target;
    openDialog();
    return true;
  }

  // ---- feedback out ----
  function send(messages) {
    if (!messages.length || !sys || !sys.out || !sys.out.open) return;
    for (var i = 0; i < messages.length; i += 64) call('midiSend', messages.slice(i, i + 64));
  }
  function out(map, r) {
    var m = map.m, x = r.norm;
    if (map.ring !== undefined) return [[0xB0, MCU.ring + map.ring, 1 + Math.round(x * 10)]];
    if (m.k === 'bend') { var b = Math.round(x * 16383); return [[0xE0 | m.ch, b & 0x7F, b >> 7]]; }
    if (m.k === 'cc14') { var v = Math.round(x * 16383); return [[0xB0 | m.ch, m.n, v >> 7], [0xB0 | m.ch, m.n + 32, v & 0x7F]]; }
    if (m.k === 'note') return [[0x90 | m.ch, m.n, x >= 0.5 ? 127 : 0]];
    if (map.mode === 'rel2' || map.mode === 'relbin' || map.mode === 'relsm') return [];
    if (map.mode === 'toggle' || map.mode === 'momentary') return [[0xB0 | m.ch, m.n, x >= 0.5 ? 127 : 0]];
    return [[0xB0 | m.ch, m.n, Math.round(x * 127)]];
  }
  // The controller hears a target's value, unless it is the value its own move just gave it
  // (a motor fader must not fight the hand) or a finger is on that motor fader.
  function feedbackFor(id, r, force) {
    if (!r) return;
    if (!force && id === writing) { shown[id] = r.value; return; }
    if (!force && shown[id] === r.value) return;
    var msgs = [];
    active().forEach(function (map) {
      if (map.t !== id) return;
      if (map.mcu !== undefined && touched[map.mcu]) return;
      // The target moved elsewhere: a pick-up control has to catch it again.
      if (!force && map.mode === 'pickup') half(map).picked = false;
      msgs = msgs.concat(out(map, r));
    });
    shown[id] = r.value;
    send(msgs);
  }
  function mappedIds() {
    var ids = {};
    active().forEach(function (m) { ids[m.t] = true; });
    return Object.keys(ids);
  }

  // Everything the surface shows, again: after a bank move, a new port, a new state.
  function sendSurface() {
    mappedIds().forEach(function (id) { feedbackFor(id, AM.targets.read(id), true); });
    if (conf.preset === 'mackie') { sendNames(); sendSelects(); }
  }
  // The scribble strips' top row: seven characters per channel, plain ASCII.
  function sendNames() {
    var text = mackieStrips().map(function (n) {
      var s = n ? String(AM.dispName ? AM.dispName(n) : n) : '';
      s = s.replace(/[^\x20-\x7E]/g, '?').slice(0, 6);
      while (s.length < 7) s += ' ';
      return s;
    }).join('');
    var bytes = [0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00];
    for (var i = 0; i < text.length; i++) bytes.push(text.charCodeAt(i));
    bytes.push(0xF7);
    send([bytes]);
  }
  function sendSelects() {
    send(mackieStrips().map(function (n, i) { return [0x90, MCU.select + i, n && n === selected ? 127 : 0]; }));
  }

  // ---- the host ----
  function refreshState() {
    
    Promise.resolve(call('midiState')).then(function (s) {
      if (s && typeof s === 'object') { sys = s; paintDialog(); }
    });
  }
  function openPorts() {
    
    Promise.resolve(call('midiOpen', conf.in, conf.out)).then(function () {
      refreshState();
      shown = {};
      setTimeout(sendSurface, 50);
    });
  }

  // ---- texts ----
  function messageText(m) {
    var ch = ' ch ' + (m.ch + 1);
    if (m.k === 'bend') return 'Pitch bend' + ch;
    if (m.k === 'note') return 'Note ' + m.n + ch;
    if (m.k === 'cc14') return 'CC ' + m.n + '/' + (m.n + 32) + ' (14-bit)' + ch;
    return 'CC ' + m.n + ch;
  }
  function stateParts() {
    if (!sys) return ['Menanya sistem MIDI...'];
    if (!sys.ready) {
      var why = (Array.isArray(sys.systems) ? sys.systems : []).map(function (x) {
        return [AM.keep(String(x.api) + ': '), String(x.why || '')];
      });
      var parts = ['Tidak ada sistem MIDI yang tersedia di komputer ini. Port tidak bisa dipilih. '];
      why.forEach(function (w, i) { parts = parts.concat(i ? [AM.keep('; ')] : [], w); });
      return parts;
    }
    var p = ['Sistem MIDI: ', AM.keep(String(sys.api)), '. '];
    if (conf.in && sys.in && !sys.in.open) p = p.concat(['Menunggu masukan ', AM.keep(conf.in), '. ']);
    else if (sys.in && sys.in.open) p = p.concat(['Masukan tersambung: ', AM.keep(conf.in), '. ']);
    else p.push('Pilih port masukan. ');
    if (learning) p = p.concat(['Gerakkan kontrol di perangkat MIDI untuk ', AM.keep(AM.targets.info(learning).label), '.']);
    return p;
  }

  // ---- the dialog ----
  var dlg = null;
  var forgetLayer = null;   // set while the dialog is open: the session's end closes it
  function h() { return AM.h.apply(null, arguments); }
  function noTr(el) { el.setAttribute('data-noi18n', ''); return el; }

  function openDialog() {
    wake();
    if (!dlg) buildDialog();
    dlg.shade.hidden = false;
    if (!forgetLayer) forgetLayer = AM.layerOpened(dlg.shade, closeDialog);
    refreshState();
    paintDialog();
    dlg.close.focus();
  }
  function closeDialog() {
    if (!dlg) return;
    dlg.shade.hidden = true;
    learning = '';
    if (forgetLayer) { forgetLayer(); forgetLayer = null; }
    var b = document.getElementById('mdi');
    if (b) b.focus();
  }

  function buildDialog() {
    var st = noTr(h('div', { id: 'mdst', class: 'mdst', 'aria-live': 'polite' }));
    var inSel = h('select', { id: 'mdin', 'aria-label': 'Port masukan MIDI' });
    var outSel = h('select', { id: 'mdout', 'aria-label': 'Port keluaran MIDI' });
    var preset = h('select', { id: 'mdpre', 'aria-label': 'Preset' },
      h('option', { value: 'none' }, 'Tanpa preset'),
      h('option', { value: 'generic' }, 'Generik (8 fader, 8 knob, tombol mute)'),
      h('option', { value: 'mackie' }, 'Mackie Control'));
    var bankLine = noTr(h('div', { id: 'mdbank', class: 'mdsub' }));
    var table = h('div', { id: 'mdtab', class: 'mdtab', role: 'table', 'aria-label': 'Pemetaan MIDI' });
    var tgt = h('select', { id: 'mdtgt', 'aria-label': 'Kontrol yang dipelajari' });
    var learn = h('button', { id: 'mdlearn', class: 'btn', type: 'button', title: 'Pesan MIDI berikutnya mengikat kontrol ini' }, 'Pelajari MIDI');
    var clear = h('button', { id: 'mdclr', class: 'btn', type: 'button', title: 'Hapus semua pemetaan' }, 'Hapus semua');
    var exp = h('button', { id: 'mdexp', class: 'btn', type: 'button', title: 'Simpan pemetaan ke file' }, 'Ekspor');
    var imp = h('button', { id: 'mdimp', class: 'btn', type: 'button', title: 'Muat pemetaan dari file' }, 'Impor');
    var file = h('input', { id: 'mdfile', type: 'file', accept: '.json,application/json', hidden: '' });
    var close = h('button', { id: 'mdx', class: 'btn pri', type: 'button' }, 'Tutup');
    var box = h('div', { class: 'mdbox' },
      h('div', { class: 'h1' }, 'Kontrol MIDI'), st,
      h('div', { class: 'mdrow' }, h('label', null, 'Masukan ', inSel), h('label', null, 'Keluaran ', outSel)),
      h('div', { class: 'mdrow' }, h('label', null, 'Preset ', preset)), bankLine,
      table,
      h('div', { class: 'mdrow' }, tgt, learn),
      h('div', { class: 'mdrow' }, clear, exp, imp, file, close));
    var shade = h('div', { id: 'mdlg', class: 'mdshade', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Kontrol MIDI', hidden: '' }, box);
    document.body.appendChild(shade);
    AM.holdTab(box);
    dlg = { shade: shade, st: st, inSel: inSel, outSel: outSel, preset: preset, bank: bankLine, table: table, tgt: tgt, learn: learn, close: close, file: file };

    inSel.addEventListener('change', function () { conf.in = inSel.value; save(); openPorts(); });
    outSel.addEventListener('change', function () { conf.out = outSel.value; save(); openPorts(); });
    preset.addEventListener('change', function () { choosePreset(preset.value); });
    learn.addEventListener('click', function () { if (tgt.value) { learning = tgt.value; paintDialog(); } });
    clear.addEventListener('click', function () { conf.maps = []; save(); paintDialog(); AM.say('Semua pemetaan MIDI dihapus'); });
    exp.addEventListener('click', exportFile);
    imp.addEventListener('click', function () { file.click(); });
    file.addEventListener('change', function () { if (file.files && file.files[0]) importFile(file.files[0]); file.value = ''; });
    close.addEventListener('click', closeDialog);
    shade.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') { e.preventDefault(); if (learning) { learning = ''; paintDialog(); } else closeDialog(); }
    });
  }

  function choosePreset(p) {
    conf.preset = p === 'mackie' || p === 'generic' ? p : 'none';
    if (conf.preset === 'generic') conf.maps = genericMaps();
    bank = 0;
    hw = {};
    shown = {};
    save();
    sendSurface();
    paintDialog();
  }

  function fillSelect(sel, names, chosen, none) {
    var want = [''].concat(names || []);
    if (chosen && want.indexOf(chosen) < 0) want.push(chosen);
    var now = Array.prototype.map.call(sel.options, function (o) { return o.value; });
    if (now.join('\n') !== want.join('\n')) {
      sel.textContent = '';
      want.forEach(function (n) {
        var o = h('option', { value: n }, n ? n : none);
        if (n) noTr(o);
        sel.appendChild(o);
      });
    }
    sel.value = chosen || '';
  }

  function paintDialog() {
    if (!dlg || dlg.shade.hidden) return;
    dlg.st.textContent = AM.trParts(stateParts());
    var ready = !!(sys && sys.ready);
    fillSelect(dlg.inSel, ready ? sys.ins : [], conf.in, '(tidak ada)');
    fillSelect(dlg.outSel, ready ? sys.outs : [], conf.out, '(tidak ada)');
    dlg.inSel.disabled = dlg.outSel.disabled = !ready;
    dlg.preset.value = conf.preset;
    dlg.bank.textContent = conf.preset === 'mackie'
      ? AM.trParts(['Mackie Control: ', AM.keep(mackieStrips().filter(Boolean).map(AM.dispName).join(', '))]) : '';
    paintTable();
    var list = AM.targets.list();
    if (dlg.tgt.options.length !== list.length) {
      dlg.tgt.textContent = '';
      list.forEach(function (t) { dlg.tgt.appendChild(noTr(h('option', { value: t.id }, t.label))); });
    }
    dlg.learn.textContent = AM.tr(learning ? 'Menunggu pesan MIDI...' : 'Pelajari MIDI');
  }

  function paintTable() {
    var t = dlg.table;
    t.textContent = '';
    t.appendChild(h('div', { class: 'mdtr mdth', role: 'row' },
      h('span', { role: 'columnheader' }, 'Kontrol'), h('span', { role: 'columnheader' }, 'Pesan'),
      h('span', { role: 'columnheader' }, 'Mode'), h('span', { role: 'columnheader' }, 'Tindakan')));
    if (!conf.maps.length) t.appendChild(h('div', { class: 'mdsub', role: 'row' }, 'Belum ada pemetaan.'));
    conf.maps.forEach(function (map, i) {
      var info = AM.targets.info(map.t);
      var mode = h('select', { 'aria-label': 'Mode' }, MODES[map.m.k].map(function (m) { return h('option', { value: m }, MODE_TEXT[m]); }));
      mode.value = map.mode;
      mode.addEventListener('change', function () { map.mode = mode.value; hw = {}; save(); });
      var again = h('button', { class: 'btn', type: 'button', title: 'Pelajari lagi' }, 'Pelajari');
      again.addEventListener('click', function () { learning = map.t; paintDialog(); });
      var del = h('button', { class: 'btn', type: 'button', title: 'Hapus pemetaan ini' }, 'Hapus');
      del.addEventListener('click', function () { conf.maps.splice(i, 1); save(); paintDialog(); });
      t.appendChild(h('div', { class: 'mdtr', role: 'row' },
        noTr(h('span', { role: 'cell' }, info ? info.label : map.t)), noTr(h('span', { role: 'cell' }, messageText(map.m))),
        h('span', { role: 'cell' }, mode), h('span', { role: 'cell' }, again, del)));
    });
  }

  // ---- files ----
  function exportFile() {
    var text = JSON.stringify({ v: 1, preset: conf.preset, maps: conf.maps }, null, 1);
    var a = h('a', { href: URL.createObjectURL(new Blob([text], { type: 'application/json' })), download: 'tolva-midi.json' });
    document.body.appendChild(a);
    a.click();
    a.remove();
  }
  function importFile(f) {
    if (f.size > MAX_FILE) { AM.say('File terlalu besar untuk pemetaan MIDI'); status('File terlalu besar untuk pemetaan MIDI'); return; }
    var reader = new FileReader();
    reader.onload = function () { importText(String(reader.result)); };
    reader.readAsText(f);
  }
  function importText(text) {
    var v = null;
    try { v = checkStore(Object.assign({ in: conf.in, out: conf.out }, JSON.parse(text))); } catch (e) { v = null; }
    if (!v) { status('File ini bukan pemetaan MIDI yang bisa dibaca; pemetaan tidak diubah.'); return false; }
    v.in = conf.in;
    v.out = conf.out;
    conf = v;
    save();
    shown = {};
    sendSurface();
    paintDialog();
    status(AM.trParts(['Pemetaan MIDI dimuat: ', AM.keep(String(conf.maps.length))]));
    return true;
  }
  function status(text) { if (dlg) dlg.st.textContent = AM.tr(text); }

  // ---- start ----
  function start() {
    conf = load();
    var b = document.getElementById('mdi');
    if (b) b.addEventListener('click', openDialog);
    var be = bridge();
    if (be) be.addEventListener('midi', onMidi);
    AM.targets.subscribe(function (id, r) { feedbackFor(id, r, false); }, mappedIds);
  }
  // The MIDI side wakes with the first mixer: the connect screen has nothing to control.
  var awake = false;
  function wake() {
    if (awake) return;
    awake = true;
    Promise.resolve(call('midiState')).then(function (s) {
      // A host built without MIDI answers nothing: to the user that is no MIDI system.
      if (!s || typeof s !== 'object') s = { ready: false, api: '', systems: [] };
      sys = s;
      if (s.ready && (conf.in || conf.out)) openPorts();
      paintDialog();
    });
  }

  AM.surface = {
    wake: wake,
    learn: startLearn,
    open: openDialog,
    importText: importText,
    check: checkStore,
    maps: function () { return active(); },
    bank: function () { return bank; }
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
