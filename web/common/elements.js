// Opens common.js's scope, which toucheq.js closes. Uses: nothing from the other parts.
// The page's shared base, loaded first: shared helpers and elements (here), then the parts
// order.txt lists (store, keys, fader law, gestures, catalogue, editor controls and editor,
// pictures, touch EQ), each section its own function scope sharing only AM.
(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== shared helpers ====
  // The small helpers every page script uses, defined here alone; each file takes the ones it
  // needs as local names at the top of its scope.
  AM.util = {
    own: Object.prototype.hasOwnProperty,
    clamp: function (x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; },
    // A value from the phone or the store as a number; dflt where it reads as none.
    num: function (x, dflt) { x = Number(x); return isFinite(x) ? x : dflt; },
    // A coordinate of our own vector markup, to two decimals.
    n2: function (x) { return String(Math.round(x * 100) / 100); },
    // The phrase layer loads after this file, and some pages go without it: looked up per call.
    tr: function (s) { return typeof AM.tr === 'function' ? AM.tr(s) : s; },
    // A key is outside text; "__proto__" must land as a plain entry, not rewire the map.
    put: function (map, k, v) {
      if (k === '__proto__') Object.defineProperty(map, k, { value: v, writable: true, enumerable: true, configurable: true });
      else map[k] = v;
    }
  };

  // ==== elements ====
  // Every element of the page is built here. A string child always becomes a text node, so a
  // phone's name or a user's label can never turn into markup.
  // A plain loop: the mixer builds some thousand elements per rebuild through here.
  function build(el, attrs, kids) {
    if (attrs) {
      var keys = Object.keys(attrs);
      for (var i = 0; i < keys.length; i++) {
        var k = keys[i], v = attrs[k];
        if (v === undefined || v === null || v === false) continue;
        if (typeof v === 'function' && k.slice(0, 2) === 'on') el.addEventListener(k.slice(2), v);
        else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
        else el.setAttribute(k, v === true ? '' : String(v));
      }
    }
    append(el, kids);
    return el;
  }

  function append(el, kids) {
    for (var i = 0; i < kids.length; i++) {
      var c = kids[i];
      if (c === undefined || c === null || c === false) continue;
      if (Array.isArray(c)) append(el, c);
      else el.appendChild(typeof c === 'object' ? c : document.createTextNode(String(c)));
    }
  }

  // AM.h('div', {class: 'x', onclick: fn}, 'text', child, [more])
  AM.h = function (tag, attrs) {
    return build(document.createElement(tag), attrs, Array.prototype.slice.call(arguments, 2));
  };

  // AM.svg('path', {d: '...'}) for vector elements built from our own numbers.
  AM.svg = function (tag, attrs) {
    return build(document.createElementNS('http://www.w3.org/2000/svg', tag), attrs,
      Array.prototype.slice.call(arguments, 2));
  };

