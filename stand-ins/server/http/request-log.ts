/**
 * One line per request: method, path and status only. Query strings are left out on purpose,
 * since scan-session secrets, codes and tokens travel there; headers and bodies are never logged.
 */
export type LogSink = (line: string) => void;

export function requestLogLine(method: string, pathname: string, status: number, elapsedMs: number): string {
  return `[stand-in] ${method} ${pathname} -> ${status} (${Math.round(elapsedMs)} ms)`;
}
