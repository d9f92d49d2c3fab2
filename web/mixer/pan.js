// Uses: strips.js (direct, fk, g, h, isLocked, isNum, isStereo, keep, panText, readPan, readWidth, say,
//   stereoWindow, trp, AM.dispName); names.js (noTr).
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
      if (!isLocked(n)) {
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
    // The axis is chosen once the pointer has moved 3 px; fine steps start from where they begin.
    AM.drag(kn, {
      down: function (e, d) {
        if (e.button !== 0 && e.pointerType === 'mouse') return false;
        e.stopPropagation();
        d.p = pan; d.w = width; d.fine = AM.isFine(e); d.axis = null;
        d.mark();
        return true;
      },
      move: function (e, d) {
        var fine = AM.isFine(e);
        if (fine !== d.fine) { d.fine = fine; d.x = e.clientX; d.y = e.clientY; d.p = pan; d.w = width; }
        var dx = e.clientX - d.x, dy = e.clientY - d.y, rate = d.fine ? PAN_FINE : PAN_RATE;
        if (!d.axis) {
          if (Math.max(Math.abs(dx), Math.abs(dy)) <= 3) return;
          d.axis = isStereo(n) && Math.abs(dy) > Math.abs(dx) ? 'v' : 'h';
        }
        if (d.axis === 'h') commit(d.p + dx * rate, width);
        else commit(pan, d.w + dy * rate);
      },
      end: announce
    });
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
      if (isLocked(n)) return;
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
    // The phone's pan and width, read from the mirror, drawn as a new mount draws them.
    wrap._refresh = function () { pan = readPan(n); width = readWidth(n); paint(); };
    return wrap;
  }

