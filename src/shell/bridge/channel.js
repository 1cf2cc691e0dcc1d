// The only holder of the native message handler, in a script world of its own that the shell
// injects into the top frame of local pages alone: no frame, and no script of the page, can
// reach the handler, so no frame can make the program copy its messages. The page's bridge
// object asks through two DOM events on the document, which a frame of another origin cannot
// reach either. The native side appends the call: (JSON.parse("<config>")) with {token}.
(function (config) {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velm;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const listen = EventTarget.prototype.addEventListener.bind(document);
  const dispatch = EventTarget.prototype.dispatchEvent.bind(document);
  const PageEvent = CustomEvent;

  function answer(id, ok, text) {
    dispatch(new PageEvent('velm-shell-answer', { detail: JSON.stringify({ id: id, ok: ok, text: text }) }));
  }

  listen('velm-shell-invoke', (event) => {
    let call;
    try {
      call = JSON.parse(String(event.detail));
    } catch (error) {
      return;
    }
    if (typeof call.id !== 'number' || typeof call.cmd !== 'string' || typeof call.payload !== 'string') return;
    // The token leads: the native side reads nothing of a message that does not open with it.
    const message = JSON.stringify({ token: config.token, cmd: call.cmd, payload: call.payload });
    post(message).then(
      (text) => answer(call.id, true, String(text)),
      (error) => answer(call.id, false, String(error && error.message ? error.message : error)),
    );
  });
})
