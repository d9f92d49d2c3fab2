(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // Indonesian phrase, English text. Grouped by the screen they serve; the first of two equal
  // phrases wins.
  var PHRASES = [
    // -- connect screen --
    // -- host reasons --
    // -- mixer --
    // -- fader, mute, pan, meters --
    // -- gestures and value entry --
    ['Ketik angka lalu Enter. Esc = batal', 'Type a number, then Enter. Esc = cancel'],
    ['Isi angka', 'Enter a value'],
    ['sampai', 'to'],
    // -- editor --
    // -- vocal strip --
    // -- pictures --
    // -- manual and dock --
  ];

  // ==== translation ====

})();
