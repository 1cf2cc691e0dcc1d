// window.alert and window.confirm through the native dialogs of the dialog module.
(function () {
  'use strict';
  const shell = window.__VELM_SHELL__;
  if (!shell) return;
  const text = (value) => (value === undefined ? '' : String(value));
  window.alert = function alert(message) {
    // Does not wait for the dialog, as a page expects of alert.
    shell.invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return shell.invoke('plugin:dialog|confirm', { message: text(message) }).then(
      (answer) => answer === true,
      () => false,
    );
  };
})();
