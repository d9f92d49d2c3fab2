(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== vocal channel strip ====
  // Six effects in a fixed order, each with its own bypass, and the editor of the one selected.

  AM.STRIP_ORDER = ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter'];

  var SHORT = { 'De-Esser': 'De-Ess' };
  // How much of the level each effect's activity bar shows; the EQ shows none.
  var ACTIVITY = { 'Expander': 0.35, 'De-Esser': 0.35, 'Comp': 0.5, 'Limiter': 0.3 };
  var GATE_ON = -52, GATE_OFF = -56, LEVEL_MS = 160;
  var LATENCY = ['Latensi 10,7 ms', 'Latensi 5,3 ms', 'Latensi 2,7 ms', 'Latensi 0 ms (kualitas paling rendah)'];
  var LEARN_HINT = 'Tekan Mulai Learn di ruangan sunyi: tanpa Learn derau hanya sedikit berkurang';
  var TIP = 'Urutan tetap: Denoise, Expander, EQ, De-Esser, Comp, Limiter. Titik hijau = bypass per efek. ' +
    'Denoise: pilihan Latency sama dengan Tolva Lite (bawaan Zero).';

  var tr = AM.util.tr, clamp = AM.util.clamp;

  // Badges are handed over already in the page's language, so the 900 ms repaint leaves them be.
  var DENOISE_BADGES = [
    function (V) { return tr(LATENCY[clamp(Math.round(Number(V('Latency'))) || 0, 0, LATENCY.length - 1)]); },
    function () { return tr(LEARN_HINT); },
  ];

  AM.DENOISE_BADGES = DENOISE_BADGES;

  // The level the display shows, and whether its gate is open: opens above -52 dB, closes
  // below -56 dB, keeps its state in between.
  function stripGate(lit, db) { return db > GATE_ON ? true : db < GATE_OFF ? false : !!lit; }

  // opts: strip (internal strip name, e.g. "Mic 1"; also taken as opts.name or a bare text),
  // suffix ("" for a microphone's own strip, " 7" for one in an insert slot).
  AM.mountStrip = function (host, opts) {
    if (typeof opts === 'string') opts = { strip: opts };
    opts = opts || {};
    var h = AM.h;
    var strip = String(opts.strip !== undefined ? opts.strip : opts.name !== undefined ? opts.name : '');
    var suffix = opts.suffix === undefined || opts.suffix === null ? '' : String(opts.suffix);
    function idOf(fx) { return fx + suffix + '@' + strip; }

    var sel = 0, lit = false;

    host.textContent = '';
    var inFill = h('i'), outFill = h('i');
    var levels = h('div', { class: 'lvr', 'aria-hidden': 'true' },
      h('span', null, 'IN'), h('div', { class: 'lvt' }, inFill), h('span', null, 'OUT'), h('div', { class: 'lvt' }, outFill));

    var slots = AM.STRIP_ORDER.map(function (fx, i) {
      var id = idOf(fx);
      var dot = h('i', { class: 'lt' });
      var light = h('span', { class: 'lta', role: 'switch', 'aria-label': 'Bypass ' + fx, onclick: function (e) {
        e.stopPropagation();
        toggle(i);
      } }, dot);
      var act = h('i');
      var el = h('div', { class: 'sl', role: 'button', tabindex: '0', 'aria-label': fx + ' slot ' + (i + 1), 'data-fx': fx,
        onclick: function () { select(i); },
        onkeydown: function (e) {
          if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); select(i); }
          else if (e.key === 'b' || e.key === 'B') { e.preventDefault(); toggle(i); }
        } },
        h('span', { class: 'sn' }, String(i + 1)), h('b', { 'data-noi18n': '' }, SHORT[fx] || fx), light,
        h('div', { class: 'sa' }, act));
      return { fx: fx, id: id, el: el, light: light, act: act };
    });
    var grid = h('div', { class: 'slg' }, slots.map(function (s) { return s.el; }));
    var chain = h('div', { class: 'chain' }, levels, grid);

    var edHost = h('div', { class: 'sed' });
    var body = h('div', { class: 'body' }, edHost, h('div', { class: 'tip' }, TIP));
    var root = h('div', { class: 'vstrip' }, chain, body);
    host.appendChild(root);

    function paintSlots() {
      slots.forEach(function (s, i) {
        var off = AM.byp(s.id);
        s.el.classList.toggle('on', i === sel);
        s.el.classList.toggle('byp', off);
        s.el.setAttribute('aria-pressed', i === sel ? 'true' : 'false');
        s.light.setAttribute('aria-checked', off ? 'false' : 'true');
      });
      body.classList.toggle('off', AM.byp(slots[sel].id));
    }

    function mountSelected() {
      var s = slots[sel];
      AM.mountEditor(edHost, s.id, s.fx === 'Denoise' ? { badges: DENOISE_BADGES } : {});
    }

    function select(i) {
      if (i === sel && edHost.firstChild) { paintSlots(); return; }
      sel = i;
      paintSlots();
      mountSelected();
    }

    function toggle(i) {
      var s = slots[i], off = !AM.byp(s.id);
      AM.setByp(s.id, off);
      paintSlots();
      paintLevels();
      AM.say(s.fx + (off ? ' bypass' : ' aktif'));
    }

    function amountOf(s) {
      if (s.fx === 'Denoise') return Number(AM.V(s.id, 'Amount')) / 100 || 0;
      return ACTIVITY[s.fx] || 0;
    }

    function paintLevels() {
      var db = typeof AM.meterFn === 'function' ? Number(AM.meterFn(strip)) : -100;
      if (!isFinite(db)) db = -100;
      lit = stripGate(lit, db);
      var frac = lit ? AM.d2p(db) : 0;
      inFill.style.width = Math.round(frac * 100) + '%';
      outFill.style.width = Math.min(100, Math.round(frac * 90)) + '%';
      slots.forEach(function (s) {
        var w = AM.byp(s.id) ? 0 : Math.round(60 * frac * amountOf(s));
        s.act.style.width = clamp(w, 0, 100) + '%';
      });
    }

    paintSlots();
    mountSelected();
    paintLevels();
    var timer = setInterval(function () {
      if (!root.isConnected) { clearInterval(timer); return; }
      paintSlots();   // the phone may have bypassed an effect meanwhile
      paintLevels();
    }, LEVEL_MS);
  };
})();
