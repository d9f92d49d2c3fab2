(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // Every element of the page is built here. A string child always becomes a text node, so a
  // phone's name or a user's label can never turn into markup.
  function build(el, attrs, kids) {
    if (attrs) {
      Object.keys(attrs).forEach(function (k) {
        var v = attrs[k];
        if (v === undefined || v === null || v === false) return;
        if (k.slice(0, 2) === 'on' && typeof v === 'function') el.addEventListener(k.slice(2), v);
        else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
        else el.setAttribute(k, v === true ? '' : String(v));
      });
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

  // ==== store ====

  // ==== fader law and knobs ====

  // ==== gestures and value entry ====

  // ==== catalogue ====

  // ==== editor ====

  // ==== pictures and touch EQ ====

})();
