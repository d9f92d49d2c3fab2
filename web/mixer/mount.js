// Uses: strips.js (STRIPS, direct, fk, g, h, headText, keep, listOf, mix, on, readFader, say, subLabel,
//   trp, AM.dispName); panel.js (makePanel); inserts.js (normaliseSlots, resolveSlots); slots.js
//   (fillInserts); fader.js (lockButton, makeFader, muteButton, setLock); pan.js (makePan); sends.js
//   (convertSends, fillSends, redrawColumn); meters.js (meterWell, startMeters); row.js (equalise, scrollRow); names.js
//   (noTr, stripMenuPlace); rebuild.js (redraw).
  // ==== mixer ====

  AM.mountMixer = function (host, land, opts) {
    opts = opts || {};
    if (!AM.ST) AM.ST = {};
    var focused = AM.focusKey(host);
    // Every control is drawn anew, so no press of the old ones goes on: a knob held through a
    // resize must not leave the page-wide drag mark, which stops touch scrolling everywhere.
    AM.dragOn(false);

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
    mix.locked = [];
    var locks = g('LOCKS', null);
    if (Array.isArray(locks)) locks.forEach(function (x) { x = String(x); if (mix.locked.indexOf(x) < 0) mix.locked.push(x); });
    mix.browserDb = readFader('Browser');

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
    mix.drawn = {};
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

    // Name and insert blocks of one height across the row; wheel and drag scrolling. The mount's
    // writes to the mirror are all made by now, so the size inputs are read once, here.
    var inputs = AM.sizeInputs();
    equaliseKnown(host, row, W, ctx.measuring, inputs);
    scrollRow(row);

    // What the mute sync, the rebuild and the strip lookup work on (rebuild.js).
    mix.mounted = { host: host, args: [host, land, opts], ctx: ctx, row: row };
    if (focused) AM.refocus(host, focused);

    return {
      open: panel.open,
      openEditor: panel.openEditor,
      openStrip: panel.openStrip,
      panel: panel,
      setLock: function (n, flag) { setLock(ctx, n, !!flag, false); },
      setBrowser: function (db) { if (ctx.strips.Browser) ctx.strips.Browser.setFader(db); },
      setFader: function (n, db) { if (ctx.strips[n]) ctx.strips[n].setFader(db); },
      repaint: function (key) { return repaintValue(ctx, key); },
      sizeInputs: inputs,   // what this mount's sizes followed from (AM.sizeInputs)
      equalise: function () { mix.equalised = null; equalise(row); }
    };
  };

  // A phone change of one drawn value (a fader, a mute, a pan, a send) is drawn into the control
  // that shows it: those keys change no size and no other element, so the mixer then is what a new
  // mount of the mirror would draw, without the mount's two layouts. False: the key needs a mount.
  // A send key (FAMILY|strip|slot or aux) redraws that strip's send column, which is F tall
  // whatever it holds.
  var IN_PLACE = { FADER: 'refreshFader', MUTE: 'paintMute', PAN: 'refreshPan', SPW: 'refreshPan',
    SPL: 'refreshPan', SPR: 'refreshPan', SEND: 'refillSends', SMUTE: 'refillSends', SPRE: 'refillSends',
    SSL: 'refillSends' };
  function repaintValue(ctx, key) {
    if (typeof key !== 'string') return false;
    var bar = key.indexOf('|'), kind = key.slice(0, bar), n = key.slice(bar + 1);
    if (IN_PLACE[kind] === 'refillSends') n = n.slice(0, Math.max(0, n.lastIndexOf('|')));
    if (bar < 0 || !own.call(IN_PLACE, kind) || !own.call(ctx.strips, n)) return false;
    var fn = ctx.strips[n][IN_PLACE[kind]];
    if (typeof fn !== 'function') return false;
    fn();
    return true;
  }

  // The blocks' heights follow from what they show, the strip width and the zoom they are drawn
  // at: a mount with all three as before writes the heights it found then. The zoom is the one
  // the session set on the host; a page zoomed elsewhere reads them again.
  function equaliseKnown(host, row, W, measuring, inputs) {
    var key = [inputs, W, host.style.zoom || '1', measuring ? 1 : 0].join('\u0001');
    var known = mix.equalised && mix.equalised.key === key ? mix.equalised.heights : null;
    mix.equalised = { key: key, heights: equalise(row, known) };
  }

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
    if (sg) api.refillSends = function () { redrawColumn(sg, n, ctx); };
    fillInserts(ig, n, ctx);

    var fader = makeFader(s, fd, ctx);
    api.setFader = fader.set;
    api.refreshFader = fader.refresh;
    fd.appendChild(meterWell(n, ctx));
    var pan = makePan(s);
    api.refreshPan = pan._refresh;
    cr.appendChild(pan);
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
      redraw();
      say('Channel 5 dihapus');
    });
    return b;
  }

