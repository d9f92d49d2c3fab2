// Uses: elements.js (AM.h); keys.js (AM.twin).
  // ==== gestures and value entry ====
  (function () {
    // Touch pointers down anywhere on the page; a second finger means fine steps. Capture phase,
    // so no control can hide a press or release from this count.
    var touches = {}, nTouch = 0;
    function touchDown(e) {
      if (e.pointerType !== 'touch' || touches[e.pointerId]) return;
      touches[e.pointerId] = true;
      nTouch++;
    }
    function touchUp(e) {
      if (!touches[e.pointerId]) return;
      delete touches[e.pointerId];
      nTouch--;
    }
    document.addEventListener('pointerdown', touchDown, true);
    document.addEventListener('pointerup', touchUp, true);
    document.addEventListener('pointercancel', touchUp, true);

    AM.isFine = function (e) { return !!(e && (e.ctrlKey || e.metaKey)) || nTouch >= 2; };

    AM.dragOn = function (on) {
      if (document.body) document.body.classList.toggle('knobdrag', !!on);
    };

    // The desktop mixer is scaled with CSS zoom. Older engines (the program's own web view among
    // them) report element boxes inside a zoomed element in its unscaled units while pointer events
    // stay in view pixels; newer ones report view pixels for both. AM.visualRect gives the box in
    // the pointer's units on either, so hit tests and drag heights agree with the pointer.
    var rectsScaled = null;
    function rectsIncludeZoom() {
      if (rectsScaled === null && document.body) {
        var inner = AM.h('div', { style: 'width:10px;height:10px' });
        var outer = AM.h('div', { style: 'position:absolute;left:-1000px;top:0;zoom:2' }, inner);
        document.body.appendChild(outer);
        rectsScaled = inner.getBoundingClientRect().width > 15;
        document.body.removeChild(outer);
      }
      return rectsScaled !== false;
    }
    AM.zoomOf = function (el) {
      var z = 1;
      for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
        var v = parseFloat(getComputedStyle(e).zoom);
        if (v > 0) z *= v;
      }
      return z;
    };
    AM.visualRect = function (el) {
      var r = el.getBoundingClientRect();
      var z = rectsIncludeZoom() ? 1 : AM.zoomOf(el);
      if (z === 1) return r;
      return { left: r.left * z, top: r.top * z, right: r.right * z, bottom: r.bottom * z,
        width: r.width * z, height: r.height * z, x: r.left * z, y: r.top * z };
    };

    var TAP_WAIT = 280, TAP_HOLD = 300, TAP_SLOP = 6;

    // Single, double and triple taps on one element. A drag or a long press is never a tap.
    AM.taps = function (el, single, dbl, triple) {
      var count = 0, timer = 0, down = false, x = 0, y = 0, t0 = 0, moved = false;
      el.addEventListener('pointerdown', function (e) {
        // Only the main button taps: a right click (its menu) or a middle click is no tap.
        if (e.button !== 0) { down = false; count = 0; clearTimeout(timer); return; }
        down = true; x = e.clientX; y = e.clientY; t0 = Date.now(); moved = false;
      }, true);
      el.addEventListener('pointermove', function (e) {
        if (down && Math.abs(e.clientX - x) + Math.abs(e.clientY - y) > TAP_SLOP) moved = true;
      }, true);
      el.addEventListener('pointerup', function (e) {
        if (!down) return;
        down = false;
        clearTimeout(timer);
        if (moved || Date.now() - t0 > TAP_HOLD) { count = 0; return; }
        count++;
        if (count >= 3) {
          count = 0;
          if (triple) triple(e);
          return;
        }
        timer = setTimeout(function () {
          var n = count;
          count = 0;
          if (n === 2) { if (dbl) dbl(e); } else if (n === 1 && single) single(e);
        }, TAP_WAIT);
      }, true);
      el.addEventListener('pointercancel', function () { down = false; count = 0; clearTimeout(timer); }, true);
    };

    // The number box: at most one, id "tlk-ask".
    var ask = null;

    function closeAsk() {
      if (!ask) return;
      var a = ask;
      ask = null;
      clearTimeout(a.tick);
      a.forget();
      document.removeEventListener('pointerdown', a.outside, true);
      if (a.box.parentNode) a.box.parentNode.removeChild(a.box);
    }

    // Longest number at the start of the text; null when it starts with none.
    var LEAD_NUM = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?/i;
    function parseTyped(text) {
      var t = String(text).trim().replace(',', '.');
      var kilo = /k(hz)?$/i.test(t), m = LEAD_NUM.exec(t);
      if (!m) return null;
      var v = parseFloat(m[0]);
      return isFinite(v) ? (kilo ? v * 1000 : v) : null;
    }

    AM.askValue = function (anchor, cur, mn, mx, unit, fn) {
      closeAsk();
      if (anchor && !AM.twin(anchor)) return;   // its control is gone from the page
      // Opened from a menu after a rebuild, the box stands by the control that replaced the anchor.
      var r = AM.visualRect(AM.twin(anchor) || anchor);
      var left = Math.max(4, Math.min(r.left + r.width / 2 - 70, window.innerWidth - 150));
      var top = Math.max(4, Math.min(r.top - 46, window.innerHeight * 0.28));
      var field = AM.h('input', {
        type: 'text', value: String(cur), inputmode: Number(mn) < 0 ? 'text' : 'decimal', enterkeyhint: 'done',
        'aria-label': 'Isi angka (' + mn + ' sampai ' + mx + (unit ? ' ' + unit : '') + ')',
        title: 'Ketik angka lalu Enter. Esc = batal', autocomplete: 'off', spellcheck: 'false',
        style: 'width:86px;height:30px;box-sizing:border-box;background:#101014;color:#fff;font-size:15px;' +
          'border:1px solid #6c6c76;border-radius:6px;padding:0 6px;outline-color:#70a0e0',
      });
      var ok = AM.h('button', { type: 'button',
        style: 'height:30px;min-width:40px;background:#4a4a50;color:#fff;font-size:14px;border:1px solid #6c6c76;border-radius:6px' }, 'OK');
      var kids = [field];
      if (unit) kids.push(AM.h('span', { style: 'color:#a8a8b0;font-size:12px' }, unit));
      kids.push(ok);
      var box = AM.h('div', { id: 'tlk-ask', role: 'dialog', 'aria-label': 'Isi angka',
        style: 'position:fixed;z-index:1000;left:' + left + 'px;top:' + top + 'px;display:flex;align-items:center;gap:6px;' +
          'padding:6px;background:#232326;border:1px solid #70a0e0;border-radius:8px;box-shadow:0 6px 18px #000a' }, kids);
      var a = ask = { box: box, tick: 0, outside: function (e) { if (!box.contains(e.target)) closeAsk(); } };
      a.forget = AM.layerOpened(box, closeAsk);
      AM.holdTab(box);

      // A rebuild may have replaced the anchor while the box was open: the value goes to the
      // control that took its place (fn's second argument), or nowhere when there is none.
      function giveBack(live) { if (live && live.focus) live.focus({ preventScroll: true }); }
      function accept() {
        var v = parseTyped(field.value);
        if (v === null) { field.select(); return; }
        v = Math.min(Math.max(v, Number(mn)), Number(mx));
        var live = AM.twin(anchor);
        closeAsk();
        if (anchor && !live) return;
        fn(v, live);
        giveBack(live);
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); accept(); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeAsk(); giveBack(AM.twin(anchor)); }
      });
      ok.addEventListener('click', accept);
      document.body.appendChild(box);
      // One tick later, so the tap that opened the box does not close it again.
      a.tick = setTimeout(function () { if (ask === a) document.addEventListener('pointerdown', a.outside, true); }, 0);
      field.focus();
      field.select();
    };
  })();

