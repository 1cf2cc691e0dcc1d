// The page's Notification constructor over the notification module.
(function () {
  'use strict';
  const shell = window.__VELM_SHELL__;
  if (!shell) return;
  let permission = 'denied';

  class VelmNotification extends EventTarget {
    constructor(title, options) {
      super();
      const opts = options || {};
      this.title = String(title);
      this.body = opts.body === undefined ? '' : String(opts.body);
      this.icon = opts.icon === undefined ? '' : String(opts.icon);
      this.tag = opts.tag === undefined ? '' : String(opts.tag);
      this.data = opts.data === undefined ? null : opts.data;
      this.onclick = null;
      this.onclose = null;
      this.onerror = null;
      this.onshow = null;
      shell
        .invoke('plugin:notification|notify', { title: this.title, body: this.body, icon: this.icon })
        .then(
          () => {
            const event = new Event('show');
            if (typeof this.onshow === 'function') this.onshow(event);
            this.dispatchEvent(event);
          },
          () => {
            const event = new Event('error');
            if (typeof this.onerror === 'function') this.onerror(event);
            this.dispatchEvent(event);
          },
        );
    }

    close() {}

    static get permission() {
      return permission;
    }

    static requestPermission(callback) {
      return shell.invoke('plugin:notification|request_permission', {}).then(
        (answer) => {
          permission = answer === 'granted' || answer === 'denied' ? answer : 'default';
          if (typeof callback === 'function') callback(permission);
          return permission;
        },
        () => {
          if (typeof callback === 'function') callback(permission);
          return permission;
        },
      );
    }
  }

  Object.defineProperty(window, 'Notification', {
    value: VelmNotification,
    writable: true,
    configurable: true,
  });
})();
