import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { promisify } from 'node:util';
import { until } from './desktopProgram';

const run = promisify(execFile);

export interface TrayIconSpot {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TrayHost {
  /** The icons the tray shows, left to right, in screen pixels. */
  icons(): Promise<TrayIconSpot[]>;
  stop(): Promise<void>;
}

async function x(tool: string, ...args: string[]): Promise<string> {
  return (await run(tool, args, { encoding: 'utf8', timeout: 10_000 })).stdout;
}

/** Each window below the tray panel that is big enough to be an icon, by its place on the screen. */
async function iconsBelow(panel: string): Promise<TrayIconSpot[]> {
  const tree = await x('xwininfo', '-tree', '-id', panel);
  const spots: TrayIconSpot[] = [];
  // A child line reads: 0x400004 (has no name): ()  24x24+0+4  +1254+996
  for (const match of tree.matchAll(/^\s+0x[0-9a-f]+ .*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$/gm)) {
    const [width, height, left, top] = match.slice(1).map(Number) as [number, number, number, number];
    if (width >= 8 && height >= 8) spots.push({ x: left, y: top, width, height });
  }
  // Nested windows of one icon share its place: the outermost stands for it.
  const unique = spots.filter((spot, index) => spots.findIndex((other) => other.x === spot.x && other.y === spot.y) === index);
  return unique.sort((a, b) => a.x - b.x);
}

/**
 * Starts a notification area (trayer, a system tray of the freedesktop kind) at the bottom right
 * of the display the programs use, so their tray icons are shown and can be clicked. The test run
 * must be inside tests/desktop/with-display, as for the window manager.
 */
export async function startTrayHost(): Promise<TrayHost> {
  if (!process.env.VELM_WITH_DISPLAY || !process.env.DISPLAY) {
    throw new Error('run the desktop tests inside tests/desktop/with-display, so that the tray shares the programs’ display');
  }
  const child: ChildProcess = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32', '--transparent', 'false', '--SetDockType', 'true', '--SetPartialStrut', 'true'], {
    stdio: 'ignore',
  });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  let panel = '';
  await until(async () => {
    panel = (await x('xdotool', 'search', '--name', '^panel$').catch(() => '')).trim().split('\n')[0] ?? '';
    return panel !== '';
  }, 'the tray host showing its panel');
  return {
    icons: () => iconsBelow(panel),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Clicks the real pointer in the middle of the tray icon. */
export async function clickTrayIcon(icon: TrayIconSpot): Promise<void> {
  await x('xdotool', 'mousemove', '--sync', String(icon.x + Math.floor(icon.width / 2)), String(icon.y + Math.floor(icon.height / 2)), 'click', '1');
}
