// Uses: connect.js (bridge, byId, call, showStatus); from the mixer: AM.targets (what an address
//   reads and writes, and its changes), AM.STRIPS, AM.AUX_ORDER, AM.slotCode, AM.slotIdx; the
//   strip row #app .gr.
  // ==== OSC: control apps, button decks and show controllers ====
  // The host runs the server and checks every packet before it reaches this page; here each
  // command becomes a change of the mirror through the control targets, a query is answered to
  // its sender, and every change of the mirror goes to the subscribers at once.
  (function () {
    var h = AM.h;
    var STATUS_MS = 2000;
    var MAX_BATCH = 4096;   // the host's own bound on commands waiting for this page
    var MAX_FIELD = 128;
    var SEND_BATCH = 512;   // the host takes at most this many messages per call

    var TXT_TITLE = 'Kontrol OSC';
    var TXT_ON = 'Server OSC menyala';
    var TXT_PORT = 'Port OSC';
    var TXT_LAN = 'Dengar juga dari jaringan lokal';
    var TXT_ALLOW = 'Pengirim yang diizinkan (alamat IP, pisahkan dengan koma)';
    var TXT_ALLOW_HINT = 'Hanya alat dengan alamat ini yang didengar dari jaringan. Komputer ini sendiri selalu boleh.';
    var TXT_OFF = 'OSC mati.';
    var TXT_MISSING = 'Versi program ini dibuat tanpa server OSC.';
    var TXT_BUTTON = 'Kontrol OSC: aplikasi kontrol, tombol dan show controller';
    var TXT_SAVED = 'Tersimpan.';

    var state = null; // the host's last "oscStatus" answer
    var dialog = null;

    function num(x) { return typeof x === 'number' && isFinite(x) ? x : 0; }

    // ---- the server's state ----

    function listeningText(s) {
      return (s.lan ? 'OSC aktif (jaringan lokal): port ' : 'OSC aktif: port ') + num(s.port);
    }

    function stateText(s) {
      if (s && s.missing) return TXT_MISSING;
      if (!s || !s.on) return TXT_OFF;
      if (s.error) return 'OSC mati: ' + String(s.error);
      return listeningText(s) + ', pelanggan ' + num(s.subscribers) + ', ditolak ' + (num(s.dropped) + num(s.flooded) + num(s.strangers));
    }

    // The bar's OSC button shows the server while it runs (or that it could not start); the
    // button is the state, so the narrow bar holds one element, not two.
    function paintBar() {
      var el = byId('osb');
      if (!el) return;
      var s = state, on = !!(s && s.on);
      el.className = on ? (s.error ? 'btn osc err' : 'btn osc on') : 'btn';
      el.textContent = on && !s.error ? 'OSC :' + num(s.port) : 'OSC';
      el.title = on ? stateText(s) : TXT_BUTTON;
    }

    function take(answer) {
      // A program built without OSC knows no such function: the host answers nothing.
      if (answer === null || answer === undefined) answer = { missing: true };
      if (typeof answer !== 'object') return;
      state = answer;
      paintBar();
      if (dialog) dialog.paint();
    }

    function refresh() { return call('oscStatus').then(take); }

    // ---- the dialog ----

    function switchRow(label, checked) {
      var input = h('input', { type: 'checkbox', role: 'switch' });
      input.checked = !!checked;
      return { input: input, row: h('label', { class: 'oscr' }, input, h('span', null, label)) };
    }

    // The OSC section: a block another dialog may hold, with its own paint.
    function section() {
      var s = state || {};
      var on = switchRow(TXT_ON, s.on);
      var lan = switchRow(TXT_LAN, s.lan);
      var port = h('input', { type: 'number', min: '1', max: '65535', class: 'oscp', 'aria-label': TXT_PORT, 'data-noi18n': '' });
      port.value = String(s.port || 9000);
      var allow = h('input', { type: 'text', class: 'osca', 'aria-label': TXT_ALLOW, autocomplete: 'off', spellcheck: 'false',
        'data-noi18n': '', placeholder: '192.168.1.20, 192.168.1.21' });
      allow.value = Array.isArray(s.allow) ? s.allow.join(', ') : '';
      var allowBox = h('div', { class: 'oscl' }, h('div', { class: 'osch' }, TXT_ALLOW), allow, h('div', { class: 'osch' }, TXT_ALLOW_HINT));
      var line = h('div', { class: 'cst', 'aria-live': 'polite' });
      var save = h('button', { type: 'button', class: 'ndb pri' }, 'Simpan');
      var el = h('div', { class: 'oscs', role: 'group', 'aria-label': 'OSC' },
        on.row, h('label', { class: 'oscr' }, h('span', null, TXT_PORT), port), lan.row, allowBox, line, save);

      if (s.missing) [on.input, lan.input, port, allow, save].forEach(function (el) { el.disabled = true; });
      function paintLan() { allowBox.hidden = !lan.input.checked; }
      lan.input.addEventListener('change', paintLan);
      paintLan();

      function apply() {
        var config = {
          on: on.input.checked,
          port: Math.round(Number(port.value)),
          lan: lan.input.checked,
          allow: allow.value.split(/[\s,;]+/).filter(function (x) { return x !== ''; }).slice(0, 64)
        };
        if (!isFinite(config.port)) config.port = -1;
        call('oscConfig', config).then(function (answer) {
          take(answer);
          var ok = answer && answer.ok === true;
          showStatus(line, ok ? TXT_SAVED + ' ' + stateText(state) : String((answer && answer.why) || TXT_OFF), ok ? 'ok' : 'err');
        });
      }
      save.addEventListener('click', apply);
      return {
        el: el,
        paint: function () { if (!line.textContent || line.className === 'cst ok') showStatus(line, stateText(state), 'ok'); }
      };
    }

    function openDialog() {
      if (dialog) return;
      var sec = section();
      var close = h('button', { type: 'button', class: 'ndb' }, 'Tutup');
      var box = h('div', { class: 'ndx oscx', role: 'dialog', 'aria-modal': 'true', 'aria-label': TXT_TITLE },
        h('div', { class: 'oscn' }, TXT_TITLE), sec.el, h('div', { class: 'ndr' }, close));
      var layer = h('div', { class: 'ndl' }, box);
      var back = document.activeElement;
      var forget = null;
      function done() {
        if (!layer.parentNode) return;
        forget();
        layer.parentNode.removeChild(layer);
        dialog = null;
        if (back && back.focus) back.focus({ preventScroll: true });
      }
      layer.addEventListener('keydown', function (e) { if (e.key === 'Escape') { e.preventDefault(); done(); } });
      close.addEventListener('click', done);
      AM.holdTab(box);
      // The session's end closes it with the other layers over the mixer.
      forget = AM.layerOpened(layer, done);
      document.body.appendChild(layer);
      dialog = { paint: sec.paint, close: done };
      sec.paint();
      refresh();
      // A program built without OSC shows the section's fields disabled: the focus then goes to "Tutup".
      var first = AM.tabbable(box)[0];
      if (first) first.focus();
    }

    AM.osc = { section: section, open: openDialog, state: function () { return state; } };

    // ---- the address space over the control targets ----
    // /tolva/strip/<strip>/fader (0 ... 1 by the fader law) and .../fader/db, .../mute, .../pan,
    // .../send/<aux> (0 ... 1) and .../send/<aux>/db, .../insert/<slot>/on; /tolva/dock/button/<n>,
    // /tolva/dock/pad/<n>, /tolva/dock/padstop; /tolva/strips. A strip is its position in the row
    // as drawn (1 ...) or its internal name with underscores for spaces; an aux its number in
    // the mixer's aux order (AM.AUX_ORDER) or its name.
    var AUX_ORDER = AM.AUX_ORDER;
    var HOLD_MS = 300; // a control app's fader is being moved: no rebuild under it meanwhile
    // Per kind: the target family, how a value is written, which reading answers, its OSC type.
    var FORMS = {
      fader: { how: 'norm', read: 'norm', type: 'f' },
      faderdb: { how: 'native', read: 'value', type: 'f' },
      mute: { how: 'native', read: 'value', type: 'i' },
      pan: { how: 'native', read: 'value', type: 'f' },
      send: { how: 'norm', read: 'norm', type: 'f' },
      senddb: { how: 'native', read: 'value', type: 'f' },
      insert: { how: 'native', read: 'value', type: 'i' },
      button: { how: 'press', read: 'value', type: 'i' },
      pad: { how: 'press', read: 'value', type: 'i' }
    };

    function drawnStrips() {
      // The mixer's strip row, as the session knows it (.gr inside #app), in the order drawn.
      var row = document.querySelector('#app .gr');
      if (!row) return [];
      return Array.prototype.map.call(row.querySelectorAll('.c[data-cn]'), function (el) { return el.getAttribute('data-cn'); });
    }

    function oscName(n) { return n.replace(/ /g, '_'); }

    function stripOf(sel) {
      if (/^[1-9][0-9]?$/.test(sel)) return drawnStrips()[Number(sel) - 1] || null;
      var n = sel.replace(/_/g, ' ');
      return (AM.STRIPS || []).some(function (s) { return s.n === n; }) ? n : null;
    }

    function auxOf(sel) {
      if (/^[1-6]$/.test(sel)) return AUX_ORDER[Number(sel) - 1];
      var n = sel.replace(/_/g, ' ');
      return AUX_ORDER.indexOf(n) >= 0 ? n : null;
    }

    // The target a command names; null when it names none on this mixer.
    function targetOf(c) {
      var strip = c.s ? stripOf(c.s) : null;
      switch (c.k) {
        case 'fader': case 'faderdb': return strip && 'FADER|' + strip;
        case 'mute': return strip && 'MUTE|' + strip;
        case 'pan': return strip && 'PAN|' + strip;
        case 'send': case 'senddb': var aux = auxOf(c.x); return strip && aux && 'SEND|' + strip + '|' + aux;
        case 'insert': var code = strip && AM.slotCode ? AM.slotCode(strip, Number(c.x) - 1) : null; return code && 'INS|' + strip + '|' + code;
        case 'button': return 'DOCK|btn|' + (Number(c.x) - 1);
        case 'pad': return 'DOCK|pad|' + (Number(c.x) - 1);
      }
      return null;
    }

    function answer(to, address, form, r) {
      sendOut({ to: to, a: address, t: form.type, v: [form.type === 'i' ? Math.round(r[form.read]) : r[form.read]] });
    }

    var origin = ''; // the sender whose command is being applied: its own change is not echoed to it

    function stopPads() {
      var stop = byId('dks');
      if (stop && !byId('dock').hidden) stop.click();
    }

    AM.oscCommand = function (c) {
      var T = AM.targets;
      if (c.k === 'strips') {
        var names = drawnStrips().map(oscName);
        sendOut({ to: c.from, a: c.a, t: names.map(function () { return 's'; }).join(''), v: names });
        return;
      }
      if (c.k === 'padstop') { if (c.v === undefined || c.v >= 0.5) stopPads(); return; }
      if (c.k === 'subscribe') {
        // A subscriber proves the server runs: the page watches the mirror from now on, not from
        // its next status refresh.
        if (!state || !state.on) refresh();
        if (T) snapshot(c.from);
        return;
      }
      var form = FORMS[c.k], id = T && form ? targetOf(c) : null;
      if (!id) return;
      if (c.v === undefined) {
        var r = T.read(id);
        if (r) answer(c.from, c.a, form, r);
        return;
      }
      if (form.how === 'press' && c.v < 0.5) return; // the release of a momentary button
      if (form.how === 'norm' || form.how === 'native') T.hold(HOLD_MS);
      origin = c.from;
      try { T.write(id, c.v, form.how); } finally { origin = ''; }
    };

    // ---- every change to the subscribers ----

    // Every address form that shows a target, with the reading it carries.
    function addressesOf(id) {
      var t = AM.targets.info(id);
      if (!t) return [];
      if (t.kind === 'btn' || t.kind === 'pad') {
        return [{ a: '/tolva/dock/' + (t.kind === 'btn' ? 'button/' : 'pad/') + (t.index + 1), form: FORMS.button }];
      }
      var pos = drawnStrips().indexOf(t.strip);
      var strips = [oscName(t.strip)].concat(pos >= 0 ? [String(pos + 1)] : []);
      var tails = [];
      if (t.kind === 'fader') tails = [['/fader', FORMS.fader], ['/fader/db', FORMS.faderdb]];
      else if (t.kind === 'mute') tails = [['/mute', FORMS.mute]];
      else if (t.kind === 'pan') tails = [['/pan', FORMS.pan]];
      else if (t.kind === 'send') {
        var k = AUX_ORDER.indexOf(t.extra);
        [oscName(t.extra)].concat(k >= 0 ? [String(k + 1)] : []).forEach(function (aux) {
          tails.push(['/send/' + aux, FORMS.send], ['/send/' + aux + '/db', FORMS.senddb]);
        });
      } else if (t.kind === 'ins') {
        var slot = AM.slotIdx ? AM.slotIdx(t.strip, t.extra) : -1;
        if (slot >= 0) tails = [['/insert/' + (slot + 1) + '/on', FORMS.insert]];
      }
      var out = [];
      strips.forEach(function (s) {
        tails.forEach(function (tail) { out.push({ a: '/tolva/strip/' + s + tail[0], form: tail[1] }); });
      });
      return out;
    }

    // The targets to watch: none while the server is off; the list is taken again when the
    // mirror is replaced or a second has passed, not at every change.
    var watched = [], watchedST = null, watchedAt = 0;
    function watchIds() {
      if (!state || !state.on || !AM.targets) return [];
      var now = Date.now();
      if (watchedST !== AM.ST || now - watchedAt > 1000) {
        watched = AM.targets.list().map(function (t) { return t.id; });
        watchedST = AM.ST;
        watchedAt = now;
      }
      return watched;
    }

    function messagesOf(id, r, to, not) {
      return addressesOf(id).map(function (x) {
        var v = x.form.type === 'i' ? Math.round(r[x.form.read]) : r[x.form.read];
        return { to: to, a: x.a, t: x.form.type, v: [v], not: not };
      });
    }

    function tell(id, r) { messagesOf(id, r, '*', origin).forEach(sendOut); }

    // A new subscriber hears every current value once, so a layout shows the mixer at once.
    function snapshot(to) {
      AM.targets.list().forEach(function (t) {
        var r = AM.targets.read(t.id);
        if (r) messagesOf(t.id, r, to, '').forEach(sendOut);
      });
    }

    if (AM.targets) AM.targets.subscribe(tell, watchIds);

    // ---- commands from the host ----

    function field(x) { return typeof x === 'string' && x.length <= MAX_FIELD ? x : null; }

    // One command as the host delivers it, checked again here: only these members, of these types.
    function tidy(c) {
      if (!c || typeof c !== 'object') return null;
      var out = { from: field(c.from), a: field(c.a), k: field(c.k), s: field(c.s), x: field(c.x) };
      if (out.from === null || out.a === null || out.k === null || out.s === null || out.x === null) return null;
      if (c.v !== undefined) {
        if (typeof c.v !== 'number' || !isFinite(c.v)) return null;
        out.v = c.v;
      }
      return out;
    }

    var outbox = [];
    var flushing = false;

    // Messages to the host go out together, once this turn of the page's work is done.
    function sendOut(msg) {
      outbox.push(msg);
      if (flushing) return;
      flushing = true;
      Promise.resolve().then(function () {
        flushing = false;
        while (outbox.length) call('oscSend', outbox.splice(0, SEND_BATCH));
      });
    }

    function onOsc(payload) {
      var list;
      try { list = JSON.parse(payload); } catch (e) { return; }
      if (!Array.isArray(list) || list.length > MAX_BATCH) return;
      for (var i = 0; i < list.length; i++) {
        var c = tidy(list[i]);
        if (c) AM.oscCommand(c);
      }
    }

    var b = bridge();
    if (b) b.addEventListener('osc', onOsc);
    var btn = byId('osb');
    if (btn) btn.addEventListener('click', openDialog);
    // The server's state is shown only in the connected view's bar (and the dialog opened from it).
    setInterval(function () { if (dialog || document.body.classList.contains('conn')) refresh(); }, STATUS_MS);
  })();
