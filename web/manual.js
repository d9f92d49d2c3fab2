(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

})();
