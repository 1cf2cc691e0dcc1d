import type { PlatformKind } from '../platform/platform';
import type { AppView } from './appView';

const VIEW_TITLES: Record<AppView, string> = {
  login: '登录',
  register: '注册',
  'forgot-password': '忘记密码',
  home: '首页',
  'settings-popup': '设置',
  'about-popup': '关于我们',
  'profile-edit-popup': '编辑资料',
  'avatar-picker-popup': '修改头像',
  'notify-popup': '消息提醒',
};

export function viewLabel(view: AppView): string {
  return VIEW_TITLES[view];
}

/** The browser build names its sign-in pages by their path; the desktop by the view. */
export function viewTitle(view: AppView, platform: PlatformKind, pathname: string): string {
  if (platform !== 'web') return VIEW_TITLES[view];
  if (view === 'home') return VIEW_TITLES.home;
  const path = pathname.toLowerCase();
  if (path.endsWith('/register')) return VIEW_TITLES.register;
  if (path.endsWith('/forgot-password')) return VIEW_TITLES['forgot-password'];
  return VIEW_TITLES.login;
}

export function viewOfPath(pathname: string): AppView {
  const path = pathname.toLowerCase();
  if (path.endsWith('/register')) return 'register';
  if (path.endsWith('/forgot-password')) return 'forgot-password';
  return 'login';
}
