import { invoke, windowOps } from '../bridge';

/** The operations on the calling window that the boot and the root view need. */
export interface WindowFrameOps {
  setResizable(value: boolean): Promise<unknown>;
  setMinSize(width: number, height: number): Promise<unknown>;
  setSize(width: number, height: number): Promise<unknown>;
  center(): Promise<unknown>;
  setDecorations(value: boolean): Promise<unknown>;
  setShadow(value: boolean): Promise<unknown>;
  setTitleBarStyle(style: 'overlay'): Promise<unknown>;
  applyRoundedCorners(): Promise<unknown>;
  isResizable(): Promise<boolean>;
}

export const currentWindowOps: WindowFrameOps = {
  setResizable: (value) => windowOps.setResizable(value),
  setMinSize: (width, height) => windowOps.setMinSize({ width, height }),
  setSize: (width, height) => windowOps.setSize({ width, height }),
  center: () => windowOps.center(),
  setDecorations: (value) => windowOps.setDecorations(value),
  setShadow: (value) => windowOps.setShadow(value),
  setTitleBarStyle: (style) => windowOps.setTitleBarStyle(style),
  applyRoundedCorners: () => invoke('apply_windows_rounded_corners'),
  isResizable: () => windowOps.isResizable(),
};
