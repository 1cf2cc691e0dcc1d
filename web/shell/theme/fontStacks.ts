// Imports nothing, so that the build can read the stacks too.
export type UiFontFamily = 'Default' | 'PingFang' | 'AliFangYuan';

export const UI_FONT_STACKS: Readonly<Record<UiFontFamily, string>> = {
  Default: "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif",
  PingFang: "'PingFang', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif",
  AliFangYuan:
    "'AliFangYuan', 'AlimamaFangYuanTiVF', 'Alibaba PuHuiTi 3.0', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif",
};
