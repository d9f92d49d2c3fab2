// Uses: nothing from the other parts.
  // ==== names inside texts ====
  // A strip name from the user or the phone is no phrase: "Vokal dari panggung" must never read
  // "Vokal of panggung". A text that carries one is a list of parts, the fixed words translated
  // and the kept names left as they are.
  function isKept(p) { return !!p && typeof p === 'object' && typeof p.keep === 'string'; }
  AM.keep = function (name) { return { keep: name === undefined || name === null ? '' : String(name) }; };
  // A name with right-to-left letters or direction marks goes between first-strong isolate and
  // pop-directional isolate: in a tooltip or a label it then cannot reorder the words after it.
  var BIDI = /[\u0590-\u08ff\u200e\u200f\u202a-\u202e\u2066-\u2069\ufb1d-\ufdff\ufe70-\ufeff]|\ud802|\ud803|\ud83a|\ud83b/;
  AM.isolate = function (name) { name = String(name); return BIDI.test(name) ? '\u2068' + name + '\u2069' : name; };
  // The parts as one text in the page's language (for attributes of an untranslated element).
  AM.trParts = function (parts) {
    return (Array.isArray(parts) ? parts : [parts]).map(function (p) {
      if (isKept(p)) return AM.isolate(p.keep);
      return typeof AM.tr === 'function' ? AM.tr(String(p)) : String(p);
    }).join('');
  };
  // The parts as nodes for an untranslated element: the fixed words translated, each kept name
  // in a <bdi> of its own, so a right-to-left name cannot reorder the words after it.
  AM.isolated = function (parts) {
    return (Array.isArray(parts) ? parts : [parts]).map(function (p) {
      if (isKept(p)) return AM.h('bdi', null, p.keep);
      return document.createTextNode(typeof AM.tr === 'function' ? AM.tr(String(p)) : String(p));
    });
  };
  // The parts as one text as written, nothing translated.
  AM.plain = function (parts) {
    return (Array.isArray(parts) ? parts : [parts]).map(function (p) { return isKept(p) ? p.keep : String(p); }).join('');
  };

  // ==== control keys ====
  // A rebuild replaces every control with a new element. A control's key (data-fk: strip, kind,
  // index) names the same control in the next build, so the keyboard focus and an open number
  // box find their way to it.
  (function () {
    AM.ctlKey = function (el, key) { el.setAttribute('data-fk', key); return el; };
    function keyed(root, key) {
      var all = root.querySelectorAll('[data-fk]');
      for (var i = 0; i < all.length; i++) if (all[i].getAttribute('data-fk') === key) return all[i];
      return null;
    }
    function usable(el) {
      return el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible' && !el.closest('[inert]');
    }
    // The element itself while it is in the page, else the control with its key that replaced it.
    AM.twin = function (el) {
      if (!el || el.isConnected) return el || null;
      var key = el.getAttribute ? el.getAttribute('data-fk') : null;
      return key ? keyed(document, key) : null;
    };
    // The key of the control inside root that has the keyboard focus ('' when none has). Inside
    // a part that stands for a control (data-fkb: a panel opened from it), that control's key.
    AM.focusKey = function (root) {
      var a = document.activeElement;
      if (!root || !a || a === document.body || !root.contains(a)) return '';
      var k = a.closest('[data-fk]');
      if (k && root.contains(k)) return k.getAttribute('data-fk');
      var b = a.closest('[data-fkb]');
      return b && root.contains(b) ? b.getAttribute('data-fkb') : '';
    };
    // Focus the first of the keys that names a shown control inside root, without scrolling.
    AM.refocus = function (root, keys) {
      keys = Array.isArray(keys) ? keys : [keys];
      for (var i = 0; i < keys.length; i++) {
        var el = keys[i] && root ? keyed(root, keys[i]) : null;
        if (el && usable(el)) { el.focus({ preventScroll: true }); return true; }
      }
      return false;
    };
  })();

