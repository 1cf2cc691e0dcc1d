// The page side of the shell, injected at document start into the top frame of local pages.
// Invokes go to the channel script (channel.js), which alone reaches the native handler.
// The native side appends the call: (JSON.parse("<config>")) with {windowLabel,
// drawsBackdropFilters}.
(function (config) {
  'use strict';
  if (window.__VELM_SHELL__) return;
  // Bound now, so later page code cannot swap the channel under us.
  const listenOnDocument = EventTarget.prototype.addEventListener.bind(document);
  const dispatchOnDocument = EventTarget.prototype.dispatchEvent.bind(document);
  const PageEvent = CustomEvent;
  const parse = JSON.parse;
  const pending = new Map();
  let lastCallId = 0;
  listenOnDocument('velm-shell-answer', (event) => {
    let answer;
    try {
      answer = parse(String(event.detail));
    } catch (error) {
      return;
    }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.text);
    else call.reject(answer.text);
  });

  function post(cmd, payload) {
    return new Promise((resolve, reject) => {
      const id = ++lastCallId;
      pending.set(id, { resolve: resolve, reject: reject });
      dispatchOnDocument(
        new PageEvent('velm-shell-invoke', { detail: JSON.stringify({ id: id, cmd: cmd, payload: payload }) }),
      );
    });
  }
  const listeners = new Map();
  // Events that arrived before their listen call answered (both travel on the main thread,
  // but the answer may be queued behind an event).
  const early = new Map();

  function invoke(cmd, args) {
    let payload;
    try {
      payload = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(String(cmd), typeof payload === 'string' ? payload : '{}').then(
      (text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      (error) => {
        throw String(error);
      },
    );
  }

  function dispatch(entry, message) {
    try {
      entry.handler({
        event: message.event,
        id: message.id,
        payload: message.payload,
        source: message.source,
      });
    } catch (error) {
      console.error('[velm-shell] listener of ' + message.event + ' failed', error);
    }
  }

  async function listen(event, handlerFn) {
    const id = await invoke('plugin:event|listen', { event: String(event) });
    const entry = { event: String(event), handler: handlerFn };
    listeners.set(id, entry);
    const queued = early.get(id);
    if (queued) {
      early.delete(id);
      queued.forEach((message) => dispatch(entry, message));
    }
    return async function unlisten() {
      if (!listeners.delete(id)) return;
      await invoke('plugin:event|unlisten', { event: entry.event, eventId: id });
    };
  }

  function deliver(text) {
    const message = JSON.parse(text);
    if (message.kind !== 'event') return;
    const entry = listeners.get(message.id);
    if (entry) {
      dispatch(entry, message);
      return;
    }
    const queued = early.get(message.id) || [];
    if (queued.length < 64) queued.push(message);
    early.set(message.id, queued);
  }

  const shell = Object.freeze({
    platformFamily: 'windows',
    windowLabel: String(config.windowLabel),
    drawsBackdropFilters: config.drawsBackdropFilters !== false,
    invoke: invoke,
    listen: listen,
    emit: (event, payload) =>
      invoke('plugin:event|emit', { event: String(event), payload: payload }).then(() => undefined),
    emitTo: (target, event, payload) =>
      invoke('plugin:event|emit_to', {
        target: String(target),
        event: String(event),
        payload: payload,
      }).then(() => undefined),
    __deliver: deliver,
  });
  // Only the page's warnings and errors reach the program's log; everything else stays in
  // the page's own console.
  function consoleText(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return value.stack || String(value);
    try {
      const text = JSON.stringify(value);
      return text === undefined ? String(value) : text;
    } catch (error) {
      return String(value);
    }
  }
  ['warn', 'error'].forEach((level) => {
    const original = console[level].bind(console);
    console[level] = function (...args) {
      original(...args);
      const message = args.map(consoleText).join(' ');
      invoke('plugin:log|log', { level: level, message: message, target: 'console' }).catch(() => undefined);
    };
  });

  // A permission request does not tell the shell which frame made it. The top document says
  // that it is about to ask (before the engine sends the request, on the same way to the shell)
  // and withdraws that once its call settled; a request nobody announced is a frame's.
  let lastAskId = 0;
  function announcedAsk(kinds) {
    const id = ++lastAskId;
    post('__velm_permission_ask', JSON.stringify({ id: id, kinds: kinds })).catch(() => undefined);
    return () => post('__velm_permission_settled', JSON.stringify({ id: id })).catch(() => undefined);
  }
  const mediaDevices = window.MediaDevices && window.MediaDevices.prototype;
  if (mediaDevices && typeof mediaDevices.getUserMedia === 'function') {
    const getUserMedia = mediaDevices.getUserMedia;
    mediaDevices.getUserMedia = function (constraints) {
      const kinds = [];
      if (constraints && constraints.audio) kinds.push('microphone');
      if (constraints && constraints.video) kinds.push('camera');
      const settled = announcedAsk(kinds);
      let asked;
      try {
        asked = getUserMedia.call(this, constraints);
      } catch (error) {
        settled();
        throw error;
      }
      asked.then(settled, settled);
      return asked;
    };
  }
  const geolocation = window.Geolocation && window.Geolocation.prototype;
  if (geolocation) {
    ['getCurrentPosition', 'watchPosition'].forEach((name) => {
      const original = geolocation[name];
      if (typeof original !== 'function') return;
      geolocation[name] = function (success, failure, options) {
        let settle = announcedAsk(['geolocation']);
        const once = () => {
          settle();
          settle = () => undefined;
        };
        const onSuccess = (position) => {
          once();
          if (typeof success === 'function') success(position);
        };
        const onFailure = (error) => {
          once();
          if (typeof failure === 'function') failure(error);
        };
        return original.call(this, onSuccess, onFailure, options);
      };
    });
  }

  Object.defineProperty(window, '__VELM_SHELL__', {
    value: shell,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
