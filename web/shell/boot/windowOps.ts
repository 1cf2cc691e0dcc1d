import { invokeNative } from '../native/invokeNative';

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
}

export const currentWindowOps: WindowFrameOps = {
  setResizable: (value) => invokeNative('plugin:window|set_resizable', { value }),
  setMinSize: (width, height) => invokeNative('plugin:window|set_min_size', { width, height }),
  setSize: (width, height) => invokeNative('plugin:window|set_size', { width, height }),
  center: () => invokeNative('plugin:window|center'),
  setDecorations: (value) => invokeNative('plugin:window|set_decorations', { value }),
  setShadow: (value) => invokeNative('plugin:window|set_shadow', { value }),
  setTitleBarStyle: (style) => invokeNative('plugin:window|set_title_bar_style', { style }),
  applyRoundedCorners: () => invokeNative('apply_windows_rounded_corners'),
};
