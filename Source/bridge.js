// The page's bridge to the host, injected before any page script runs. It offers the object the
// page relies on, window.__JUCE__.backend with emitEvent / addEventListener /
// removeEventListener, and carries it over the web channel. Events the page emits before the
// channel is up wait in a queue and go out in order once it is.
(function () {
  'use strict';
  if (window.__JUCE__ && window.__JUCE__.backend) return;

  var listeners = new Map(); // event name -> Map(id -> function)
  var nextId = 1;
  var queue = [];
  var host = null;

  function dispatch(name, payload) {
    var forName = listeners.get(name);
    if (!forName) return;
    Array.from(forName.values()).forEach(function (fn) {
      try {
        fn(payload);
      } catch (e) {
        // One failing listener must not keep the others from their event.
        setTimeout(function () { throw e; }, 0);
      }
    });
  }

  var backend = {
    addEventListener: function (name, fn) {
      var id = nextId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, fn);
      return [name, id];
    },
    removeEventListener: function (token) {
      if (!Array.isArray(token)) return;
      var forName = listeners.get(token[0]);
      if (forName) forName.delete(token[1]);
    },
    emitEvent: function (name, payload) {
      var message = JSON.stringify({ eventId: String(name), payload: payload === undefined ? null : payload });
      if (host) host.post(message);
      else queue.push(message);
    }
  };
  Object.freeze(backend);
  window.__JUCE__ = Object.freeze({ backend: backend, initialisationData: Object.freeze({}) });

  // Base64 straight into bytes through a table: atob and a copy loop take three times as long.
  var utf8 = new TextDecoder('utf-8');
  var sextet = new Uint8Array(128);
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'.split('').forEach(function (c, i) {
    sextet[c.charCodeAt(0)] = i;
  });
  function textOf(base64) {
    var n = base64.length;
    var pad = n > 0 && base64.charCodeAt(n - 1) === 61 ? (base64.charCodeAt(n - 2) === 61 ? 2 : 1) : 0;
    var out = new Uint8Array(n / 4 * 3 - pad);
    var o = 0;
    for (var i = 0; i < n; i += 4) {
      var v = (sextet[base64.charCodeAt(i) & 127] << 18) | (sextet[base64.charCodeAt(i + 1) & 127] << 12)
        | (sextet[base64.charCodeAt(i + 2) & 127] << 6) | sextet[base64.charCodeAt(i + 3) & 127];
      out[o++] = v >> 16;
      if (o < out.length) out[o++] = (v >> 8) & 255;
      if (o < out.length) out[o++] = v & 255;
    }
    return utf8.decode(out);
  }

  function connect(triesLeft) {
    if (!(window.qt && window.qt.webChannelTransport)) {
      if (triesLeft > 0) setTimeout(function () { connect(triesLeft - 1); }, 5);
      return;
    }
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      var h = channel.objects.tolvaHost;
      h.hostEvent.connect(function (name, payloadJson) {
        var payload;
        try { payload = JSON.parse(payloadJson); } catch (e) { return; }
        dispatch(name, payload);
      });
      // A text payload comes as base64 of its UTF-8 bytes (it cannot grow under escaping on the
      // way); the host is told once it has been handled, which lets the phone send more.
      h.hostText.connect(function (name, base64, number) {
        var text = '';
        try { text = textOf(base64); } catch (e) { /* a damaged payload reads as empty text */ }
        dispatch(name, text);
        if (number > 0) h.taken(number);
      });
      host = h;
      queue.splice(0).forEach(function (m) { host.post(m); });
    });
  }
  connect(2000);
})();
