// Uses: gestures.js (AM.dragOn).
  // ==== pointer drags ====
  // Every press-and-drag of the page (fader, pan, send knob, name hold, slot drag, strip row,
  // dock grip, editor knobs, touch EQ) is one of these: a press of one pointer from down to
  // release, with its capture, hold timer and cancel rules written here once.
  //
  // AM.drag(el, spec) -> { current(), cancel(), drop() }
  //   spec.down(e, p)   a pointer goes down while no press runs: true takes the press. p holds
  //                     {id, x, y, held} and whatever the drag keeps on it.
  //   spec.capture      false: no capture at the press; p.capture() takes it later (at the
  //                     hold, or once the drag is under way). Default: captured at the press.
  //   spec.hold         ms (or function (e) -> ms): then p.held is true and spec.held(p) runs.
  //   spec.leave        true: leaving the element before the hold cancels the press.
  //   spec.move(e, p)   a move of a pointer of the press.
  //   spec.end(p)       the press is over, released or cancelled: undo what the press showed.
  //   spec.up(e, p)     then, when it was released.
  //   spec.cancel(p)    or then, when it was cancelled.
  //   spec.also(e, p)   another pointer goes down while the press runs: true adds it (the
  //                     touch EQ's pinch); the press ends with its last pointer.
  //   spec.lift(e, p)   one of several pointers of the press went up or was cancelled.
  // p.mark() sets the page's drag mark (AM.dragOn) until the press ends.
  // The handle: current() the running press or null; cancel() ends it as cancelled; drop()
  // ends it with no call at all (its owner is gone).
  //
  // The rules, for every drag alike:
  // - one press at a time; other pointers are left alone unless spec.also takes them;
  // - a pointercancel cancels the press;
  // - a lost capture while the element is still in the page is taken again: Chromium releases
  //   it when the element moves in the DOM (a slot button taking another's place), and the
  //   release would otherwise go to whatever lies under the pointer. Lost with the element gone,
  //   or where it cannot be taken again, the press is cancelled.
  (function () {
    function takeCapture(el, id) {
      try { el.setPointerCapture(id); return true; } catch (err) { return false; /* the pointer is already gone */ }
    }

    AM.drag = function (el, spec) {
      var press = null;

      function finish(p, e, released) {
        if (press !== p) return;
        press = null;
        clearTimeout(p.timer);
        if (p.marked) AM.dragOn(false);
        if (spec.end) spec.end(p);
        if (released) { if (spec.up) spec.up(e, p); } else if (spec.cancel) spec.cancel(p);
      }
      // A pointer of the press leaves it (released or cancelled): the last one ends the press.
      function leaveWith(e, released) {
        var p = press;
        if (!p || !p.ids[e.pointerId]) return;
        delete p.ids[e.pointerId];
        if (Object.keys(p.ids).length) { if (spec.lift) spec.lift(e, p); return; }
        finish(p, e, released);
      }

      el.addEventListener('pointerdown', function (e) {
        if (press) {
          if (spec.also && !press.ids[e.pointerId] && spec.also(e, press)) {
            press.ids[e.pointerId] = true;
            if (press.captured) takeCapture(el, e.pointerId);
          }
          return;
        }
        var p = { id: e.pointerId, x: e.clientX, y: e.clientY, held: false, ids: {}, captured: false, marked: false, timer: 0 };
        p.ids[e.pointerId] = true;
        p.capture = function () {
          p.captured = true;
          Object.keys(p.ids).forEach(function (id) { takeCapture(el, Number(id)); });
        };
        p.mark = function () { p.marked = true; AM.dragOn(true); };
        if (!spec.down(e, p)) return;
        press = p;
        if (spec.capture !== false) p.capture();
        var ms = typeof spec.hold === 'function' ? spec.hold(e) : spec.hold;
        if (ms) {
          p.timer = setTimeout(function () {
            if (press !== p) return;
            p.held = true;
            if (spec.held) spec.held(p);
          }, ms);
        }
      });
      el.addEventListener('pointermove', function (e) {
        if (press && press.ids[e.pointerId] && spec.move) spec.move(e, press);
      });
      el.addEventListener('pointerup', function (e) { leaveWith(e, true); });
      el.addEventListener('pointercancel', function (e) { leaveWith(e, false); });
      el.addEventListener('lostpointercapture', function (e) {
        if (!press || !press.ids[e.pointerId] || !press.captured) return;
        if (el.isConnected && takeCapture(el, e.pointerId)) return;
        leaveWith(e, false);
      });
      if (spec.leave) {
        el.addEventListener('pointerleave', function (e) {
          if (press && !press.held && e.pointerId === press.id) finish(press, e, false);
        });
      }

      return {
        current: function () { return press; },
        cancel: function () { if (press) finish(press, null, false); },
        drop: function () { if (press) { clearTimeout(press.timer); if (press.marked) AM.dragOn(false); press = null; } }
      };
    };
  })();

