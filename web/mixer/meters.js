// Uses: strips.js (h).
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

