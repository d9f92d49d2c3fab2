// Uses: strips.js (AUX, direct, fk, g, h, isNum, keep, mix, on, say, trp, AM.dispName); panel.js
//   (openAuxEditor, pickList); names.js (noTr); rebuild.js (redraw).
  // ---- sends ----

  var AUX_ORDER = ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'];
  AM.AUX_ORDER = AUX_ORDER;   // the auxes' numbers, for the OSC addresses (remote/osc.js)
  // Only for rebuilding slot lists of states older than send slots, and for the channel copy.
  var AUX_DEFAULT = { Chorus: -60, Echo: -28, Reverb: -18, Harm: -60, Phaser: -60, Flanger: -60 };
  var SEND_MIN = -60, SEND_MAX = 12, SEND_HOLD_MS = 350, TAP_GAP = 280, DB_PER_PX = 0.6, DRAG_SLOP = 4;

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
    redraw();
    return true;
  }

  // The panel of the mixer that is in the page now: a menu opened before a rebuild would
  // otherwise open its editor in the old mount's panel, which is no longer shown.
  function livePanel(n, ctx) {
    var d = own.call(mix.drawn, n) ? mix.drawn[n] : null;
    return d && d.ctx ? d.ctx.panel : ctx.panel;
  }

  // The column drawn again as a mount draws it (a change from the phone), the focus kept on the
  // control it was on.
  function redrawColumn(sg, n, ctx) {
    var focused = AM.focusKey(sg);
    fillSends(sg, n, ctx);
    if (focused) AM.refocus(sg, focused);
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
        // The slots as they are now: the phone may have given this aux another slot meanwhile.
        if (destinations(n, i).indexOf(a) < 0) { refillSends(sg, n, i, ctx); return; }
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
        S('circle', { cx: '13', cy: '13', r: '12.2', fill: '#1e1e22', stroke: '#8c8c96', 'stroke-width': '1' }),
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
    var taps = 0, tapTimer = 0;
    // Presses on the knob, the second finger's too, never reach the strip row's gestures.
    kn.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    var press = AM.drag(kn, {
      down: function (e, p) {
        if (e.button !== 0) return false;
        p.v0 = clamp(level(), SEND_MIN, SEND_MAX);
        p.moved = false;
        return true;
      },
      hold: SEND_HOLD_MS,
      held: function (p) {
        kn.classList.add('hold');
        p.mark();
        showPop(ctx, kn, a, n, level());
        if (navigator.vibrate) { try { navigator.vibrate(15); } catch (err) { /* not offered here */ } }
      },
      move: function (e, p) {
        if (!p.held) return;
        var dy = p.y - e.clientY;
        if (!p.moved && Math.abs(dy) <= DRAG_SLOP) return;
        p.moved = true;
        set(p.v0 + DB_PER_PX * dy, 0.5);
        showPop(ctx, kn, a, n, level());
      },
      end: function (p) { if (p.held) { kn.classList.remove('hold'); hidePop(ctx); } },
      up: function (e, p) {
        if (p.held) { if (p.moved) announce(); else menu(); return; }
        clearTimeout(tapTimer);
        if (++taps >= 2) { taps = 0; typed(); return; }
        tapTimer = setTimeout(function () {
          taps = 0;
          say(['Send '].concat(names, toggleMute() ? ' mute' : ' nyala'));
        }, TAP_GAP);
      }
    });
    var keyMenuAt = 0;
    kn.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      e.stopPropagation();
      // A long touch brings one too: the hold already answers it.
      if (!press.current() && Date.now() - keyMenuAt > 500) menu();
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
      { text: checked('Buka editor ' + AUX[a].fx, false), tip: 'Buka editor', action: function () { openAuxEditor(livePanel(n, ctx), a, null); } },
      { text: checked('Lepas send (None)', false), tip: 'Lepas send', action: function () { clearSendSlot(sg, n, i, ctx); } }
    ].concat(AM.surface ? [
      { text: checked('Pelajari MIDI', false), tip: 'Pelajari MIDI', action: function () { AM.surface.learn(sendKey('SEND', n, a)); } }
    ] : []));
  }

  // ---- the shared pop-up level display ----

  function showPop(ctx, kn, a, n, v) {
    var pop = ctx.pop;
    if (!pop.firstChild) {
      pop.appendChild(h('div', { 'data-noi18n': '' }));
      pop.appendChild(h('div', { class: 'pt' }, h('i')));
      pop.appendChild(h('div', { class: 'pn', 'data-noi18n': '' }));
    }
    pop.children[0].textContent = sendText(v);
    pop.children[1].firstChild.style.height = (clamp((v + 60) / 72, 0, 1) * 100) + '%';
    var who = pop.children[2];
    who.textContent = '';
    AM.isolated([keep(AM.dispName(a)), ' \u00b7 ', keep(AM.dispName(n))]).forEach(function (x) { who.appendChild(x); });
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

