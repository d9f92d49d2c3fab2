// Closes mixer.js's scope. Uses: mount.js (AM.mountMixer).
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
