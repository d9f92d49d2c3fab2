(function () {
  'use strict';
  var AM = window.AM = window.AM || {};
  var own = AM.util.own, clamp = AM.util.clamp, finite = AM.util.num, tr = AM.util.tr;

  // ==== strip catalogue ====

  // The default display order. `n` is the identity in every key; `head` and `sub` are what the
  // strip shows without a user name (sub null: an input selector stands there instead).
  var STRIPS = [
    { n: 'Mic 1', kind: 'mic', head: 'Mic 1', sub: null, fd: -4, w: 112 },
    { n: 'Mic 2', kind: 'mic', head: 'Mic 2', sub: null, fd: -5.5, w: 112 },
    { n: 'Guest', kind: 'stereo', head: 'Guest', sub: null, fd: 0, w: 88 },
    { n: 'Guest 2', kind: 'stereo', head: 'Guest 2', sub: null, fd: 0, w: 88 },
    { n: 'Channel 5', kind: 'stereo', head: 'Channel 5', sub: null, fd: 0, w: 88 },
    { n: 'Browser', kind: 'music', head: 'Browser', sub: 'Bawaan', fd: -12, w: 88 },
    { n: 'Player', kind: 'music', head: 'Media', sub: 'Internal', fd: -12, w: 88 },
    { n: 'Pad', kind: 'pad', head: 'Pad', sub: 'Sample', fd: 0, w: 88 },
    { n: 'Chorus', kind: 'aux', head: 'Chorus', sub: 'Aux', fd: -14, w: 88 },
    { n: 'Echo', kind: 'aux', head: 'Delay', sub: 'Echo', fd: -10, w: 88 },
    { n: 'Reverb', kind: 'aux', head: 'Reverb', sub: 'Aux', fd: -8, w: 88 },
    { n: 'Harm', kind: 'aux', head: 'Harmony', sub: 'Harmonizer', fd: -10, w: 88 },
    { n: 'Phaser', kind: 'aux', head: 'Phaser', sub: 'Aux', fd: -10, w: 88 },
    { n: 'Flanger', kind: 'aux', head: 'Flanger', sub: 'Aux', fd: -10, w: 88 },
    { n: 'Master', kind: 'out', head: 'Master', sub: 'Out 1/2', fd: 0, w: 122 }
  ];
  var BY_NAME = {};
  STRIPS.forEach(function (s) { BY_NAME[s.n] = s; });

  // The phone's own channel numbering: it orders the mute and meter lists.
  var ENGINE = ['Mic 1', 'Mic 2', 'Browser', 'Player', 'Master', 'Echo', 'Reverb', 'Harm', 'Chorus',
    'Guest', 'Pad', 'SG Link', 'Phaser', 'Flanger', 'Guest 2', 'Channel 5'];

  var AUX = {
    Chorus: { disp: 'Chorus', fx: 'Chorus', sub: 'Aux' },
    Echo: { disp: 'Delay', fx: 'Echo', sub: 'Aux · 100% wet' },
    Reverb: { disp: 'Reverb', fx: 'Reverb', sub: 'Aux · 100% wet' },
    Harm: { disp: 'Harmony', fx: 'Harmonizer', sub: 'Aux · 100% wet' },
    Phaser: { disp: 'Phaser', fx: 'Phaser', sub: 'Aux' },
    Flanger: { disp: 'Flanger', fx: 'Flanger', sub: 'Aux' }
  };
  var CHNUM = { 'Mic 1': 'Channel 1', 'Mic 2': 'Channel 2', 'Guest': 'Channel 3', 'Guest 2': 'Channel 4' };
  // Strips (besides the auxes) that take a user name.
  var NAMED = ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Channel 5', 'Browser', 'Player', 'Pad', 'SG Link', 'Master'];

  AM.STRIPS = STRIPS;
  AM.ENGINE = ENGINE;
  AM.AUXN = AUX;

  // A switch as the phone may send it: 1, true, "1" are on; 0, false, "", "0" off.
  function on(v) {
    if (typeof v === 'string') {
      v = v.trim();
      return v !== '' && v !== 'false' && (isNaN(Number(v)) || Number(v) !== 0);
    }
    return typeof v === 'number' ? v !== 0 && !isNaN(v) : !!v;
  }
  // A number as stored: a finite number or a text that reads as one (null and "" do not).
  function isNum(v) {
    return (typeof v === 'number' && isFinite(v)) || (typeof v === 'string' && v.trim() !== '' && isFinite(Number(v)));
  }
  function g(k, d) { return AM.g(k, d); }
  // Writes that come from the mount itself (conversions, seeds): straight into the mirror, never
  // through the hook, so the phone never hears of them.
  function direct(k, v) {
    AM._put(AM.ST, k, v);
    AM.save();
  }
  function say(t) { AM.say(t); }
  function h() { return AM.h.apply(null, arguments); }
  // A strip name inside a text: never translated (common.js).
  var keep = AM.keep;
  // A text that carries a name, for an attribute of an element the translation leaves alone.
  function trp() { return AM.trParts(Array.prototype.slice.call(arguments)); }
  // The key that names a control of a strip in every build: strip, kind, index.
  function fk(el, n, kind, i) { return AM.ctlKey(el, n + '|' + kind + (i === undefined ? '' : '|' + i)); }

  // "HIDE", "DELCH", "AUXOFF": an array of names or names separated by commas.
  function listOf(v) {
    var a = Array.isArray(v) ? v : typeof v === 'string' ? v.split(',') : [];
    var out = [];
    a.forEach(function (x) { x = String(x).trim(); if (x) out.push(x); });
    return out;
  }

  // ==== names ====

  function userName(n) {
    if (!own.call(AUX, n) && NAMED.indexOf(n) < 0) return '';
    var v = g('NAME|' + n, '');
    return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
  }
  function showsChNum(n) {
    return own.call(CHNUM, n) && (on(g('CHN2', 0)) || on(g('CHR|' + n, 0)));
  }

  // Display name: the user's name, the aux's own name, the channel number, the internal name.
  AM.dispName = function (n) {
    var u = userName(n);
    if (u) return u;
    if (own.call(AUX, n)) return AUX[n].disp;
    if (showsChNum(n)) return CHNUM[n];
    return n;
  };
  function headText(n) {
    if (n === 'Player' && !userName(n)) return 'Media';
    return AM.dispName(n);
  }
  function subLabel(s) {
    if (s.kind === 'aux') return AM.dispName(s.n) === AUX[s.n].fx ? 'Aux' : AUX[s.n].fx;
    return s.sub;
  }
  AM.headText = headText;

  // ==== level and pan readers ====

  function defFader(n) { return BY_NAME[n] ? BY_NAME[n].fd : 0; }
  function readFader(n) { return finite(g('FADER|' + n, defFader(n)), defFader(n)); }
  function readPan(n) { var v = Math.round(Number(g('PAN|' + n, 0))); return isNaN(v) ? 0 : clamp(v, -100, 100); }
  function readWidth(n) { var v = Number(g('SPW|' + n, 100)); return isFinite(v) ? clamp(Math.round(v), 0, 100) : 100; }
  function isStereo(n) { return on(g('SPM|' + n, 0)); }

  // The two edges of the stereo window for pan p and width w.
  function stereoWindow(p, w) {
    var L, R;
    if (w >= 99.99) {
      if (p <= 0) { L = -100; R = 100 + 2 * p; } else { R = 100; L = -100 + 2 * p; }
    } else {
      L = p - w; R = p + w;
      if (L < -100) { R += -100 - L; L = -100; }
      if (R > 100) { L -= R - 100; R = 100; }
    }
    function fix(x) { return clamp(Math.round(x * 10) / 10 + 0, -100, 100); }
    return [fix(L), fix(R)];
  }
  AM.stereoWindow = stereoWindow;

  function panText(v) { return v === 0 ? 'C' : v < 0 ? 'L' + Math.abs(v) : 'R' + v; }
  AM.panText = panText;

  // Value box text: one decimal, no plus sign.
  function boxText(db) {
    if (db <= -60) return '-inf dB';
    var r = Math.round(db * 10) / 10 + 0;
    return r.toFixed(1) + ' dB';
  }

  // ==== page-wide values ====

  // The locked strips, rebuilt from "LOCKS" at every mount; fader, pan and paste consult it.
  var LOCKED = [];
  AM.isLocked = function (n) { return LOCKED.indexOf(n) >= 0; };
  var browserDb = -12;

  // ==== mixer ====

  AM.mountMixer = function (host, land, opts) {
    opts = opts || {};
    var mountArgs = [host, land, opts];
    if (!AM.ST) AM.ST = {};
    var focused = AM.focusKey(host);

    // Mic send levels that older versions kept as percentages become dB.
    convertSends();

    // Fader height and width scale, each within its range.
    var F = Number(opts.fdH);
    F = isFinite(F) && opts.fdH !== null && opts.fdH !== '' ? clamp(Math.round(F), 150, 700) : 300;
    var SEG = Math.round(F / 4.7);
    var W = Number(opts.wScale);
    W = isFinite(W) && opts.wScale !== null && opts.wScale !== '' ? clamp(W, 1, 2) : 1;

    // The frame: placeholder, sheet with its empty row, send pop-up, overlay panel.
    while (host.firstChild) host.removeChild(host.firstChild);
    host.classList.add('mxh');
    if (land) host.classList.add('land');
    var row = h('div', { class: 'gr' });
    var sheet = h('div', { class: 'sh', style: 'transition:none;box-shadow:none' }, row);
    var pop = h('div', { class: 'pop', 'aria-hidden': 'true' });
    var panel = makePanel();
    host.appendChild(h('div', { class: 'bvh', hidden: true }));
    host.appendChild(sheet);
    host.appendChild(pop);
    host.appendChild(panel.el);

    // Locks; names are read by AM.dispName from the mirror as they are drawn.
    LOCKED = [];
    var locks = g('LOCKS', null);
    if (Array.isArray(locks)) locks.forEach(function (x) { x = String(x); if (LOCKED.indexOf(x) < 0) LOCKED.push(x); });
    browserDb = readFader('Browser');

    // Insert slots stored by older layouts, in today's keys; the Guest 2 pan seed.
    normaliseSlots();
    if (!own.call(AM.ST, 'SPM|Guest 2') && on(g('SPM|Guest', 0))) {
      direct('SPM|Guest 2', 1); direct('SPW|Guest 2', 100); direct('SPL|Guest 2', -100); direct('SPR|Guest 2', 100);
    }

    // The strip list.
    var add5 = on(g('ADD5', 0));
    if (add5 && !own.call(AM.ST, 'INPUT|Channel 5')) direct('INPUT|Channel 5', 0);
    var hide = listOf(g('HIDE', '')), delch = listOf(g('DELCH', '')), auxoff = listOf(g('AUXOFF', ''));
    auxoff.forEach(function (a) { direct('AUXOFF|' + a, 1); });
    var list = STRIPS.filter(function (s) {
      if (s.n === 'Master') return true;
      if (s.n === 'Channel 5' && !add5) return false;
      if (hide.indexOf(s.n) >= 0 || delch.indexOf(s.n) >= 0) return false;
      if (s.kind === 'aux' && auxoff.indexOf(s.n) >= 0) return false;
      return true;
    });

    // The insert slots of each strip.
    DRAWN = {};
    list.forEach(function (s) { resolveSlots(s.n); });

    // The strip order saved on this computer (Master keeps its last place).
    list = applySavedOrder(list);

    // measuring: the session's measuring pass (its class meas on the host), which reads only sizes.
    var ctx = { F: F, SEG: SEG, W: W, row: row, pop: pop, panel: panel, strips: {}, bars: [],
      measuring: host.classList.contains('meas') };

    // The strips.
    list.forEach(function (s) {
      var el = buildStrip(s, ctx);
      row.appendChild(el);
    });
    stripMenuPlace(ctx);

    // Meters.
    startMeters(ctx, sheet);

    // The sheet is open from the first frame.
    sheet.classList.add('open');

    // Mutes from the phone, bound to the buttons this mount drew.
    AM.syncMutes = function (flags) {
      flags = flags || [];
      for (var i = 0; i < ENGINE.length; i++) {
        var n = ENGINE[i], want = flags[i] ? 1 : 0;
        if ((on(g('MUTE|' + n, 0)) ? 1 : 0) !== want) direct('MUTE|' + n, want);
        if (ctx.strips[n]) ctx.strips[n].paintMute();
      }
    };

    // Name and insert blocks of one height across the row; wheel and drag scrolling.
    equalise(row);
    scrollRow(row);

    AM.mixerRow = row;
    AM.redrawMixer = function (focusStrip, slot) { redraw(host, mountArgs, focusStrip, slot); };
    if (focused) AM.refocus(host, focused);

    return {
      open: panel.open,
      openEditor: panel.openEditor,
      openStrip: panel.openStrip,
      panel: panel,
      setLock: function (n, flag) { setLock(ctx, n, !!flag, false); },
      setBrowser: function (db) { if (ctx.strips.Browser) ctx.strips.Browser.setFader(db); },
      setFader: function (n, db) { if (ctx.strips[n]) ctx.strips[n].setFader(db); },
      equalise: function () { equalise(row); }
    };
  };

  function applySavedOrder(list) {
    var saved = null;
    try { saved = JSON.parse(localStorage.getItem('tolva_chord') || 'null'); } catch (e) { saved = null; }
    if (!Array.isArray(saved)) return list;
    var rest = list.filter(function (s) { return s.n !== 'Master'; });
    var master = list.filter(function (s) { return s.n === 'Master'; });
    var out = [];
    saved.forEach(function (n) {
      for (var i = 0; i < rest.length; i++) {
        if (rest[i].n === n) { out.push(rest[i]); rest.splice(i, 1); return; }
      }
    });
    return out.concat(rest, master);
  }

  // ---- one strip ----

  function buildStrip(s, ctx) {
    var n = s.n, F = ctx.F;
    var width = Math.round(s.w * ctx.W);
    var style = 'width:' + width + 'px';
    if (s.kind === 'aux') style += ';border-top:2px solid #70a0e0';
    if (n === 'Master') style += ';border-top:2px solid #e0c040';
    if (n === 'Chorus' || n === 'Master') style += ';margin-left:10px';
    var el = h('div', { class: 'c', 'data-cn': n, style: style });
    var api = {};
    ctx.strips[n] = api;

    // Name block: header, sub-label or input selector, mute, remove.
    var nm = h('div', { class: 'nm' }, h('b', { 'data-noi18n': '' }, headText(n)));
    if (s.sub === null) nm.appendChild(inputSelector(s, width));
    else nm.appendChild(h('span', null, subLabel(s)));
    var ig = h('div', { class: 'ig' });
    var sg = n === 'Master' ? null : h('div', { class: 'sg', style: 'height:' + F + 'px' });
    var fd = h('div', { class: 'fd', style: 'height:' + F + 'px' });
    var mid = h('div', { class: 'mid' }, sg, fd);
    var cr = h('div', { class: 'cr' });
    el.appendChild(nm);
    el.appendChild(ig);
    el.appendChild(mid);
    el.appendChild(cr);

    // The send rows set no size (the column is F tall, the strip's width its own): a measuring
    // pass leaves them out.
    if (sg && !ctx.measuring) fillSends(sg, n, ctx);
    fillInserts(ig, n, ctx);

    var fader = makeFader(s, fd, ctx);
    api.setFader = fader.set;
    fd.appendChild(meterWell(n, ctx));
    cr.appendChild(makePan(s));
    cr.appendChild(h('div', { class: 'flr' }, lockButton(s, ctx, fader), fader.box));
    var mute = muteButton(s);
    api.paintMute = mute.paint;
    nm.appendChild(mute.el);
    if (n === 'Channel 5') nm.appendChild(removeButton());
    api.el = el;
    return el;
  }

  // ---- input selectors ----

  var MIC_INPUTS = [[0, 'In 1'], [1, 'In 2'], [2, 'In 1+2']];
  var STEREO_INPUTS = (function () {
    var a = [[-1, 'Mati']], k;
    for (k = 0; k < 4; k++) a.push([k, 'Stereo In ' + (2 * k + 1) + '/' + (2 * k + 2)]);
    for (k = 0; k < 8; k++) a.push([10 + k, 'Mono In ' + (k + 1)]);
    for (k = 0; k < 4; k++) a.push([20 + k, 'Mono In ' + (2 * k + 1) + '+' + (2 * k + 2)]);
    return a;
  })();

  function inputSelector(s, width) {
    var n = s.n, mic = s.kind === 'mic', d = AM.dispName(n);
    var key = 'INPUT|' + n, dflt = n === 'Mic 1' ? 0 : n === 'Mic 2' ? 1 : -1;
    // A microphone's texts carry its display name: the selector translates its own texts.
    var sel = fk(noTr(h('select', {
      class: 'isel', 'aria-label': trp('Input ', keep(mic ? d : n)),
      title: mic ? trp('Input untuk ', keep(d), ': In 1, In 2 atau In 1+2 (digabung). In 1+2 = suara tetap masuk ke ',
        keep(d), ' walaupun interface menukar kanal')
        : trp('Input ' + n + ': stereo (pasangan), mono (satu input) atau mono 1+2 digabung, atau Mati'),
      style: 'max-width:' + Math.max(0, width - 22) + 'px'
    })), n, 'input');
    var texts = {};   // option value -> its text as written
    function stored() { return Math.round(finite(g(key, dflt), NaN)); }
    function wanted() {
      var opts = (mic ? MIC_INPUTS : STEREO_INPUTS).slice(), v = stored();
      if (!mic && !opts.some(function (o) { return o[0] === v; })) opts.push([isNaN(v) ? String(g(key, '')) : v, 'In ?']);
      return opts;
    }
    function shown() { return Array.prototype.map.call(sel.options, function (o) { return o.value; }).join(','); }
    function refresh() {
      var opts = wanted();
      opts.forEach(function (o) { texts[String(o[0])] = o[1]; });
      if (opts.map(function (o) { return String(o[0]); }).join(',') !== shown()) {
        while (sel.firstChild) sel.removeChild(sel.firstChild);
        opts.forEach(function (o) { sel.appendChild(h('option', { value: String(o[0]) }, tr(o[1]))); });
      }
      var v = String(stored()), idx = -1;
      for (var i = 0; i < sel.options.length; i++) if (sel.options[i].value === v) idx = i;
      if (idx < 0 && !mic) idx = sel.options.length - 1;   // the "In ?" entry of a non-number
      sel.selectedIndex = idx;
    }
    refresh();
    ['pointerdown', 'mousedown', 'click', 'dblclick'].forEach(function (t) {
      sel.addEventListener(t, function (e) { e.stopPropagation(); });
    });
    sel.addEventListener('change', function () {
      var o = sel.options[sel.selectedIndex];
      if (!o) return;
      AM.p(key, Math.round(Number(o.value)));
      say(['Input ', keep(mic ? AM.dispName(n) : n), ' ' + (own.call(texts, o.value) ? texts[o.value] : o.textContent)]);
    });
    if (!mic) {
      sel.addEventListener('focus', refresh);
      sel.addEventListener('pointerdown', refresh);
      // The list is offered anew while it sits in the page, the stored choice re-selected.
      var timer = setInterval(function () {
        if (!sel.isConnected) { clearInterval(timer); return; }
        if (document.activeElement !== sel) refresh();
      }, 2000);
    }
    return sel;
  }

  // ---- Channel 5 remove button ----

  function removeButton() {
    var armed = false, lapse = 0;
    var b = fk(h('button', { type: 'button', class: 'rm5', title: 'Hapus Channel 5', 'aria-label': 'Hapus Channel 5' }, '×'),
      'Channel 5', 'rm5');
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      if (!armed) {
        armed = true;
        b.classList.add('armed');
        say('Ketuk sekali lagi untuk menghapus Channel 5');
        lapse = setTimeout(function () { armed = false; b.classList.remove('armed'); }, 3000);
        return;
      }
      clearTimeout(lapse);
      armed = false;
      AM.p('ADD5', 0);
      AM.p('INPUT|Channel 5', -1);
      if (AM.redrawMixer) AM.redrawMixer();
      say('Channel 5 dihapus');
    });
    return b;
  }

  // ---- overlay panel ----

  // The panel remembers the insert its editor shows (null: opened without a slot); the two
  // header buttons act on that insert through its own operations:
  // { on(): bool, toggle(): void, remove(): void, held(): bool (still sits in a drawn slot) }.
  function makePanel() {
    var title = h('b', { class: 'ot', 'data-noi18n': '' });
    var sub = h('small', { class: 'os' });
    var oby = h('button', { type: 'button', class: 'by oby', hidden: true }, 'Aktif');
    var oby2 = h('button', { type: 'button', class: 'by oby2', title: 'Kosongkan slot ini',
      'aria-label': 'Kosongkan slot ini', hidden: true }, 'Kosongkan');
    var close = h('button', { type: 'button', class: 'cl', 'aria-label': 'Tutup editor' }, '✕');
    var body = h('div', { class: 'obody body' });
    var el = h('div', { class: 'ov' },
      h('div', { class: 'hd' }, h('div', { class: 'ohd' }, title, sub), oby, oby2, close), body);
    close.addEventListener('click', function () { shut(true); });
    // Closed, the panel is out of sight, the tab order and the accessibility tree (style sheet);
    // the keyboard focus returns to the control that opened it, or to the one that replaced it.
    function shut(refocus) {
      var back = AM.twin(panel.back);
      var inside = el.contains(document.activeElement);
      el.classList.remove('open');
      panel.back = null;
      if (refocus && inside && back && back.focus) back.focus({ preventScroll: true });
    }
    var panel = {
      el: el, title: title, sub: sub, oby: oby, oby2: oby2, close: close, body: body, ins: null,
      // Fill and show: text for title and subtitle, fill(body) for the contents, and the
      // insert the header buttons act on (none: both hidden; opts.noBypass hides only .oby).
      open: function (t, st, fill, ins, noBypass) {
        title.textContent = t == null ? '' : String(t);
        sub.textContent = st == null ? '' : String(st);
        panel.ins = ins || null;
        if (!el.contains(document.activeElement)) {
          panel.back = document.activeElement;
          // A rebuild that does not wait for the panel (a resize) closes it: the focus then
          // goes to the control that opened it.
          var bk = panel.back && panel.back.getAttribute ? panel.back.getAttribute('data-fk') : null;
          if (bk) el.setAttribute('data-fkb', bk); else el.removeAttribute('data-fkb');
        }
        paintHeader(noBypass);
        while (body.firstChild) body.removeChild(body.firstChild);
        if (typeof fill === 'function') fill(body);
        el.classList.add('open');
        close.focus({ preventScroll: true });
      },
      back: null,
      shut: function () { shut(true); }
    };
    function paintHeader(noBypass) {
      var ins = panel.ins;
      oby.hidden = !ins || !!noBypass;
      oby2.hidden = !ins || !ins.held();
      if (ins && !noBypass) {
        var lit = ins.on();
        oby.textContent = lit ? 'Aktif' : 'Bypass';
        oby.classList.toggle('off', !lit);
        oby.setAttribute('aria-pressed', lit ? 'true' : 'false');
      }
    }
    oby.addEventListener('click', function () {
      var ins = panel.ins;
      if (!ins) return;
      ins.toggle();
      paintHeader(false);
      say(ins.on() ? 'Insert aktif' : 'Insert bypass');
    });
    oby2.addEventListener('click', function () {
      var ins = panel.ins;
      el.classList.remove('open');
      if (ins) ins.remove();
    });
    // The editors: one plug-in instance, or a channel strip.
    // opts: badges (for the editor), before(body) (rows above the editor), ins (see above).
    panel.openEditor = function (id, t, st, opts) {
      var ed = null;
      opts = opts || {};
      panel.open(t, st, function (b) {
        if (typeof opts.before === 'function') opts.before(b);
        var edHost = b;
        if (opts.before) { edHost = h('div', { class: 'obed' }); b.appendChild(edHost); }
        ed = AM.mountEditor(edHost, id, { badges: opts.badges });
      }, opts.ins);
      return ed;
    };
    panel.openStrip = function (strip, suffix, st, ins) {
      panel.open('Channel Strip', st, function (b) {
        AM.mountStrip(b, { strip: strip, suffix: suffix || '' });
      }, ins, true);
    };
    return panel;
  }

  // ---- editor badges and the aux editors ----

  function idx(V, n) { return Math.round(Number(V(n))); }
  // Live texts in the page's language, chosen by the plug-in name before the at sign, exactly.
  var BADGES = {
    Echo: [function (V) { return tr(idx(V, 'Base') === 1 ? 'Tempo belum terdeteksi' : 'Waktu manual'); }],
    Harm: [function (V) { return tr(idx(V, 'Key Mode') === 1 ? 'Mendengarkan musik untuk mencari nada...' : 'Nada manual'); }],
    Chorus: [function (V) { return tr(idx(V, 'Sync') === 1 ? 'Tempo ikut deteksi' : 'Tempo bebas'); }]
  };
  function badgesOf(id) {
    var name = String(id).split('@')[0];
    if (name === 'Denoise') return AM.DENOISE_BADGES || [];
    return own.call(BADGES, name) ? BADGES[name] : [];
  }
  function catTitle(name) {
    var pl = AM.PL || {};
    return own.call(pl, name) && pl[name].title ? pl[name].title : name;
  }

  // An aux's own effect in the panel: from its slot (ins given) or from a send menu (ins null,
  // both header buttons hidden). The aux's own instance id is its internal name.
  function openAuxEditor(panel, aux, ins) {
    return panel.openEditor(aux, catTitle(aux), AUX[aux].sub, {
      badges: badgesOf(aux), ins: ins,
      before: aux === 'Harm' ? harmKeyRow : null
    });
  }

  // ---- pick list ----

  // A modal list over the whole page: rows of {text, tip, action}. It lives in the document
  // body, so a rebuild of the mixer under it leaves it alone. At most one is open.
  var SEARCH_FROM = 8;
  var openPick = null;
  var pickSeq = 0;

  function pickList(title, rows) {
    if (openPick) openPick.close();
    var back = document.activeElement;
    var shade = h('div', { class: 'pkb' });
    // The title may carry a strip name: it translates itself and names the list.
    var tid = 'pkt' + (++pickSeq);
    var box = h('div', { class: 'pk', role: 'menu', 'aria-labelledby': tid },
      noTr(h('div', { class: 'pkt', id: tid }, AM.trParts(title))));
    var items = [], search = null;
    shade.appendChild(box);

    function close() {
      if (openPick !== pick) return;
      openPick = null;
      if (shade.parentNode) shade.parentNode.removeChild(shade);
      var to = AM.twin(back);
      if (to && typeof to.focus === 'function') to.focus({ preventScroll: true });
    }
    function choose(r) { close(); if (typeof r.action === 'function') r.action(); }
    function visible() { return items.filter(function (it) { return !it.el.hidden; }); }
    function step(el, dir) {
      var vis = visible(), i = -1;
      for (var k = 0; k < vis.length; k++) if (vis[k].el === el) i = k;
      var j = i + dir;
      if (j >= 0 && j < vis.length) vis[j].el.focus();
      else if (j < 0 && search) search.focus();
    }

    if (rows.length >= SEARCH_FROM) {
      search = h('input', { type: 'text', class: 'pks', placeholder: 'Cari plug-in', 'aria-label': 'Cari plug-in',
        title: 'Ketik nama plug-in untuk mencari', autocomplete: 'off', spellcheck: 'false' });
      search.addEventListener('input', function () {
        var q = search.value.trim().toLowerCase(), n = 0;
        items.forEach(function (it) {
          var show = it.low.indexOf(q) >= 0;
          it.el.hidden = !show;
          if (show) n++;
        });
        say(n + ' plug-in cocok');
      });
      search.addEventListener('keydown', function (e) {
        var vis = visible();
        if (e.key === 'ArrowDown') { e.preventDefault(); if (vis.length) vis[0].el.focus(); }
        else if (e.key === 'Enter') { e.preventDefault(); if (vis.length === 1) choose(vis[0].row); }
      });
      box.appendChild(search);
    }
    // A row's text and tip may carry names as well: each row translates its own texts.
    rows.forEach(function (r) {
      var text = AM.trParts(r.text);
      var el = noTr(h('div', { class: 'pki', role: 'menuitem', tabindex: '0', title: r.tip ? AM.trParts(r.tip) : text }, text));
      var it = { el: el, row: r, low: AM.plain(r.text).toLowerCase() };
      el.addEventListener('click', function (e) { e.stopPropagation(); choose(r); });
      el.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); choose(r); }
        else if (e.key === 'ArrowDown') { e.preventDefault(); step(el, 1); }
        else if (e.key === 'ArrowUp') { e.preventDefault(); step(el, -1); }
      });
      items.push(it);
      box.appendChild(el);
    });
    box.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(); }
    });
    shade.addEventListener('click', function (e) { if (e.target === shade) close(); });
    // Presses inside the list never reach the mixer's own gestures under it.
    shade.addEventListener('pointerdown', function (e) { e.stopPropagation(); });

    var pick = { el: shade, box: box, close: close };
    openPick = pick;
    document.body.appendChild(shade);
    if (items.length) items[0].el.focus(); else if (search) search.focus();
    return pick;
  }
  AM._pickList = pickList;

  // ==== insert slots ====

  var NSLOT = 6;
  // Built-in plug-ins by strip: code, name, default on state. The first six are the defaults of
  // slots 0 … 5; a microphone's later six are reachable by name only.
  function B(c, n, d) { return { c: c, n: n, on: d }; }
  var CS_FX = ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter'];
  var MIC_BUILT = [B('Vocal', 'Channel Strip', 1), B('Tune', 'Pitch Corrector', 0), B('DIST', 'Distortion', 0),
    B('Mega', 'Megaphone', 0), B('Trem', 'Tremolo', 0), B('Pan', 'AutoPan', 0)]
    .concat(CS_FX.map(function (n) { return B(n, n, 1); }));
  var MUSIC_BUILT = [B('TRANS', 'Transposer', 0), B('EQ', 'EQ', 1), B('WIDE', 'Stereo Wider', 1), B('DUCK', 'Ducking', 1)];
  var AUX_CODE = { Chorus: 'CHO', Echo: 'ECHO', Reverb: 'REV', Harm: 'HARM', Phaser: 'PHA', Flanger: 'FLA' };
  var BUILT = {
    'Mic 1': MIC_BUILT, 'Mic 2': MIC_BUILT, 'Browser': MUSIC_BUILT, 'Player': MUSIC_BUILT,
    'Pad': [B('DUCK', 'padduck', 1)],
    'Master': [B('EQ', 'EQ', 1), B('MB', 'Multiband', 1), B('BASS', 'Bass Booster', 1), B('LIM', 'Limiter', 1)]
  };
  Object.keys(AUX_CODE).forEach(function (a) { BUILT[a] = [B(AUX_CODE[a], a, 1), B('EQ', 'EQ', 0)]; });
  function builtins(n) { return own.call(BUILT, n) ? BUILT[n] : []; }
  function isMic(n) { return n === 'Mic 1' || n === 'Mic 2'; }

  var PLUGINS = ['EQ', 'Comp', 'Limiter', 'De-Esser', 'Expander', 'Megaphone', 'Distortion', 'Stereo Wider',
    'Multiband', 'Bass Booster', 'Tremolo', 'AutoPan', 'Phaser', 'Flanger', 'Plurion', 'Feedback Killer',
    'Hum Remover', 'Denoise', 'Ducking', 'Pitch Corrector', 'Transposer', 'Echo', 'Reverb', 'Harm', 'Chorus',
    'Meter Suite', 'Channel Strip'];
  var ONCE = { 'Meter Suite': 1, 'Channel Strip': 1 };
  var HEAVY = { 'Multiband': 1, 'Feedback Killer': 1 };
  var LOAD = 'sedang';
  function baseName(name) { return String(name).replace(/ \d+$/, ''); }
  function suffixOf(name) { var m = / \d+$/.exec(name); return m ? m[0] : ''; }
  function inList(name) { return PLUGINS.indexOf(name) >= 0; }

  function builtinNamed(n, name) {
    var b = builtins(n);
    for (var i = 0; i < b.length; i++) if (b[i].n === name) return b[i];
    return null;
  }
  // The built-in display name of a code or name on a microphone, for older layouts.
  function micCode(name) {
    for (var i = 0; i < MIC_BUILT.length; i++) if (MIC_BUILT[i].n === name || MIC_BUILT[i].c === name) return MIC_BUILT[i].c;
    return null;
  }

  var SLOT_MAX_TEXT = 64;
  // A slot value as stored: null when absent; any other type than a short text or a number
  // reads as a name that no strip accepts.
  function slotVal(n, q) {
    var k = 'SLOT|' + n + '|' + q;
    if (!own.call(AM.ST, k)) return null;
    var v = AM.ST[k];
    if (typeof v === 'number' && isFinite(v)) return String(v);
    return typeof v === 'string' && v.length <= SLOT_MAX_TEXT ? v : '\u0000';
  }
  function insKey(n, c) { return 'INS|' + n + '|' + c; }
  function drop(k) { if (own.call(AM.ST, k)) { delete AM.ST[k]; if (AM.save) AM.save(); } }

  // ---- older layouts ----

  var FRESH_PREFIXES = ['SLOT|', 'INS|', 'SEND|', 'FADER|', 'SSL|', 'ORD|'];
  var OLD_MIC_DEFAULT = ['Channel Strip', 'Pitch Corrector', 'Distortion', 'Megaphone', 'Tremolo', 'AutoPan'];

  // Insert-slot keys of older layouts rewritten to today's.
  function normaliseSlots() {
    if (!own.call(AM.ST, 'DEF106')) defaultLayout();
    ['Mic 1', 'Mic 2'].forEach(function (mic) {
      if (!own.call(AM.ST, 'SPLIT|' + mic)) splitStrip(mic);
      if (!own.call(AM.ST, 'SIX|' + mic)) sixSlots(mic);
      if (!own.call(AM.ST, 'CSBACK|' + mic)) stripBack(mic);
    });
  }

  // A fresh state keeps only the microphones' channel strip and the aux strips' defaults.
  function defaultLayout() {
    var fresh = !Object.keys(AM.ST).some(function (k) {
      return FRESH_PREFIXES.some(function (p) { return k.lastIndexOf(p, 0) === 0; });
    });
    if (fresh) {
      ['Mic 1', 'Mic 2'].forEach(function (m) { for (var q = 1; q < NSLOT; q++) direct('SLOT|' + m + '|' + q, '-'); });
      ['Browser', 'Player', 'Pad', 'SG Link', 'Master'].forEach(function (s) {
        for (var q = 0; q < NSLOT; q++) direct('SLOT|' + s + '|' + q, '-');
      });
    }
    direct('DEF106', 1);
  }

  function onAt(n, c, d) { return on(g(insKey(n, c), d)); }
  function writeSlots(mic, names, upTo) {
    for (var q = 0; q < upTo; q++) direct('SLOT|' + mic + '|' + q, q < names.length ? names[q] : '-');
  }
  // The name a slot's plug-in keeps its on state under.
  function stateCode(mic, name) { return micCode(name) || name; }

  // The channel strip split into its six effects, over up to twelve slots.
  function splitStrip(mic) {
    var names = [];
    for (var q = 0; q < NSLOT; q++) {
      var v = slotVal(mic, q);
      if (v === null) v = OLD_MIC_DEFAULT[q];
      if (v === '-') continue;
      if (v === 'Channel Strip') names.push.apply(names, CS_FX); else names.push(v);
    }
    writeSlots(mic, names.slice(0, 12), 12);
    if (!onAt(mic, 'Vocal', 1)) CS_FX.forEach(function (fx) { direct(insKey(mic, fx), 0); });
    direct(insKey(mic, 'Vocal'), 1);
    var ord = g('ORD|' + mic, null);
    if (typeof ord === 'string' && ord) {
      var out = [];
      ord.split(',').forEach(function (c) { if (c === 'Vocal') out.push.apply(out, CS_FX); else out.push(c); });
      direct('ORD|' + mic, out.join(','));
    }
    direct('SPLIT|' + mic, 1);
  }

  // Plug-ins beyond the sixth slot move into the free ones; one that finds no place is switched off.
  function sixSlots(mic) {
    var a = [];
    for (var q = 0; q < 12; q++) a.push(slotVal(mic, q));
    for (q = 6; q < 12; q++) {
      var v = a[q];
      if (v === null || v === '-') continue;
      var free = a.slice(0, NSLOT).indexOf('-');
      if (free >= 0) a[free] = v;
      else direct(insKey(mic, stateCode(mic, v)), 0);
    }
    for (q = 0; q < NSLOT; q++) if (a[q] !== null) direct('SLOT|' + mic + '|' + q, a[q]);
    for (q = 6; q < 12; q++) drop('SLOT|' + mic + '|' + q);
    direct('SIX|' + mic, 1);
  }

  // The six effects side by side become one channel strip again.
  function stripBack(mic) {
    var names = [];
    for (var q = 0; q < 12; q++) {
      var v = slotVal(mic, q);
      if (v === null && q < NSLOT) v = OLD_MIC_DEFAULT[q];
      if (v !== null && v !== '-') names.push(v);
    }
    var all = CS_FX.every(function (fx) { return names.indexOf(fx) >= 0; });
    if (all) {
      var out = [], placed = false;
      names.forEach(function (v) {
        if (CS_FX.indexOf(v) < 0) { out.push(v); return; }
        if (!placed) { out.push('Channel Strip'); placed = true; }
      });
      writeSlots(mic, out, NSLOT);
      for (q = 6; q < 12; q++) drop('SLOT|' + mic + '|' + q);
      out.slice(NSLOT).forEach(function (v) { direct(insKey(mic, stateCode(mic, v)), 0); });
      var any = CS_FX.some(function (fx) { return onAt(mic, fx, 1); });
      CS_FX.forEach(function (fx) { direct(insKey(mic, fx), 1); });
      direct(insKey(mic, 'Vocal'), any ? 1 : 0);
    }
    direct('CSBACK|' + mic, 1);
  }

  // ---- resolving ----

  // The slots of the strips this mount draws: strip -> { slots: six resolved slots (null or
  // {c, n, on, user, q}), order: the same in the order the buttons stand, btns, ctx }.
  var DRAWN = {};

  // Any name whose base is in the list; on a microphone the bare built-in names never get here,
  // since they resolve to its built-ins first.
  function accepted(name) { return inList(baseName(name)); }

  function resolveStrip(n) {
    var b = builtins(n), seen = {}, out = [];
    for (var q = 0; q < NSLOT; q++) {
      var v = slotVal(n, q), e = null;
      if (v === null) e = b[q] || null;
      else if (v !== '-') {
        var bi = builtinNamed(n, v);
        if (bi) e = bi;
        else if (accepted(v)) e = { c: v, n: v, on: 1, user: true };
      }
      if (e && own.call(seen, e.n)) e = null;
      if (e) {
        seen[e.n] = true;
        e = { c: e.c, n: e.n, on: e.on, user: !!e.user, q: q };
      }
      out.push(e);
    }
    return out;
  }

  // The buttons' order: the stored slots, or for an older layout the order listed in "ORD".
  function drawnOrder(n, slots) {
    var ord = g('ORD|' + n, null);
    if (typeof ord !== 'string' || !ord || slotVal(n, 0) !== null) return slots.slice();
    var codes = ord.split(',').map(function (c) { return c.trim(); });
    var filled = slots.filter(Boolean), empty = slots.filter(function (e) { return !e; });
    var moving = filled.filter(function (e) { return e.c !== 'TRANS'; });
    var rank = function (e) { var i = codes.indexOf(e.c); return i < 0 ? codes.length : i; };
    var sorted = moving.map(function (e, i) { return { e: e, i: i }; })
      .sort(function (a, c) { return (rank(a.e) - rank(c.e)) || (a.i - c.i); })
      .map(function (x) { return x.e; });
    var k = 0;
    return filled.map(function (e) { return e.c === 'TRANS' ? e : sorted[k++]; }).concat(empty);
  }

  // The six insert slots of a strip.
  function resolveSlots(n) {
    var slots = resolveStrip(n);
    slots.forEach(function (e) { if (e && !own.call(AM.ST, insKey(n, e.c))) direct(insKey(n, e.c), e.on); });
    DRAWN[n] = { slots: slots, order: drawnOrder(n, slots), btns: [], ctx: null };
  }

  function isOn(n, e) { return on(g(insKey(n, e.c), e.on)); }
  function isStrip(e) { return e.n === 'Channel Strip'; }
  // What the user reads for a plug-in in texts: the channel strip and the Pad's music ducking by
  // their own names, anything else by its name with its number.
  function label(e) { return e.c === 'Vocal' ? 'Channel Strip' : e.n === 'padduck' ? 'Ducking musik' : e.n; }
  function spoken(c) { return c === 'Vocal' ? 'Channel Strip' : c; }

  AM.slotIdx = function (n, code) {
    var d = own.call(DRAWN, n) ? DRAWN[n] : null;
    if (!d || !d.ctx) return -1;
    for (var i = 0; i < d.order.length; i++) if (d.order[i] && d.order[i].c === String(code)) return i;
    return -1;
  };
  AM.slotDel = function (n, code) {
    var i = AM.slotIdx(n, code);
    if (i >= 0) removeAt(n, i);
  };

  // ---- slot buttons ----

  var SLOT_HOLD_MS = 450, DRAG_PX = 10;

  // The insert buttons above the middle row.
  function fillInserts(ig, n, ctx) {
    var d = DRAWN[n];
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
    var d = DRAWN[n];
    if (!d || !d.ctx) return;
    var lit = !isOn(n, e);
    AM.p(insKey(n, e.c), lit ? 1 : 0);
    d.btns.forEach(function (b) { if (b._slot === e && b._paint) b._paint(); });
    say(spoken(e.c) + (lit ? ' aktif' : ' bypass'));
  }

  // Hold to lift; once lifted, a drag moves the plug-in among the strip's slots.
  function holdAndDrag(b, n, e, d) {
    var st = null;
    function clear() {
      if (!st) return;
      clearTimeout(st.timer);
      b.classList.remove('lift', 'drag');
      b.style.transform = '';
      b._lifted = false;
      st = null;
    }
    b.addEventListener('pointerdown', function (ev) {
      if (ev.pointerType === 'mouse' && ev.button !== 0) return;
      var r = AM.visualRect(b);
      st = { id: ev.pointerId, x: ev.clientX, y: ev.clientY, ox: ev.clientX - r.left, oy: ev.clientY - r.top,
        lifted: false, dragged: false, timer: 0 };
      st.timer = setTimeout(function () {
        if (!st) return;
        st.lifted = true;
        b._lifted = true;
        b.classList.add('lift');
        try { b.setPointerCapture(st.id); } catch (err) { /* pointer already gone */ }
        say(e.n + ': lepas = menu hapus' + ', geser = pindah');
      }, SLOT_HOLD_MS);
    });
    // Leaving the button before the hold cancels it; moving within it does not.
    b.addEventListener('pointerleave', function (ev) { if (st && !st.lifted && ev.pointerId === st.id) clear(); });
    b.addEventListener('pointermove', function (ev) {
      if (!st || !st.lifted || ev.pointerId !== st.id) return;
      if (!st.dragged && Math.abs(ev.clientX - st.x) + Math.abs(ev.clientY - st.y) < DRAG_PX) return;
      if (!st.dragged) { st.dragged = true; b.classList.add('drag'); }
      var over = buttonAt(d, b, ev.clientX, ev.clientY);
      if (over) moveButton(d, b, d.btns.indexOf(over));
      follow(b, st, ev);
    });
    b.addEventListener('pointerup', function (ev) {
      if (!st || ev.pointerId !== st.id) return;
      var was = st;
      clear();
      if (was.dragged) { saveSlotOrder(n, d); redrawAt(n, null, 0); }
      else if (was.lifted) removeMenu(n, e);
    });
    b.addEventListener('pointercancel', function (ev) {
      if (!st || ev.pointerId !== st.id) return;
      var was = st;
      clear();
      if (was.dragged) saveSlotOrder(n, d);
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
    saveSlotOrder(n, d);
    redrawAt(n, b._slot.c, j);
  }

  // Every slot in the order the buttons stand, then the order of the codes for older readers.
  function saveSlotOrder(n, d) {
    var codes = [];
    d.btns.forEach(function (b, i) {
      var e = b._slot;
      AM.p('SLOT|' + n + '|' + i, e ? e.n : '-');
      if (e && e.c !== 'TRANS') codes.push(e.c);
    });
    AM.p('ORD|' + n, codes.join(','));
    say(['Urutan insert ', keep(AM.dispName(n)), ': ' + codes.map(spoken).join(', ')]);
  }

  // Redraw the mixer and put the focus on a plug-in (by its code) or else on a slot position.
  function redrawAt(n, code, pos) {
    if (!AM.redrawMixer) return;
    AM.redrawMixer(n, pos);
    var i = code == null ? -1 : AM.slotIdx(n, code), d = DRAWN[n];
    if (i >= 0 && d && d.btns[i]) d.btns[i].focus({ preventScroll: true });
  }

  // ---- removing ----

  function removeMenu(n, e) {
    pickList(e.n + ' · ' + n, [
      { text: 'Hapus insert', tip: 'Hapus insert ' + e.n, action: function () { AM.slotDel(n, e.c); } },
      { text: 'Batal', action: function () { redrawAt(n, e.c, AM.slotIdx(n, e.c)); } }
    ]);
  }

  function removeAt(n, pos) {
    var d = DRAWN[n], e = d && d.order[pos];
    if (!e) return;
    AM.p(insKey(n, e.c), 0);
    AM.p('SLOT|' + n + '|' + e.q, '-');
    say([keep(AM.dispName(n)), ': ' + e.n + ' dikosongkan']);
    redrawAt(n, null, pos);
  }

  // ---- adding ----

  var MAX_INST = 6;

  function shownNames(n) {
    var d = DRAWN[n], s = {};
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
    if (!DRAWN[n] || !DRAWN[n].ctx) return;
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
  var padSource = 'Browser';

  function insertOf(n, e) {
    return {
      on: function () { return isOn(n, e); },
      toggle: function () { toggleSlot(n, e); },
      remove: function () { AM.slotDel(n, e.c); },
      held: function () { return AM.slotIdx(n, e.c) >= 0; }
    };
  }

  function openSlot(n, e) {
    var d = DRAWN[n];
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
    panel.openEditor('Ducking@' + padSource, 'Ducking musik', 'Pad menurunkan ' + padSource, {
      ins: ins, badges: [],
      before: function (body) {
        var row = h('div', { class: 'dks' });
        ['Browser', 'Player'].forEach(function (src) {
          var chosen = src === padSource;
          var b = h('button', { type: 'button', class: chosen ? 'on' : null, 'aria-pressed': chosen ? 'true' : 'false' }, src);
          b.addEventListener('click', function () { padSource = src; openPadDucking(panel, ins); });
          row.appendChild(b);
        });
        body.appendChild(row);
      }
    });
  }

  // ---- scale ----

  var MARKS = [6, 0, -10, -20, -40, -60];
  // The marks sit in per cent of the block: one scale serves every fader height, built once and
  // copied.
  var scaleTpl = null;
  function scale() {
    if (!scaleTpl) {
      scaleTpl = h('div', { class: 'scl', 'aria-hidden': 'true' });
      MARKS.forEach(function (db) {
        var top = (1 - AM.d2p(db)) * 100;
        scaleTpl.appendChild(h('span', { style: 'top:' + top + '%' }, (db === -60 ? 'inf' : String(db)) + ' –'));
      });
    }
    return scaleTpl.cloneNode(true);
  }

  // ---- fader ----

  function makeFader(s, fd, ctx) {
    var n = s.n, hd = headText(n);
    var cap = h('div', { class: 'cap' });
    var trk = fk(noTr(h('div', { class: 'trk', tabindex: '0', role: 'slider', 'aria-label': trp('Fader ', keep(hd)),
      'aria-valuemin': '-60', 'aria-valuemax': '6', 'aria-orientation': 'vertical' }, cap)), n, 'fader');
    var box = h('div', { class: 'vb', 'data-noi18n': '' });
    var value = n === 'Browser' ? browserDb : readFader(n);
    // The measuring pass leaves the scale undrawn (it sets no size): it is not built there.
    if (!ctx.measuring) fd.appendChild(scale());
    fd.appendChild(trk);

    function paint() {
      cap.style.top = ((1 - AM.d2p(value)) * 100) + '%';
      box.textContent = boxText(value);
      trk.setAttribute('aria-valuenow', String(value <= -60 ? -60 : value));
      trk.setAttribute('aria-valuetext', AM.fmtDb(value) + ' dB');
      trk.setAttribute('aria-disabled', AM.isLocked(n) ? 'true' : 'false');
    }
    function set(db) {
      if (AM.isLocked(n)) return;
      db = Number(db);
      if (!isFinite(db)) return;
      if (n === 'Browser') { db = AM.q(db); browserDb = db; }
      value = db;
      AM.p('FADER|' + n, db);
      paint();
    }
    // The cap's rectangle, widened by 4 px on every side.
    function onCap(e) {
      var r = AM.visualRect(cap);
      return e.clientX >= r.left - 4 && e.clientX <= r.right + 4 && e.clientY >= r.top - 4 && e.clientY <= r.bottom + 4;
    }

    var drag = null;
    trk.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || !onCap(e) || AM.isLocked(n)) return;
      e.stopPropagation();
      try { trk.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
      var ht = AM.visualRect(trk).height;
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY, p0: AM.d2p(value), h: ht || 180, live: false, v0: value };
    });
    trk.addEventListener('pointermove', function (e) {
      if (!drag || e.pointerId !== drag.id) return;
      var dy = drag.y - e.clientY, dx = e.clientX - drag.x;
      if (!drag.live && Math.sqrt(dx * dx + dy * dy) < 3 && value === drag.v0) return;
      drag.live = true;
      set(AM.qf(AM.p2d(clamp(drag.p0 + dy / drag.h, 0, 1))));
    });
    function end(e) { if (drag && (!e || e.pointerId === drag.id)) drag = null; }
    trk.addEventListener('pointerup', end);
    trk.addEventListener('pointercancel', end);
    trk.addEventListener('lostpointercapture', end);
    trk.addEventListener('dblclick', function (e) {
      if (!onCap(e) || AM.isLocked(n)) return;
      set(0);
    });
    trk.addEventListener('keydown', function (e) {
      var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (!dir) return;
      e.preventDefault();
      if (AM.isLocked(n)) return;
      var from = value <= -60 ? -60 : value;
      set(AM.qf(Math.min(6, from + dir * (e.shiftKey ? 6 : 0.5))));
    });
    paint();
    return { set: set, paint: paint, box: box, trk: trk };
  }

  // ---- lock ----

  // Two pictures, each built once and copied.
  var padlockTpl = {};
  function padlock(closed) {
    var k = closed ? 1 : 0;
    if (!padlockTpl[k]) padlockTpl[k] = padlockPicture(closed);
    return padlockTpl[k].cloneNode(true);
  }

  function padlockPicture(closed) {
    return AM.svg('svg', { width: '12', height: '12', viewBox: '0 0 12 12', 'aria-hidden': 'true' },
      AM.svg('rect', { x: '2', y: '5.5', width: '8', height: '6', rx: '1', fill: 'currentColor' }),
      AM.svg('path', { d: closed ? 'M3.8 5.5V3.8a2.2 2.2 0 0 1 4.4 0v1.7' : 'M3.8 5.5V3.8a2.2 2.2 0 0 1 4.4 0',
        fill: 'none', stroke: 'currentColor', 'stroke-width': '1.4',
        transform: closed ? '' : 'translate(2.6 -1)' }));
  }

  function lockButton(s, ctx, fader) {
    var n = s.n, hd = headText(n);
    // The header text may be a user's name: only the fixed words are translated.
    var b = fk(h('button', { type: 'button', class: 'flk', 'data-noi18n': '' }), n, 'lock');
    var tip = tr('Kunci fader dan pan') + ' ' + hd;
    function paint() {
      var lk = AM.isLocked(n);
      b.classList.toggle('on', lk);
      b.setAttribute('aria-pressed', lk ? 'true' : 'false');
      b.setAttribute('aria-label', tip);
      b.setAttribute('title', tip);
      while (b.firstChild) b.removeChild(b.firstChild);
      b.appendChild(padlock(lk));
      fader.paint();
    }
    ctx.strips[n].paintLock = paint;
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      var lk = !AM.isLocked(n);
      setLock(ctx, n, lk, true);
      say([(lk ? 'Fader dan pan terkunci' : 'Fader dan pan tidak terkunci') + ': ', keep(hd)]);
    });
    paint();
    return b;
  }

  // The set's names go straight into "LOCKS"; the phone hears the change as "LOCK|" + strip,
  // a key that is never stored.
  function setLock(ctx, n, lk, send) {
    var i = LOCKED.indexOf(n);
    if (lk && i < 0) LOCKED.push(n);
    if (!lk && i >= 0) LOCKED.splice(i, 1);
    direct('LOCKS', LOCKED.slice());
    if (ctx.strips[n] && ctx.strips[n].paintLock) ctx.strips[n].paintLock();
    if (send && AM.hook) AM.hook('p', 'LOCK|' + n, lk ? 1 : 0);
  }

  // ---- mute ----

  function muteButton(s) {
    var n = s.n, d = AM.dispName(n);
    var b = fk(noTr(h('button', { type: 'button', class: 'mb', 'aria-label': trp('Mute ', keep(d)),
      title: trp('Mute ', keep(d), ' (sama dengan tombol mute di layar browser)') }, 'M')), n, 'mute');
    function muted() { return on(g('MUTE|' + n, 0)); }
    function paint() {
      var m = muted();
      b.classList.toggle('on', m);
      b.setAttribute('aria-pressed', m ? 'true' : 'false');
    }
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      var m = muted() ? 0 : 1;
      AM.p('MUTE|' + n, m);
      paint();
      say(['Mute ', keep(d), m ? ' nyala' : ' mati']);
    });
    paint();
    return { el: b, paint: paint };
  }

  // ---- pan ----

  var PAN_RATE = 0.8, PAN_FINE = 0.08;

  // The pan knob's picture, the same on every strip.
  function knobPicture() { return AM.knobNode(30, false); }

  function makePan(s) {
    var n = s.n, d = AM.dispName(n);
    var wrap = h('div', { class: 'pan' });
    var pv = fk(h('div', { class: 'panv', 'data-noi18n': '', role: 'button', tabindex: '0',
      'aria-label': trp('Pan ', keep(d), ': ketik angka'), title: tr('Ketuk dua kali: ketik angka pan') }), n, 'panv');
    var kn = fk(noTr(h('div', { class: 'pank', tabindex: '0', role: 'slider', 'aria-label': trp('Pan ', keep(d)),
      'aria-valuemin': '-100', 'aria-valuemax': '100',
      title: trp('Pan ', keep(d), ': tarik kiri / kanan = pan' +
        ',  tarik naik / turun = lebar (Stereo pan); ketuk dua kali = tengah; ketuk tiga kali = tengah dan lebar penuh') })), n, 'pan');
    kn.appendChild(knobPicture());
    var svg = kn.firstChild;
    svg.removeAttribute('role');         // the wrapper is the slider
    svg.setAttribute('aria-hidden', 'true');
    var c = Number(svg.getAttribute('data-c')), ar = Number(svg.getAttribute('data-ar'));
    var sArc = AM.svg('path', { class: 'sarc', fill: 'none', stroke: '#40c040', 'stroke-width': '2', 'stroke-linecap': 'round' });
    var dotL = AM.svg('circle', { r: '1.5', fill: '#fff' });
    var dotR = AM.svg('circle', { r: '1.5', fill: '#fff' });
    svg.appendChild(sArc); svg.appendChild(dotL); svg.appendChild(dotR);
    var pan = readPan(n), width = readWidth(n);
    var draw = AM.drawer(svg, function () { return (pan + 100) / 2; }, true);
    var mode = fk(noTr(h('div', { class: 'panm', role: 'button', tabindex: '0' })), n, 'panm');
    wrap.appendChild(pv); wrap.appendChild(kn); wrap.appendChild(mode);

    function edges() { return stereoWindow(pan, width); }
    function paint() {
      var st = isStereo(n);
      while (pv.firstChild) pv.removeChild(pv.firstChild);
      draw();
      var arcEl = svg.querySelector('.arc');
      if (st) {
        var e = edges(), lt = panText(Math.round(e[0])), rt = panText(Math.round(e[1]));
        pv.appendChild(document.createTextNode(lt));
        pv.appendChild(h('span', { class: 'pans' }, ' '));
        pv.appendChild(document.createTextNode(rt));
        var aL = e[0] * 1.35, aR = e[1] * 1.35;
        arcEl.style.display = 'none';
        if (Math.abs(aR - aL) >= 0.5) { sArc.setAttribute('d', AM.knobArc(c, ar, aL, aR, true)); sArc.style.display = ''; }
        else sArc.style.display = 'none';
        var pL = AM.knobPolar(c, ar, aL), pR = AM.knobPolar(c, ar, aR);
        dotL.setAttribute('cx', pL[0]); dotL.setAttribute('cy', pL[1]);
        dotR.setAttribute('cx', pR[0]); dotR.setAttribute('cy', pR[1]);
        dotL.style.display = dotR.style.display = '';
        kn.setAttribute('aria-valuetext', lt + ' · ' + rt + tr(', lebar ') + width);
      } else {
        pv.appendChild(document.createTextNode(panText(pan)));
        sArc.style.display = dotL.style.display = dotR.style.display = 'none';
        kn.setAttribute('aria-valuetext', panText(pan));
      }
      kn.setAttribute('aria-valuenow', String(pan));
      var tip = st ? 'Stereo pan: ketuk untuk ganti ke Mono pan' : 'Mono pan: ketuk untuk ganti ke Stereo pan';
      mode.textContent = tr(st ? 'Stereo pan' : 'Mono pan');
      mode.setAttribute('title', tr(tip));
      mode.setAttribute('aria-label', trp('Pan ', keep(d), ': ' + tip));
      mode.setAttribute('aria-pressed', st ? 'true' : 'false');
    }
    function commit(p, w) {
      if (!AM.isLocked(n)) {
        pan = clamp(Math.round(finite(p, 0)), -100, 100);
        width = clamp(Math.round(finite(w, 100)), 0, 100);
        AM.p('PAN|' + n, pan);
        if (isStereo(n)) {
          AM.p('SPW|' + n, width);
          var e = stereoWindow(pan, width);
          AM.p('SPL|' + n, e[0]);
          AM.p('SPR|' + n, e[1]);
        }
      }
      paint();
    }
    function announce() {
      if (isStereo(n)) {
        var e = edges();
        say(['Pan ', keep(d), ' ' + panText(Math.round(e[0])) + ' ' + panText(Math.round(e[1])) + ' lebar ' + width]);
      } else say(['Pan ', keep(d), ' ' + panText(pan)]);
    }
    // A typed pan goes to the knob that stands in the page when it is accepted: a rebuild while
    // the box was open put a new one in this knob's place.
    kn._pan = { commit: commit, announce: announce, width: function () { return width; } };
    function typed() {
      AM.askValue(kn, pan, -100, 100, '', function (v, live) {
        var to = live && live._pan ? live._pan : kn._pan;
        to.commit(v, to.width());
        to.announce();
      });
    }

    // Drag: sideways is the pan; up and down the width, in Stereo pan only.
    var drag = null;
    kn.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 && e.pointerType === 'mouse') return;
      e.stopPropagation();
      try { kn.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY, p: pan, w: width, fine: AM.isFine(e), axis: null };
      AM.dragOn(true);
    });
    kn.addEventListener('pointermove', function (e) {
      if (!drag || e.pointerId !== drag.id) return;
      var fine = AM.isFine(e);
      if (fine !== drag.fine) { drag.fine = fine; drag.x = e.clientX; drag.y = e.clientY; drag.p = pan; drag.w = width; }
      var dx = e.clientX - drag.x, dy = e.clientY - drag.y, rate = drag.fine ? PAN_FINE : PAN_RATE;
      if (!drag.axis) {
        if (Math.max(Math.abs(dx), Math.abs(dy)) <= 3) return;
        drag.axis = isStereo(n) && Math.abs(dy) > Math.abs(dx) ? 'v' : 'h';
      }
      if (drag.axis === 'h') commit(drag.p + dx * rate, width);
      else commit(pan, drag.w + dy * rate);
    });
    function end(e) {
      if (!drag || (e && e.pointerId !== drag.id)) return;
      drag = null;
      AM.dragOn(false);
      announce();
    }
    kn.addEventListener('pointerup', end);
    kn.addEventListener('pointercancel', end);
    AM.taps(kn, null, function () { commit(0, width); announce(); }, function () { commit(0, 100); announce(); });
    kn.addEventListener('keydown', function (e) {
      var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (dir) {
        e.preventDefault();
        var step = dir * (e.shiftKey ? 10 : 1);
        if (e.altKey && isStereo(n)) commit(pan, width + step); else commit(pan + step, width);
        announce();
      } else if (e.key === 'Home') {
        e.preventDefault(); commit(0, width); announce();
      } else if (e.key === 'Enter') {
        e.preventDefault(); typed();
      }
    });

    // The value text is a second way to type the pan.
    pv.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    AM.taps(pv, null, typed);
    pv.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); typed(); } });

    function toggleMode() {
      if (AM.isLocked(n)) return;
      var st = !isStereo(n);
      AM.p('SPM|' + n, st ? 1 : 0);
      if (st) commit(pan, width); else paint();
      say(['Pan ', keep(d), ': ' + (st ? 'Stereo pan' : 'Mono pan')]);
    }
    mode.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    mode.addEventListener('click', toggleMode);
    mode.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggleMode(); }
    });

    // Mount-time: an older stereo layout kept only its edges; then a stereo strip's four keys
    // are made to agree once.
    if (isStereo(n)) {
      if (!own.call(AM.ST, 'SPW|' + n) && own.call(AM.ST, 'SPL|' + n)) {
        var L = g('SPL|' + n), R = g('SPR|' + n);
        if (isNum(L) && isNum(R)) {
          L = Number(L); R = Number(R);
          direct('PAN|' + n, Math.round((L + R) / 2));
          direct('SPW|' + n, clamp(Math.round((R - L) / 2), 0, 100));
          pan = readPan(n); width = readWidth(n);
        }
      }
      commit(pan, width);
    } else paint();
    return wrap;
  }

  // ---- sends ----

  var AUX_ORDER = ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'];
  // Only for rebuilding slot lists of states older than send slots, and for the channel copy.
  var AUX_DEFAULT = { Chorus: -60, Echo: -28, Reverb: -18, Harm: -60, Phaser: -60, Flanger: -60 };
  var SEND_MIN = -60, SEND_MAX = 12, SEND_HOLD_MS = 350, TAP_GAP = 280, DB_PER_PX = 0.6, DRAG_SLOP = 4;
  AM.AUX_ORDER = AUX_ORDER;
  AM.AUX_DEFAULT = AUX_DEFAULT;

  function sendKey(fam, n, a) { return fam + '|' + n + '|' + a; }
  function readSend(n, a, d) { return finite(g(sendKey('SEND', n, a), d), d); }
  function sendMuted(n, a) { return on(g(sendKey('SMUTE', n, a), 0)); }
  function sendPre(n, a) { return on(g(sendKey('SPRE', n, a), 0)); }

  // Old versions kept Mic 1 and Mic 2 sends as percentages; they become dB once, quietly.
  function convertSends() {
    if (own.call(AM.ST, 'SET|sendDb')) return;
    ['Mic 1', 'Mic 2'].forEach(function (n) {
      ['Echo', 'Reverb', 'Harm', 'Chorus'].forEach(function (a) {
        var k = sendKey('SEND', n, a);
        if (!own.call(AM.ST, k) || !isNum(AM.ST[k])) return;
        var v = Number(AM.ST[k]);
        direct(k, v <= 0 ? -60 : Math.max(-60, Math.round(40 * Math.log10(v / 100))));
      });
    });
    direct('SET|sendDb', 1);
  }

  // The six send slots of a strip: aux names, '' for an empty slot. A state from before send
  // slots has no "SSL" key at all; its microphones show the sends that were audible.
  function sendSlots(n) {
    var out = [], i, any = false;
    for (i = 0; i < 6; i++) if (own.call(AM.ST, 'SSL|' + n + '|' + i)) any = true;
    if (!any) {
      if (n === 'Mic 1' || n === 'Mic 2') {
        AUX_ORDER.forEach(function (a) { if (readSend(n, a, AUX_DEFAULT[a]) > -59.5) out.push(a); });
      }
    } else {
      for (i = 0; i < 6; i++) {
        var v = g('SSL|' + n + '|' + i, '');
        // Only a known aux makes a send: anything else from the phone would build keys of its own.
        out.push(typeof v === 'string' && own.call(AUX, v) ? v : '');
      }
    }
    while (out.length < 6) out.push('');
    return out;
  }
  AM.sendSlots = sendSlots;

  // Whether aux x feeds aux y, directly or through other auxes. Each aux is looked at once, so
  // a loop already in the state ends the search instead of hanging it.
  function feeds(x, y) {
    var seen = {}, todo = [x];
    while (todo.length) {
      var z = todo.pop();
      if (seen[z]) continue;
      seen[z] = true;
      var sl = sendSlots(z);
      for (var i = 0; i < sl.length; i++) {
        if (sl[i] === y) return true;
        if (sl[i] && !seen[sl[i]]) todo.push(sl[i]);
      }
    }
    return false;
  }
  AM.auxFeeds = feeds;

  // "off", "−12 dB", "+3.5 dB", "0 dB".
  function sendText(v) {
    if (v <= -59.5) return 'off';
    var m = Math.abs(v), r = Math.round(m);
    var mag = Math.abs(m - r) < 0.05 ? String(r) : m.toFixed(1);
    return (v > 0.04 ? '+' : v < -0.04 ? '\u2212' : '') + mag + ' dB';
  }
  AM.sendText = sendText;

  function resetSend(n, a) {
    AM.p(sendKey('SEND', n, a), -60);
    AM.p(sendKey('SMUTE', n, a), 0);
    AM.p(sendKey('SPRE', n, a), 0);
  }

  // Slot i of strip n to aux a ('' for none). All six slots are written first, so a list
  // rebuilt from an old state is fixed in place before anything else changes.
  function setSendSlot(n, i, a) {
    var sl = sendSlots(n);
    sl.forEach(function (x, k) { AM.p('SSL|' + n + '|' + k, x || '-'); });
    if (sl[i]) resetSend(n, sl[i]);
    AM.p('SSL|' + n + '|' + i, a || '-');
    if (a) resetSend(n, a);
  }

  function checked(t, yes) { return (yes ? '\u2713  ' : '      ') + t; }
  // The same for a strip name, which is never translated.
  function checkedName(name, yes) { return [checked('', yes), keep(name)]; }
  // "aux strip" as said and labelled: two names.
  function who(a, n) { return [keep(AM.dispName(a)), ' ', keep(AM.dispName(n))]; }

  // What this strip's slot i may feed: auxes no other slot names and, on an aux, none that
  // would close a loop.
  function destinations(n, i) {
    var sl = sendSlots(n), isAux = own.call(AUX, n);
    return AUX_ORDER.filter(function (a) {
      for (var k = 0; k < 6; k++) if (k !== i && sl[k] === a) return false;
      return !isAux || (a !== n && !feeds(a, n));
    });
  }

  function fillSends(sg, n, ctx) {
    while (sg.firstChild) sg.removeChild(sg.firstChild);
    var sl = sendSlots(n), last = -1;
    sl.forEach(function (a, i) { if (a) last = i; });
    var shown = Math.min(6, last + 2);
    for (var i = 0; i < shown; i++) sg.appendChild(sendRow(sg, n, i, sl[i], ctx));
  }

  function sendRow(sg, n, i, a, ctx) {
    var d = AM.dispName(n), pre = a && sendPre(n, a);
    var label = a ? AM.dispName(a) + (pre ? ' \u00b7Pre' : '') : 'None';
    var b = fk(noTr(h('button', { type: 'button', class: 'sd' + (a ? '' : ' emp'), 'data-send': String(i),
      'aria-label': trp(keep(d), ' send ' + (i + 1) + ': ', a ? keep(AM.dispName(a)) : 'None',
        (a && pre ? ', pre fader' : '') + '. Pilih tujuan send'),
      title: tr('Pilih tujuan send (None = lepas send)') }, h('span', null, label))), n, 'send', i);
    b.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    b.addEventListener('click', function (e) { e.stopPropagation(); chooseDestination(sg, n, i, ctx); });
    var row = h('div', { class: 'sw' }, b);
    if (a) row.appendChild(sendKnob(sg, n, i, a, ctx));
    return row;
  }

  // A list may outlive the mixer it was opened from (a change from the phone rebuilt it in the
  // meantime): then the new mixer is drawn again, since the old control is no longer shown.
  function stale(el, n) {
    if (el.isConnected) return false;
    if (AM.redrawMixer) AM.redrawMixer();
    return true;
  }

  // Rebuilds the column's rows in place and puts the focus back on the slot's button.
  function refillSends(sg, n, i, ctx, knob) {
    if (stale(sg, n)) return;
    fillSends(sg, n, ctx);
    var el = sg.querySelector((knob ? '[data-sk="' : '[data-send="') + i + '"]');
    if (el) el.focus({ preventScroll: true });
  }

  function clearSendSlot(sg, n, i, ctx) {
    setSendSlot(n, i, '');
    say([keep(AM.dispName(n)), ' send ' + (i + 1) + ': dilepas']);
    refillSends(sg, n, i, ctx);
  }

  function chooseDestination(sg, n, i, ctx) {
    var cur = sendSlots(n)[i], d = AM.dispName(n);
    var rows = [{ text: checked('None (lepas send)', !cur), tip: 'None', action: function () { clearSendSlot(sg, n, i, ctx); } }];
    destinations(n, i).forEach(function (a) {
      rows.push({ text: checkedName(AM.dispName(a), a === cur), tip: [keep(AM.dispName(a))], action: function () {
        if (a === cur) return;
        setSendSlot(n, i, a);
        say([keep(d), ' send ' + (i + 1) + ' = ', keep(AM.dispName(a)), ' (level off, tahan knob untuk menaikkan)']);
        refillSends(sg, n, i, ctx);
      } });
    });
    pickList(['Send ' + (i + 1) + ' \u00b7 ', keep(d)], rows);
  }

  // ---- send level knob ----

  var sendKnobTpl = null;
  function sendKnobPicture() {
    if (!sendKnobTpl) {
      var S = AM.svg;
      sendKnobTpl = S('svg', { width: '26', height: '26', viewBox: '0 0 26 26', 'aria-hidden': 'true' },
        S('circle', { cx: '13', cy: '13', r: '12.2', fill: '#1e1e22', stroke: '#151517', 'stroke-width': '1' }),
        S('path', { d: AM.knobArc(13, 10.5, -135, 135, true), fill: 'none', stroke: '#35353c', 'stroke-width': '1.4',
          'stroke-linecap': 'round' }),
        S('path', { class: 'va', d: '', fill: 'none', 'stroke-width': '2', 'stroke-linecap': 'round' }),
        S('text', { x: '13', y: '8', 'font-size': '8', 'text-anchor': 'middle', 'dominant-baseline': 'hanging',
          fill: '#c8c8d0' }));
    }
    return sendKnobTpl.cloneNode(true);
  }

  function sendKnob(sg, n, i, a, ctx) {
    var names = who(a, n);
    var kn = fk(noTr(h('div', { class: 'sk', tabindex: '0', role: 'slider', 'data-sk': String(i),
      'aria-label': AM.trParts(['Level send '].concat(names)), 'aria-valuemin': String(SEND_MIN), 'aria-valuemax': String(SEND_MAX),
      title: tr('Tahan lalu geser = level, lepas tanpa geser = menu, ketuk = mute, ketuk 2x = ketik nilai') })), n, 'sendk', i);
    var svg = sendKnobPicture();
    kn.appendChild(svg);
    var arc = svg.querySelector('.va'), txt = svg.querySelector('text');

    function level() { return readSend(n, a, -60); }
    function paint() {
      var v = level(), m = sendMuted(n, a), f = clamp((v + 60) / 72, 0, 1);
      arc.setAttribute('d', f > 0.005 ? AM.knobArc(13, 10.5, -135, -135 + 270 * f, true) : '');
      arc.setAttribute('stroke', m ? '#aa7e50' : '#6a88b0');
      txt.textContent = m ? 'M' : v <= -59.5 ? '' : String(Math.round(v) + 0);
      txt.setAttribute('fill', m ? '#e09040' : '#c8c8d0');
      txt.setAttribute('text-decoration', m ? 'line-through' : 'none');
      kn.setAttribute('aria-valuenow', String(Math.round(v) + 0));
      kn.setAttribute('aria-valuetext', tr(sendText(v) + (m ? ', mute' : '') + (sendPre(n, a) ? ', pre fader' : '')));
    }
    // grid: 0.5 dB for drags and plain keys, 0.1 dB for fine steps and typed values.
    function set(v, grid) {
      v = clamp(Math.round(v / grid) * grid, SEND_MIN, SEND_MAX);
      AM.p(sendKey('SEND', n, a), Math.round(v * 10) / 10 + 0);
      paint();
    }
    function announce() { say(['Send '].concat(names, ' ' + sendText(level()))); }
    function toggleMute() {
      var m = sendMuted(n, a) ? 0 : 1;
      AM.p(sendKey('SMUTE', n, a), m);
      paint();
      return m;
    }
    // As with the pan: a typed level goes to the knob that stands in the page by then.
    kn._send = { set: set, announce: announce };
    function typed() {
      AM.askValue(kn, Math.round(level() * 10) / 10, SEND_MIN, SEND_MAX, 'dB', function (v, live) {
        var to = live && live._send ? live._send : kn._send;
        to.set(v, 0.1);
        to.announce();
      });
    }
    function menu() { sendMenu(sg, n, i, a, ctx, { el: kn, paint: paint, typed: typed, toggleMute: toggleMute }); }

    // Pointer: a press waits; 350 ms make it a hold (drag = level, still release = menu);
    // a shorter press is a tap (one = mute, two = typed value).
    var press = null, taps = 0, tapTimer = 0;
    kn.addEventListener('pointerdown', function (e) {
      e.stopPropagation();
      if (e.button !== 0 || press) return;
      try { kn.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
      press = { id: e.pointerId, y: e.clientY, v0: clamp(level(), SEND_MIN, SEND_MAX), hold: false, moved: false };
      var p = press;
      p.timer = setTimeout(function () {
        if (press !== p) return;
        p.hold = true;
        kn.classList.add('hold');
        AM.dragOn(true);
        showPop(ctx, kn, a, n, level());
        if (navigator.vibrate) { try { navigator.vibrate(15); } catch (err) { /* not offered here */ } }
      }, SEND_HOLD_MS);
    });
    kn.addEventListener('pointermove', function (e) {
      if (!press || e.pointerId !== press.id || !press.hold) return;
      var dy = press.y - e.clientY;
      if (!press.moved && Math.abs(dy) <= DRAG_SLOP) return;
      press.moved = true;
      set(press.v0 + DB_PER_PX * dy, 0.5);
      showPop(ctx, kn, a, n, level());
    });
    function finish(e, cancelled) {
      if (!press || (e && e.pointerId !== press.id)) return null;
      var p = press;
      press = null;
      clearTimeout(p.timer);
      if (p.hold) { kn.classList.remove('hold'); AM.dragOn(false); hidePop(ctx); }
      return cancelled ? null : p;
    }
    kn.addEventListener('pointerup', function (e) {
      var p = finish(e, false);
      if (!p) return;
      if (p.hold) { if (p.moved) announce(); else menu(); return; }
      clearTimeout(tapTimer);
      if (++taps >= 2) { taps = 0; typed(); return; }
      tapTimer = setTimeout(function () {
        taps = 0;
        say(['Send '].concat(names, toggleMute() ? ' mute' : ' nyala'));
      }, TAP_GAP);
    });
    kn.addEventListener('pointercancel', function (e) { finish(e, true); });
    kn.addEventListener('lostpointercapture', function (e) { finish(e, true); });
    var keyMenuAt = 0;
    kn.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      e.stopPropagation();
      // A long touch brings one too: the hold already answers it.
      if (!press && Date.now() - keyMenuAt > 500) menu();
    });
    kn.addEventListener('keydown', function (e) {
      var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (dir) {
        e.preventDefault();
        var fine = e.ctrlKey || e.metaKey, step = fine ? (e.shiftKey ? 1 : 0.1) : (e.shiftKey ? 5 : 0.5);
        set(clamp(level(), SEND_MIN, SEND_MAX) + dir * step, fine ? 0.1 : 0.5);
        announce();
      } else if (e.key === 'm' || e.key === 'M') {
        e.preventDefault(); toggleMute();
      } else if (e.key === 'Enter') {
        e.preventDefault(); typed();
      } else if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
        e.preventDefault(); keyMenuAt = Date.now(); menu();
      }
    });
    paint();
    return kn;
  }

  function sendMenu(sg, n, i, a, ctx, k) {
    var names = who(a, n), pre = sendPre(n, a), m = sendMuted(n, a);
    function prePost(flag) {
      return function () {
        AM.p(sendKey('SPRE', n, a), flag);
        refillSends(sg, n, i, ctx, true);
        say(['Send '].concat(names, ': ' + (flag ? 'pre fader' : 'post fader')));
      };
    }
    pickList([keep(AM.dispName(a)), ' \u00b7 ', keep(AM.dispName(n))], [
      { text: checked('Post fader', !pre), tip: 'Post fader', action: prePost(0) },
      { text: checked('Pre fader', pre), tip: 'Pre fader', action: prePost(1) },
      { text: checked(m ? 'Nyalakan send' : 'Mute send', false), tip: 'Mute send', action: function () {
        say(['Send '].concat(names, k.toggleMute() ? ' mute' : ' nyala'));
        stale(k.el, n);
      } },
      { text: checked('Ketik nilai...', false), tip: 'Ketik nilai', action: k.typed },
      { text: checked('Reset (off, -60 dB)', false), tip: 'Reset', action: function () {
        AM.p(sendKey('SEND', n, a), -60);
        if (!stale(k.el, n)) k.paint();
        say(['Send '].concat(names, ' off'));
      } },
      { text: checked('Buka editor ' + AUX[a].fx, false), tip: 'Buka editor', action: function () { openAuxEditor(ctx.panel, a, null); } },
      { text: checked('Lepas send (None)', false), tip: 'Lepas send', action: function () { clearSendSlot(sg, n, i, ctx); } }
    ]);
  }

  // ---- the shared pop-up level display ----

  function showPop(ctx, kn, a, n, v) {
    var pop = ctx.pop;
    if (!pop.firstChild) {
      pop.appendChild(h('div', { 'data-noi18n': '' }));
      pop.appendChild(h('div', { class: 'pt' }, h('i')));
      pop.appendChild(h('div', { 'data-noi18n': '', style: 'font-size:9px;text-align:center' }));
    }
    pop.children[0].textContent = sendText(v);
    pop.children[1].firstChild.style.height = (clamp((v + 60) / 72, 0, 1) * 100) + '%';
    pop.children[2].textContent = AM.dispName(a) + ' \u00b7 ' + AM.dispName(n);
    pop.classList.add('on');
    placePop(pop, kn);
  }
  function hidePop(ctx) { ctx.pop.classList.remove('on'); }

  // Beside the knob within the mixer's host, in the host's own units (it may be zoomed).
  function placePop(pop, kn) {
    var host = pop.parentNode, hr = host.getBoundingClientRect(), kr = kn.getBoundingClientRect();
    var k = hr.width > 0 ? host.offsetWidth / hr.width : 1;
    var kl = (kr.left - hr.left) * k, kt = (kr.top - hr.top) * k, kw = kr.width * k;
    var left = kl + kw + 10;
    if (left + 52 > host.clientWidth - 8) left = kl - 62;
    var top = Math.min(Math.max(kt - 60, 40), host.clientHeight - 175);
    pop.style.left = Math.round(left + host.scrollLeft) + 'px';
    pop.style.top = Math.round(top + host.scrollTop) + 'px';
  }

  // ---- meters ----

  var METER_MS = 33, FALL_PER_MS = 0.045, DT_CAP = 200, GATE_OPEN = -52, GATE_CLOSE = -56;

  function segColours(nSeg) {
    var a = [];
    for (var i = 0; i < nSeg; i++) a.push(i >= 0.83 * nSeg ? '#e04040' : i >= 0.69 * nSeg ? '#e0c040' : '#40c040');
    return a;
  }

  // One empty bar per segment count, kept across mounts and copied for every bar (copies share
  // the parsed style). The stylesheet draws the segments from --n and the first yellow and red
  // segment --y and --r; the bar's lit count --lit clips them, so a refresh sets one value.
  var barTpl = {};
  function barTemplate(n, F) {
    var key = n + '/' + F;
    if (!barTpl[key]) {
      var c = segColours(n);
      barTpl[key] = h('div', { class: 'mt' }, h('b', { style: '--n:' + n + ';--h:' + (F - 6) + 'px;--y:' +
        c.indexOf('#e0c040') + ';--r:' + c.indexOf('#e04040') }));
    }
    return barTpl[key];
  }

  // The well holds no text: the phrase translation need not look inside.
  function meterWell(n, ctx) {
    var mw = h('div', { class: 'mw', 'aria-hidden': 'true', 'data-noi18n': '' });
    for (var side = 0; side < 2; side++) {
      var bar = barTemplate(ctx.SEG, ctx.F).cloneNode(true);
      mw.appendChild(bar);
      // lit 0: a new bar is dark by the stylesheet until its count is written.
      ctx.bars.push({ n: n, side: side, el: bar, disp: -100, lit: 0, open: false });
    }
    return mw;
  }

  function startMeters(ctx, sheet) {
    var nSeg = ctx.SEG, last = performance.now();
    function level(b) {
      var v = AM.meterFn ? Number(AM.meterFn(b.n, b.side)) : -100;
      return isNaN(v) ? -100 : v;
    }
    function refresh() {
      if (!sheet.isConnected) { clearInterval(timer); return; }
      var now = performance.now(), dt = Math.min(DT_CAP, Math.max(0, now - last));
      last = now;
      for (var k = 0; k < ctx.bars.length; k++) {
        var b = ctx.bars[k], v = level(b);
        if (b.open) { if (v < GATE_CLOSE) b.open = false; } else if (v > GATE_OPEN) b.open = true;
        if (!b.open) v = -100;
        b.disp = v >= b.disp ? v : Math.max(v, b.disp - FALL_PER_MS * dt);
        var lit = Math.max(0, Math.round(AM.d2p(Math.max(-60, b.disp)) * nSeg));
        // An unchanged count draws nothing; a changed one is one value: the clip of the bar's
        // picture, which costs no layout.
        if (lit === b.lit) continue;
        b.el.style.setProperty('--lit', String(lit));
        b.lit = lit;
      }
    }
    var timer = setInterval(refresh, METER_MS);
  }

  // ---- equal heights ----

  // Both kinds are cleared first, then read, then written: one layout for all the readings
  // instead of one per kind (neither block's height depends on the other's minimum).
  function equalise(row) {
    var groups = ['.nm', '.ig'].map(function (sel) { return row.querySelectorAll('.c > ' + sel); });
    var maxes = groups.map(function (els) {
      for (var i = 0; i < els.length; i++) els[i].style.minHeight = '';
      return 0;
    });
    groups.forEach(function (els, k) {
      for (var i = 0; i < els.length; i++) maxes[k] = Math.max(maxes[k], els[i].offsetHeight);
    });
    groups.forEach(function (els, k) {
      if (maxes[k] > 0) for (var i = 0; i < els.length; i++) els[i].style.minHeight = maxes[k] + 'px';
    });
  }

  // ---- wheel and drag scrolling of the strip row ----

  var LEFT_TO_CONTROL = 'button,input,select,textarea,a,[role],[tabindex],.cap,.pank,.kn,.ib,.nm,.panv,.pv';

  function scrollRow(row) {
    if (row._mxScroll) return;
    row._mxScroll = true;
    row.addEventListener('wheel', function (e) {
      if (row.scrollWidth - row.clientWidth <= 2) return;
      var ax = Math.abs(e.deltaX), ay = Math.abs(e.deltaY), amt;
      if (ax > ay) amt = e.deltaX;
      else if (e.shiftKey || row.scrollHeight - row.clientHeight <= 2) amt = e.deltaY;
      else return;
      if (e.deltaMode === 1) amt *= 16;
      row.scrollLeft += amt;
      e.preventDefault();
    }, { passive: false });

    var drag = null;
    row.addEventListener('pointerdown', function (e) {
      if (e.pointerType !== 'mouse' || e.button !== 0) return;
      var t = e.target;
      if (!(t instanceof Element)) return;
      // The track outside its cap belongs to the row; every other control keeps its press.
      if (!t.closest('.trk') || t.closest('.cap')) {
        var ctl = t.closest(LEFT_TO_CONTROL);
        if (ctl && row.contains(ctl)) return;
      }
      // Scroll offsets are in the row's own units, the pointer in view pixels: under the page
      // zoom the content must still move exactly with the pointer.
      var vr = AM.visualRect ? AM.visualRect(row) : row.getBoundingClientRect();
      var k = vr.width > 0 ? row.offsetWidth / vr.width : 1;
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY, l: row.scrollLeft, t: row.scrollTop, k: k, live: false };
    });
    row.addEventListener('pointermove', function (e) {
      if (!drag || e.pointerId !== drag.id) return;
      var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
      if (!drag.live) {
        if (Math.abs(dx) + Math.abs(dy) < 6) return;
        drag.live = true;
        try { row.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
      }
      row.scrollLeft = drag.l - dx * drag.k;
      row.scrollTop = drag.t - dy * drag.k;
    });
    function end(e) { if (drag && e.pointerId === drag.id) drag = null; }
    row.addEventListener('pointerup', end);
    row.addEventListener('pointercancel', end);
  }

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
    var row = AM.mixerRow, all = row ? row.children : [];
    for (var i = 0; i < all.length; i++) if (all[i].getAttribute('data-cn') === n) return all[i];
    return null;
  }
  function redrawAfter(n, after) {
    if (typeof after === 'function') after();
    else if (AM.redrawMixer) AM.redrawMixer(n, 0);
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
    var shown = AM.dispName(n).replace(/^Channel /, '');
    fk(b, n, 'name');
    b.setAttribute('role', 'button');
    b.setAttribute('tabindex', '0');
    b.setAttribute('aria-label', 'Channel ' + shown + tr(': tahan untuk memindah, lepas = menu (Enter, atau Alt + panah)'));
    b.setAttribute('title', tr('Tahan nama: angkat channel, geser kiri / kanan; lepas tanpa geser = menu (Copy, warna)'));
    b.classList.add('nmh');

    // press: {id, x, y, touch, timer, fired, lifted, follow, moved, lastX, scroller}
    var press = null;
    function stopTimers() {
      if (!press) return;
      clearTimeout(press.timer);
      clearInterval(press.scroller);
    }
    function fire() {
      press.fired = true;
      if (n === 'Master') { openStripMenu(n); return; }
      press.lifted = true;
      el.classList.add('lift');
      press.scroller = setInterval(edgeScroll, SCROLL_MS);
      try { b.setPointerCapture(press.id); } catch (err) { /* pointer already gone */ }
      if (navigator.vibrate) { try { navigator.vibrate(20); } catch (err) { /* no vibration here */ } }
      say('Channel ' + n + ' diangkat: geser kiri / kanan, lepas tanpa geser = menu');
    }
    function end(cancelled) {
      var p = press;
      stopTimers();
      press = null;
      if (!p || !p.lifted) return;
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
        press.moved = true;
        return;
      }
    }
    function edgeScroll() {
      if (!press || !press.follow) return;
      var row = el.parentNode, r = AM.visualRect(row), x = press.lastX, f;
      if (x < r.left + SCROLL_ZONE) {
        f = clamp((r.left + SCROLL_ZONE - x) / SCROLL_ZONE, 0, 1);
        row.scrollLeft -= Math.round(6 + 8 * f);
      } else if (x > r.right - SCROLL_ZONE) {
        f = clamp((x - (r.right - SCROLL_ZONE)) / SCROLL_ZONE, 0, 1);
        row.scrollLeft += Math.round(6 + 8 * f);
      } else return;
      follow(x);
    }

    b.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || press) return;
      e.stopPropagation();
      var nearEdge = e.clientX < EDGE_PX || e.clientX > window.innerWidth - EDGE_PX;
      press = { id: e.pointerId, x: e.clientX, y: e.clientY, lastX: e.clientX, touch: e.pointerType === 'touch',
        fired: false, lifted: false, follow: false, moved: false };
      press.timer = setTimeout(fire, nearEdge ? HOLD_EDGE_MS : NAME_HOLD_MS);
    });
    b.addEventListener('pointermove', function (e) {
      if (!press || e.pointerId !== press.id) return;
      var d = Math.abs(e.clientX - press.x) + Math.abs(e.clientY - press.y);
      press.lastX = e.clientX;
      if (!press.fired) { if (d > SLOP_PX) { stopTimers(); press = null; } return; }
      if (!press.lifted) return;
      if (d >= SLOP_PX) press.follow = true;
      if (press.follow) follow(e.clientX);
    });
    b.addEventListener('pointerleave', function (e) {
      if (press && e.pointerId === press.id && !press.fired) { stopTimers(); press = null; }
    });
    b.addEventListener('pointerup', function (e) { if (press && e.pointerId === press.id) end(false); });
    b.addEventListener('pointercancel', function (e) { if (press && e.pointerId === press.id) end(true); });
    b.addEventListener('lostpointercapture', function (e) { if (press && e.pointerId === press.id && press.lifted) end(true); });
    b.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      if (press && (press.fired || press.lifted || press.touch)) return;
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

  // ---- modal layers ----

  // A layer over the whole page; closing it gives the focus back to where it was.
  function modal(cls, label, box, onKey) {
    var back = document.activeElement;
    var layer = h('div', { class: cls }, box);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-label', label);
    function close() {
      if (!layer.parentNode) return;
      layer.parentNode.removeChild(layer);
      var to = AM.twin(back);
      if (to && to.focus) to.focus({ preventScroll: true });
    }
    layer.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') { e.preventDefault(); close(); } else if (onKey) onKey(e);
    });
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

  AM.renameAux = function (n, after) {
    if (!isAux(n)) return;
    nameDialog(AM.dispName(n), function (text) {
      var user = text === '' || text === AUX[n].disp ? '' : text;
      AM.p('NAME|' + n, user);
      say([AUX[n].disp + ': ', keep(AM.dispName(n))]);
      redrawAfter(n, after);
    });
  };

  AM.defaultChanName = function (n, after) {
    if (!takesName(n)) return;
    AM.p('NAME|' + n, '');
    if (own.call(CHNUM, n)) AM.p('CHR|' + n, 1);
    say([n + ': ', keep(AM.dispName(n))]);
    redrawAfter(n, after);
  };

  // ---- the strip menu ----

  // The strip a stored channel copy came from, or '' without a readable one.
  function clipSource() {
    var c = storageGet('tolva_chclip');
    var src = c && typeof c === 'object' && !Array.isArray(c) ? c.src : null;
    return typeof src === 'string' && (BY_NAME[src] || src === 'SG Link') ? src : '';
  }

  function menuButton(text, tip, act, cls) {
    var b = h('button', { type: 'button', class: 'smb' + (cls ? ' ' + cls : ''), title: tip, 'aria-label': tip }, text);
    b.addEventListener('click', act);
    return b;
  }

  function openStripMenu(n) {
    var d = AM.dispName(n);
    var box = h('div', { class: 'smx' });
    var m = modal('sml', 'Channel ' + n, box);
    m.layer.addEventListener('click', function (e) { if (e.target === m.layer) m.close(); });
    function then(fn) { return function () { m.close(); fn(); }; }
    function after() { if (AM.redrawMixer) AM.redrawMixer(n, 0); }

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
        if (isAux(n)) AM.renameAux(n, after); else AM.renameChan(n, after);
      }))));
    }
    if (!isAux(n) && NAMED.indexOf(n) >= 0 && (userName(n) || (own.call(CHNUM, n) && !showsChNum(n)))) {
      box.appendChild(menuButton('Nama bawaan', 'Kembalikan nama bawaan ' + n, then(function () {
        AM.defaultChanName(n, after);
      })));
    }
    box.appendChild(menuButton('Copy channel', 'Copy channel ' + n, then(function () { openCopyDialog(n); })));
    var src = clipSource();
    if (src && src !== n) {
      box.appendChild(noTr(menuButton(tr('Paste dari') + ' ' + src, fill('Paste ke {0} dari {1}', n, src),
        then(function () { openPasteDialog(n); }))));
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

  // ---- channel copy and paste ----

  var CLIP_KEY = 'tolva_chclip';
  // The clipboard is read back from storage anyone on this computer can write: it must look
  // exactly like what this page stores, and stay small enough to read at once.
  var CLIP_MAX_TEXT = 256 * 1024, CLIP_MAX_KEYS = 4000, VALUE_MAX_TEXT = 256, PARAM_MAX_TEXT = 64;
  var CLIP_FIELDS = ['src', 'ins', 'fader', 'pan', 'sl', 'sends', 'smute', 'spre', 'col'];
  var SEND_FIELDS = ['sl', 'sends', 'smute', 'spre'];
  var FADER_MIN = -60, FADER_MAX = 6;

  // A phrase with places for names: the fixed words are translated as one, the names never.
  function fill(text) {
    var args = arguments;
    return tr(text).replace(/\{(\d)\}/g, function (m, i) { return String(args[Number(i) + 1]); });
  }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function bit(v) { return v ? 1 : 0; }
  function hasFader(n) { return n !== 'Browser'; }
  function takesSends(n) { return n !== 'Master' && !isAux(n); }
  function atStrip(id, n) { var s = '@' + n; return id.length > s.length && id.slice(-s.length) === s; }
  function instName(id) { return id.slice(0, id.lastIndexOf('@')); }
  // An instance of a plug-in this page knows, on strip n.
  function knownInstance(id, n) {
    return typeof id === 'string' && id.indexOf('|') < 0 && id.indexOf('@') === id.lastIndexOf('@') && atStrip(id, n) &&
      (inList(AM.base(id)) || own.call(AM.PL || {}, AM.base(id)));
  }
  function plainValue(v) {
    return (typeof v === 'number' && isFinite(v)) || typeof v === 'boolean' ||
      (typeof v === 'string' && v.length <= VALUE_MAX_TEXT);
  }
  // "EQ 2@Mic 1|Gain": a parameter of a known plug-in on n.
  function isParamKey(k, n) {
    var bar = k.indexOf('|'), name = k.slice(bar + 1);
    return bar > 0 && knownInstance(k.slice(0, bar), n) && !!name && name.length <= PARAM_MAX_TEXT && name.indexOf('|') < 0;
  }
  // The six effects of a channel strip as they are named on strip n.
  function stripEffects(n) { return CS_FX.map(function (fx) { return isMic(n) ? fx : fx + ' 7'; }); }

  // ---- what a copy holds ----

  // The instances whose parameters a filled slot edits, so that untouched defaults are copied
  // as values too.
  function slotInstances(n, e) {
    if (isStrip(e)) return stripEffects(n).map(function (fx) { return fx + '@' + n; });
    if (e.n === 'padduck' || e.n === 'Meter Suite' || (isAux(n) && e.c === AUX_CODE[n])) return [];
    return [e.n + '@' + n];
  }

  function copyInserts(n) {
    var d = DRAWN[n];
    var order = d ? d.order : [];
    var slots = [], count = 0;
    for (var q = 0; q < NSLOT; q++) {
      var e = order[q] || null;
      slots.push(e ? { name: e.n, on: bit(isOn(n, e)) } : null);
      if (e) { count++; slotInstances(n, e).forEach(AM.ensure); }
    }
    if (!count) return null;
    var params = {}, byp = {};
    Object.keys(AM.ST).forEach(function (k) { if (isParamKey(k, n) && plainValue(AM.ST[k])) AM._put(params, k, AM.ST[k]); });
    Object.keys(AM.BYP || {}).forEach(function (id) { if (knownInstance(id, n)) AM._put(byp, id, on(AM.BYP[id])); });
    return { slots: slots, params: params, byp: byp };
  }

  function copySends(n, parts) {
    parts.sl = sendSlots(n);
    parts.sends = {}; parts.smute = {}; parts.spre = {};
    AUX_ORDER.forEach(function (a) {
      parts.sends[a] = clamp(readSend(n, a, AUX_DEFAULT[a]), SEND_MIN, SEND_MAX);
      parts.smute[a] = bit(sendMuted(n, a));
      parts.spre[a] = bit(sendPre(n, a));
    });
  }

  // Every part strip n can give, in its stored form.
  function copyParts(n) {
    var parts = {}, ins = copyInserts(n), c = colourOf(n);
    if (ins) parts.ins = ins;
    if (hasFader(n)) parts.fader = clamp(readFader(n), FADER_MIN, FADER_MAX);
    parts.pan = { p: readPan(n), m: bit(isStereo(n)), w: readWidth(n) };
    if (takesSends(n)) copySends(n, parts);
    if (c) parts.col = c;
    return parts;
  }

  function filledCount(ins) { return ins.slots.filter(Boolean).length; }

  // The dialog rows of the parts a copy holds, in their order.
  function partRows(c) {
    var rows = [];
    if (c.ins) rows.push({ key: 'ins', text: tr('Insert dan parameternya') + ' (' + filledCount(c.ins) + ')' });
    if (own.call(c, 'fader')) rows.push({ key: 'fader', text: tr('Fader') });
    if (c.pan) rows.push({ key: 'pan', text: tr('Pan (Mono / Stereo pan)') });
    if (c.sl) rows.push({ key: 'sends', text: tr('Send') });
    if (c.col) rows.push({ key: 'col', text: tr('Warna') });
    return rows;
  }

  // ---- reading the clipboard back ----

  // Why a stored copy is refused, or '' when it is exactly what this page writes.
  function clipFault(c) {
    if (!isObj(c)) return 'data rusak';
    var keys = Object.keys(c);
    if (keys.some(function (k) { return CLIP_FIELDS.indexOf(k) < 0; })) return 'data rusak';
    if (typeof c.src !== 'string') return 'data rusak';
    if (!BY_NAME[c.src]) return 'channel tidak dikenal';
    if (keys.length < 2) return 'data rusak';
    var sends = SEND_FIELDS.filter(function (k) { return own.call(c, k); }).length;
    if (sends !== 0 && sends !== SEND_FIELDS.length) return 'data rusak';
    return (own.call(c, 'ins') ? insFault(c.ins, c.src) : '') ||
      (own.call(c, 'fader') && !inRange(c.fader, FADER_MIN, FADER_MAX) ? 'data rusak' : '') ||
      (own.call(c, 'pan') ? panFault(c.pan) : '') ||
      (sends ? sendsFault(c) : '') ||
      (own.call(c, 'col') && !(typeof c.col === 'string' && COLOUR.test(c.col)) ? 'data rusak' : '');
  }
  function inRange(v, lo, hi) { return typeof v === 'number' && isFinite(v) && v >= lo && v <= hi; }
  function isBit(v) { return v === 0 || v === 1; }

  function insFault(ins, src) {
    if (!isObj(ins) || Object.keys(ins).length !== 3 || !Array.isArray(ins.slots) || ins.slots.length !== NSLOT ||
        !isObj(ins.params) || !isObj(ins.byp)) return 'data rusak';
    var filled = 0;
    for (var q = 0; q < NSLOT; q++) {
      var s = ins.slots[q];
      if (s === null) continue;
      if (!isObj(s) || Object.keys(s).length !== 2 || typeof s.name !== 'string' || s.name.length > SLOT_MAX_TEXT ||
          !isBit(s.on)) return 'data rusak';
      if (!builtinNamed(src, s.name) && !accepted(s.name)) return 'plug-in tidak dikenal';
      filled++;
    }
    if (!filled) return 'data rusak';
    var pk = Object.keys(ins.params), bk = Object.keys(ins.byp);
    if (pk.length + bk.length > CLIP_MAX_KEYS) return 'terlalu besar';
    for (var i = 0; i < pk.length; i++) {
      if (!isParamKey(pk[i], src)) return instanceFault(pk[i].split('|')[0], src);
      if (!plainValue(ins.params[pk[i]])) return 'data rusak';
    }
    for (i = 0; i < bk.length; i++) {
      if (!knownInstance(bk[i], src)) return instanceFault(bk[i], src);
      if (typeof ins.byp[bk[i]] !== 'boolean') return 'data rusak';
    }
    return '';
  }
  // An instance of another strip is damage; one of a plug-in nobody knows is named as such.
  function instanceFault(id, src) {
    return id.indexOf('|') < 0 && atStrip(id, src) && !knownInstance(id, src) ? 'plug-in tidak dikenal' : 'data rusak';
  }

  function panFault(p) {
    if (!isObj(p) || Object.keys(p).length !== 3) return 'data rusak';
    return inRange(p.p, -100, 100) && isBit(p.m) && inRange(p.w, 0, 100) ? '' : 'data rusak';
  }

  function sendsFault(c) {
    if (!Array.isArray(c.sl) || c.sl.length !== 6) return 'data rusak';
    for (var i = 0; i < 6; i++) {
      if (typeof c.sl[i] !== 'string') return 'data rusak';
      if (c.sl[i] && !isAux(c.sl[i])) return 'channel tidak dikenal';
    }
    var checks = [['sends', function (v) { return inRange(v, SEND_MIN, SEND_MAX); }], ['smute', isBit], ['spre', isBit]];
    for (i = 0; i < checks.length; i++) {
      var m = c[checks[i][0]];
      if (!isObj(m)) return 'data rusak';
      var ks = Object.keys(m);
      for (var j = 0; j < ks.length; j++) {
        if (!isAux(ks[j])) return 'channel tidak dikenal';
        if (!checks[i][1](m[ks[j]])) return 'data rusak';
      }
    }
    return '';
  }

  // The stored copy: { clip } when it can be used, { fault } when it cannot, null without one.
  function readClip() {
    var text = null;
    try { text = localStorage.getItem(CLIP_KEY); } catch (e) { text = null; }
    if (text === null || text === '') return null;
    if (text.length > CLIP_MAX_TEXT) return { fault: 'terlalu besar' };
    var c;
    try { c = JSON.parse(text); } catch (e) { return { fault: 'data rusak' }; }
    var why = clipFault(c);
    return why ? { fault: why } : { clip: c };
  }

  // ---- the check dialog ----

  // A modal list of rows to tick, all ticked at first; `act` gets the keys still ticked after
  // the dialog has closed. Every text is translated here: the title carries names.
  function checkDialog(title, rows, okText, act) {
    var ticked = rows.map(function () { return true; });
    var items = rows.map(function (r, i) {
      var mark = h('span', { class: 'ckb', 'aria-hidden': 'true' });
      var el = h('div', { class: 'ckr', role: 'checkbox', tabindex: '0' }, mark, h('span', null, r.text));
      function paint() {
        el.setAttribute('aria-checked', ticked[i] ? 'true' : 'false');
        mark.textContent = ticked[i] ? '\u2713' : '';
      }
      function flip() { ticked[i] = !ticked[i]; paint(); }
      el.addEventListener('click', flip);
      el.addEventListener('keydown', function (e) {
        if (e.key === ' ' || e.key === 'Enter') { e.preventDefault(); flip(); }
      });
      paint();
      return el;
    });
    var cancel = h('button', { type: 'button', class: 'ndb' }, tr('Batal'));
    var ok = h('button', { type: 'button', class: 'ndb pri' }, tr(okText));
    var box = noTr(h('div', { class: 'ckx' }, h('b', { class: 'ckt' }, title), items, h('div', { class: 'ckf' }, cancel, ok)));
    var m = modal('ckl', title, box);
    m.layer.addEventListener('click', function (e) { if (e.target === m.layer) m.close(); });
    cancel.addEventListener('click', m.close);
    ok.addEventListener('click', function () {
      m.close();
      act(rows.filter(function (r, i) { return ticked[i]; }).map(function (r) { return r.key; }));
    });
    if (items[0]) items[0].focus({ preventScroll: true });
    return m;
  }

  // ---- copy ----

  function openCopyDialog(n) {
    if (!stripEl(n)) return null;
    var parts = copyParts(n), rows = partRows(parts), d = AM.dispName(n);
    if (!rows.length) { say('Tidak ada yang bisa disalin'); return null; }
    return checkDialog('Copy ' + d + tr(': pilih yang disalin'), rows, 'Copy', function (keys) {
      if (!keys.length) { say('Tidak ada yang dipilih'); return; }
      var clip = { src: n };
      keys.forEach(function (k) {
        if (k === 'sends') SEND_FIELDS.forEach(function (f) { clip[f] = parts[f]; });
        else clip[k] = parts[k];
      });
      // What could not be read back is not stored: the earlier copy stays usable.
      var text = JSON.stringify(clip);
      if (text.length > CLIP_MAX_TEXT || clipFault(clip)) { say('Channel ini tidak bisa disalin, salinan sebelumnya tetap'); return; }
      try { localStorage.setItem(CLIP_KEY, text); } catch (e) { /* storage unavailable: not kept */ }
      say(['Channel ', keep(d), ' disalin. Buka menu channel lain: Paste']);
    });
  }
  AM.copyChannel = openCopyDialog;

  // ---- paste ----

  function openPasteDialog(t) {
    if (!stripEl(t)) return null;
    var r = readClip();
    if (!r) return null;
    if (r.fault) { say('Salinan channel tidak bisa dipakai: ' + r.fault + '. Tidak ada yang ditempel'); return null; }
    var c = r.clip;
    return checkDialog(fill('Paste ke {0} (dari {1})', t, c.src), partRows(c), 'Paste', function (keys) {
      if (keys.length && stripEl(t) && DRAWN[t]) pasteParts(t, c, keys);
    });
  }
  AM.pasteChannel = openPasteDialog;

  // The ticked parts onto strip t, in their order; fader and pan never onto a locked strip.
  function pasteParts(t, c, keys) {
    var want = function (k) { return keys.indexOf(k) >= 0; };
    if (want('ins') && c.ins) pasteInserts(t, c.ins, c.src);
    if (want('fader') && own.call(c, 'fader') && hasFader(t) && !AM.isLocked(t)) AM.p('FADER|' + t, c.fader);
    if (want('pan') && c.pan && !AM.isLocked(t)) pastePan(t, c.pan);
    if (want('sends') && c.sl && takesSends(t)) pasteSends(t, c);
    if (want('col') && c.col) setColour(t, c.col);
    say('Channel ' + c.src + ' ditempel ke ' + t);
    if (AM.redrawMixer) AM.redrawMixer(t, 0);
  }

  // The copied plug-ins the target takes, packed from slot 0, each name once.
  function keptPlugins(t, ins) {
    var kept = [], seen = {};
    ins.slots.forEach(function (s) {
      if (!s || own.call(seen, s.name)) return;
      var b = builtinNamed(t, s.name);
      if (!b && !accepted(s.name)) return;
      seen[s.name] = true;
      kept.push({ n: s.name, c: b ? b.c : s.name, on: s.on });
    });
    return kept;
  }

  // Where a copied instance's values go on the target: the plug-in of the same name, and the
  // matching effect of a kept channel strip (a microphone's carry no number, others " 7").
  function targetsOf(id, src, t, kept) {
    var name = instName(id), out = [];
    if (kept.some(function (k) { return k.n === name; })) out.push(name + '@' + t);
    var fx = stripEffects(src).indexOf(name);
    if (fx >= 0 && kept.some(isStrip)) {
      var to = stripEffects(t)[fx] + '@' + t;
      if (out.indexOf(to) < 0) out.push(to);
    }
    return out;
  }

  function pasteInserts(t, ins, src) {
    var kept = keptPlugins(t, ins);
    DRAWN[t].slots.forEach(function (e) { if (e) AM.p(insKey(t, e.c), 0); });
    for (var j = 0; j < NSLOT; j++) AM.p('SLOT|' + t + '|' + j, j < kept.length ? kept[j].n : '-');
    kept.forEach(function (k) { AM.p(insKey(t, k.c), k.on); });
    AM.p('ORD|' + t, kept.filter(function (k) { return k.c !== 'TRANS' && k.n !== 'Transposer'; })
      .map(function (k) { return k.c; }).join(','));
    Object.keys(ins.params).forEach(function (key) {
      var bar = key.indexOf('|'), name = key.slice(bar + 1);
      targetsOf(key.slice(0, bar), src, t, kept).forEach(function (to) { AM.set(to, name, ins.params[key]); });
    });
    Object.keys(ins.byp).forEach(function (id) {
      targetsOf(id, src, t, kept).forEach(function (to) { AM.setByp(to, ins.byp[id]); });
    });
  }

  function pastePan(t, p) {
    var lr = stereoWindow(p.p, p.w);
    AM.p('PAN|' + t, p.p);
    AM.p('SPW|' + t, p.w);
    AM.p('SPM|' + t, p.m);
    AM.p('SPL|' + t, lr[0]);
    AM.p('SPR|' + t, lr[1]);
  }

  // All six send slots; an aux the copy does not name is reset, so nothing of the old sends stays.
  function pasteSends(t, c) {
    for (var q = 0; q < 6; q++) AM.p('SSL|' + t + '|' + q, c.sl[q] || '-');
    AUX_ORDER.forEach(function (a) {
      if (c.sl.indexOf(a) < 0) { resetSend(t, a); return; }
      AM.p(sendKey('SEND', t, a), own.call(c.sends, a) ? c.sends[a] : -60);
      AM.p(sendKey('SMUTE', t, a), c.smute[a] ? 1 : 0);
      AM.p(sendKey('SPRE', t, a), c.spre[a] ? 1 : 0);
    });
  }

  // ---- the Harmonizer's key sources ----

  function harmKeyBits() {
    var v = g('HARMKEY|Harm', HARMKEY_DEFAULT);
    return isNum(v) ? Math.round(Number(v)) : HARMKEY_DEFAULT;
  }

  // The row of key sources, placed above the Harmonizer aux editor in the panel body.
  function harmKeyRow(body) {
    var row = h('div', { class: 'hks-r' });
    KEY_SOURCES.forEach(function (ks) {
      var n = ks[0], bit = ks[1], d = AM.dispName(n);
      var tip = tr('Pakai sebagai sumber chord dan nada: ') + d +
        (n === 'Pad' ? tr(' (Pad juga perlu DUCK menyala di strip Pad)') : '');
      var b = noTr(h('button', { type: 'button', class: 'hks-b', title: tip, 'aria-label': tr(KEYSRC_TEXT) + ' ' + n }, d));
      function paint() { b.setAttribute('aria-pressed', (harmKeyBits() >> bit) & 1 ? 'true' : 'false'); }
      b.addEventListener('click', function () {
        var bits = harmKeyBits() ^ (1 << bit);
        AM.p('HARMKEY|Harm', bits);
        paint();
        say(KEYSRC_TEXT + ' ' + n + ((bits >> bit) & 1 ? ' nyala' : ' mati'));
      });
      paint();
      row.appendChild(b);
    });
    var group = h('div', { class: 'hks', role: 'group', 'aria-label': KEYSRC_TEXT },
      h('div', { class: 'hks-l' }, KEYSRC_TEXT), row,
      h('div', { class: 'hks-t' }, 'Harmonizer mendengarkan sumber yang menyala untuk mencari nada dan chord. ' +
        'Tidak ada yang menyala atau tidak ada suara: memakai suara masukannya sendiri. Ikut disimpan di Scene.'));
    body.insertBefore(group, body.firstChild);
    return group;
  }
  AM.harmKeyRow = harmKeyRow;

  // ---- rebuild after a change made on this page ----

  function redraw(host, mountArgs, focusStrip, slot) {
    var row = host.querySelector('.gr'), sl = row ? row.scrollLeft : 0, st = row ? row.scrollTop : 0, ht = host.scrollTop;
    if (typeof window.build === 'function') window.build();
    else AM.mountMixer.apply(null, mountArgs);
    var nrow = host.querySelector('.gr');
    if (nrow) { nrow.scrollLeft = sl; nrow.scrollTop = st; }
    host.scrollTop = ht;
    // The rebuild itself keeps the focus on its control; a caller may name another one.
    if (focusStrip) AM.refocus(host, [focusStrip + '|slot|' + (slot || 0), focusStrip + '|fader']);
  }
})();
