// Uses: nothing from the other parts.
  // ---- equal heights ----

  // Both kinds are cleared first, then read, then written: one layout for all the readings
  // instead of one per kind (neither block's height depends on the other's minimum). Known
  // heights (the same blocks drawn at the same width and zoom before) are written without reading,
  // which saves the layout the readings force. Returns the heights.
  function equalise(row, known) {
    var groups = ['.nm', '.ig'].map(function (sel) { return row.querySelectorAll('.c > ' + sel); });
    var maxes = known ? known.slice() : groups.map(function (els) {
      for (var i = 0; i < els.length; i++) els[i].style.minHeight = '';
      return 0;
    });
    if (!known) groups.forEach(function (els, k) {
      for (var i = 0; i < els.length; i++) maxes[k] = Math.max(maxes[k], els[i].offsetHeight);
    });
    groups.forEach(function (els, k) {
      if (maxes[k] > 0) for (var i = 0; i < els.length; i++) els[i].style.minHeight = maxes[k] + 'px';
    });
    return maxes;
  }

  // ---- wheel and drag scrolling of the strip row ----

  var LEFT_TO_CONTROL = 'button,input,select,textarea,a,[role],[tabindex],.cap,.pank,.kn,.ib,.nm,.panv,.pv';

  // A part inside the row that scrolls up and down itself (a send column with more rows than
  // fit) and can still go the wheel's way keeps the wheel: its last rows must stay reachable.
  function scrollsItself(t, row, dy) {
    for (var el = t instanceof Element ? t : null; el && el !== row; el = el.parentElement) {
      if (el.scrollHeight - el.clientHeight <= 1) continue;
      var oy = getComputedStyle(el).overflowY;
      if (oy !== 'auto' && oy !== 'scroll') continue;
      if (dy > 0 ? el.scrollTop + el.clientHeight < el.scrollHeight - 1 : dy < 0 && el.scrollTop > 0) return true;
    }
    return false;
  }

  function scrollRow(row) {
    if (row._mxScroll) return;
    row._mxScroll = true;
    row.addEventListener('wheel', function (e) {
      if (row.scrollWidth - row.clientWidth <= 2) return;
      if (scrollsItself(e.target, row, e.deltaY)) return;
      var ax = Math.abs(e.deltaX), ay = Math.abs(e.deltaY), amt;
      if (ax > ay) amt = e.deltaX;
      else if (e.shiftKey || row.scrollHeight - row.clientHeight <= 2) amt = e.deltaY;
      else return;
      if (e.deltaMode === 1) amt *= 16;
      row.scrollLeft += amt;
      e.preventDefault();
    }, { passive: false });

    // A mouse drag on the row's background scrolls it, captured once it has moved 6 px.
    AM.drag(row, {
      capture: false,
      down: function (e, drag) {
        if (e.pointerType !== 'mouse' || e.button !== 0) return false;
        var t = e.target;
        if (!(t instanceof Element)) return false;
        // The track outside its cap belongs to the row; every other control keeps its press.
        if (!t.closest('.trk') || t.closest('.cap')) {
          var ctl = t.closest(LEFT_TO_CONTROL);
          if (ctl && row.contains(ctl)) return false;
        }
        // Scroll offsets are in the row's own units, the pointer in view pixels: under the page
        // zoom the content must still move exactly with the pointer.
        var vr = AM.visualRect ? AM.visualRect(row) : row.getBoundingClientRect();
        drag.k = vr.width > 0 ? row.offsetWidth / vr.width : 1;
        drag.l = row.scrollLeft;
        drag.t = row.scrollTop;
        drag.live = false;
        return true;
      },
      move: function (e, drag) {
        var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
        if (!drag.live) {
          if (Math.abs(dx) + Math.abs(dy) < 6) return;
          drag.live = true;
          drag.capture();
        }
        row.scrollLeft = drag.l - dx * drag.k;
        row.scrollTop = drag.t - dy * drag.k;
      }
    });
  }

