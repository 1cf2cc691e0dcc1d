// Links that would open a new window (target _blank, or any link with Ctrl or Shift held) on
// the web, mail and telephone schemes go to the system's handler instead.
(function () {
  'use strict';
  const shell = window.__VELM_SHELL__;
  if (!shell) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];

  function linkOf(event) {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (const node of path) {
      if (node && node.tagName && node.tagName.toLowerCase() === 'a' && node.href) return node;
    }
    return null;
  }

  // On window, in the bubbling phase: the page's own handlers have had their say by now.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = linkOf(event);
    if (!link) return;
    const opensElsewhere = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!opensElsewhere) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (error) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    shell.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
