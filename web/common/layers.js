// Uses: nothing from the other parts.
  // ==== modal layers ====
  // Every menu, dialog and pop-up over the page (pick list, strip menu, name, copy and paste
  // dialogs, the number box, the MIDI and OSC dialogs, the manual viewer) keeps the keyboard inside it while it is open,
  // and the ones that act on the mixer close when the session ends: what a user did in them
  // would reach only the page's mirror, never the phone.
  (function () {
    var FOCUSABLE = 'button,input,select,textarea,a[href],summary,[tabindex]';
    var open = [];   // {el, close} of each open layer that belongs to the session

    function tabbable(root) {
      return Array.prototype.filter.call(root.querySelectorAll(FOCUSABLE), function (el) {
        if (el.disabled || el.getAttribute('tabindex') === '-1' || el.closest('[hidden],[inert]')) return false;
        return el.getClientRects().length > 0;
      });
    }
    AM.tabbable = tabbable;

    // Tab and Shift+Tab wrap around inside root, as the WAI-ARIA dialog and menu patterns do.
    AM.holdTab = function (root) {
      root.addEventListener('keydown', function (e) {
        if (e.key !== 'Tab' || e.altKey || e.ctrlKey || e.metaKey) return;
        var all = tabbable(root), a = document.activeElement;
        if (!all.length) { e.preventDefault(); return; }
        var i = all.indexOf(a);
        if (e.shiftKey && i <= 0) { e.preventDefault(); all[all.length - 1].focus(); }
        else if (!e.shiftKey && (i < 0 || i === all.length - 1)) { e.preventDefault(); all[0].focus(); }
      });
      return root;
    };

    // A layer that belongs to the session; the returned function forgets it (call it on close).
    AM.layerOpened = function (el, close) {
      var entry = { el: el, close: close };
      open.push(entry);
      return function () { var i = open.indexOf(entry); if (i >= 0) open.splice(i, 1); };
    };
    // Closes every open layer, newest first. True when any was open.
    AM.closeLayers = function () {
      var was = open.slice().reverse();
      open = [];
      was.forEach(function (l) { try { l.close(); } catch (err) { /* a layer whose page part is gone */ } });
      return was.length > 0;
    };
  })();

