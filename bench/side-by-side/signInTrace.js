// Installed in the page before the sign-in is timed (VELM_SIGNIN_TRACE=1): records, in ms from
// here, the shell's invokes and the cloud's calls with their answers, the page's fetches, the
// views coming and going, window resizes, frames that took over 40 ms, and the page's first
// media uses with where they came from. `window.__signInTrace()` answers the lines, sorted.
(() => {
  const started = performance.now();
  const at = () => Math.round(performance.now() - started);
  // The epoch of the trace's start, to line it up with logs stamped in epoch milliseconds.
  const lines = [`0 start ${Math.round(performance.timeOrigin + started)}`];
  const where = () => String(new Error().stack).split('\n').slice(2, 6).join(' < ').replace(/\s+/g, ' ').slice(0, 300);

  const invokes = new Map();
  // The trace lands in bench logs: the values of secrets (passwords, tokens, signatures) are left out.
  const secretValue = /("(?:password|[a-z_]*token|user_sig)"\s*:\s*"|"key"\s*:\s*"(?:[a-z_]*token|user_sig|[a-z_]*password)"\s*,\s*"value"\s*:\s*")[^"]*/gi;
  document.addEventListener('velm-shell-invoke', (event) => {
    const call = JSON.parse(event.detail);
    const args = String(call.payload).replace(secretValue, '$1…');
    invokes.set(call.id, { cmd: call.cmd, at: at(), args: args.slice(0, 60) });
  }, true);
  document.addEventListener('velm-shell-answer', (event) => {
    const answer = JSON.parse(event.detail);
    const call = invokes.get(answer.id);
    if (!call) return;
    invokes.delete(answer.id);
    lines.push(`${call.at}-${at()} invoke ${call.cmd} ${call.args}`);
  }, true);

  const watched = new WeakSet();
  const cloudCalls = new Map();
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (!watched.has(this)) {
      watched.add(this);
      this.addEventListener('message', (message) => {
        const answer = JSON.parse(message.data);
        const call = cloudCalls.get(answer.id);
        if (!call) return;
        cloudCalls.delete(answer.id);
        lines.push(`${call.at}-${at()} cloud ${call.method} ${String(message.data).length} B`);
      });
    }
    try {
      const request = JSON.parse(data);
      cloudCalls.set(request.id, { method: request.method, at: at() });
    } catch {}
    return send.call(this, data);
  };

  const probes = { login: '[data-view="login"]', home: '[data-view="home"]', overlay: '.home-entering-overlay', row: '.conversation-row', syncing: '.conversation-list-title.syncing' };
  const present = {};
  new MutationObserver(() => {
    for (const [name, selector] of Object.entries(probes)) {
      const now = Boolean(document.querySelector(selector));
      if (now !== Boolean(present[name])) lines.push(`${at()} ${now ? '+' : '-'}${name}`);
      present[name] = now;
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });

  let last = performance.now();
  const frame = (now) => {
    if (now - last > 40) lines.push(`${Math.round(last - started)}-${Math.round(now - started)} frame ${Math.round(now - last)} ms`);
    last = now;
    if (now - started < 20000) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.addEventListener('resize', () => lines.push(`${at()} resize ${innerWidth}x${innerHeight}`));

  const media = navigator.mediaDevices;
  for (const name of ['enumerateDevices', 'getUserMedia']) {
    const original = media?.[name]?.bind(media);
    if (original) media[name] = (...args) => (lines.push(`${at()} ${name} ${where()}`), original(...args));
  }
  const source = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
  Object.defineProperty(HTMLMediaElement.prototype, 'src', { ...source, set(value) { lines.push(`${at()} media src ${String(value).slice(0, 60)} ${where()}`); source.set.call(this, value); } });

  const fetchedBefore = performance.getEntriesByType('resource').length;
  window.__signInTrace = () => {
    for (const entry of performance.getEntriesByType('resource').slice(fetchedBefore)) lines.push(`${Math.round(entry.startTime - started)}-${Math.round(entry.responseEnd - started)} fetch ${entry.name.replace(/^\w+:\/\/[^/]+/, '').slice(0, 70)}`);
    return lines.sort((a, b) => parseInt(a, 10) - parseInt(b, 10));
  };
})();
