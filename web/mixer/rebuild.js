// Closes mixer.js's scope. Uses: strips.js (ENGINE, direct, g, mix, on).
  // ==== the mixer's side of the session contract (common/contract.js) ====

  // ---- rebuild after a change made on this page ----
  // The session's AM.build where there is one, else a mount with the last mount's arguments;
  // the strip row keeps its scroll. False before any mount.
  function redraw(focusStrip, slot) {
    var m = mix.mounted;
    if (!m) return false;
    var host = m.host;
    var row = host.querySelector('.gr'), sl = row ? row.scrollLeft : 0, st = row ? row.scrollTop : 0, ht = host.scrollTop;
    if (typeof AM.build === 'function') AM.build();
    else AM.mountMixer.apply(null, m.args);
    var nrow = host.querySelector('.gr');
    if (nrow) { nrow.scrollLeft = sl; nrow.scrollTop = st; }
    host.scrollTop = ht;
    // The rebuild itself keeps the focus on its control; a caller may name another one.
    if (focusStrip) AM.refocus(host, [focusStrip + '|slot|' + (slot || 0), focusStrip + '|fader']);
    return true;
  }

  // ---- the drawn controls of one strip (setFader, paintMute), for hardware that moves them ----
  AM.mixerStrip = function (n) {
    var ctx = mix.mounted ? mix.mounted.ctx : null;
    return ctx && own.call(ctx.strips, n) ? ctx.strips[n] : null;
  };

  // ---- what a mount's sizes follow from ----
  // The mirror less the values that are drawn in place or left undrawn by the measuring pass
  // (they change no size), the bypass flags (the slot labels), the saved strip order and the
  // language; the window and the mount's own figures (fader height, width scale, zoom) are not in it.
  var SIZE_FREE = /^(FADER|MUTE|PAN|SPW|SPL|SPR|SEND|SMUTE|SPRE|SSL)\|/;
  AM.sizeInputs = function () {
    var st = AM.ST || {}, keys = Object.keys(st).filter(function (k) { return !SIZE_FREE.test(k); }).sort();
    var order = null;
    try { order = localStorage.getItem('tolva_chord'); } catch (e) { order = null; }
    return JSON.stringify([AM.lang, order, window.devicePixelRatio, AM.BYP || null,
      keys.map(function (k) { return [k, st[k]]; })]);
  };

  // ---- mutes from the phone ----
  // Into the mirror, and onto the mute buttons the last mount drew; nothing before a mount.
  AM.syncMutes = function (flags) {
    var ctx = mix.mounted ? mix.mounted.ctx : null;
    if (!ctx) return;
    flags = flags || [];
    for (var i = 0; i < ENGINE.length; i++) {
      var n = ENGINE[i], want = flags[i] ? 1 : 0;
      if ((on(g('MUTE|' + n, 0)) ? 1 : 0) !== want) direct('MUTE|' + n, want);
      if (ctx.strips[n]) ctx.strips[n].paintMute();
    }
  };
})();
