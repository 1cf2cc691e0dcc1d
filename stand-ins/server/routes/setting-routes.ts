import { bodyRecord, bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, htmlReply, RouteRefusal } from '../http/reply.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const PAGES: Record<string, { title: string; body: string }> = {
  user_agreement: { title: '用户协议', body: '<p>这是 Velm 本地演示环境的用户协议。</p>' },
  privacy_policy: { title: '隐私政策', body: '<p>这是 Velm 本地演示环境的隐私政策。演示数据只保存在本机。</p>' },
  disclaimer: { title: '免责声明', body: '<p>本地演示环境，不提供任何担保。</p>' },
  info_collect_list: { title: '个人信息收集清单', body: '<p>账号、昵称、头像、聊天记录（仅本机演示）。</p>' },
  info_share_list: { title: '第三方信息共享清单', body: '<p>本地演示环境不向第三方共享信息。</p>' },
};

function page(key: string) {
  const found = PAGES[key];
  if (!found) throw new RouteRefusal('页面不存在');
  return found;
}

function webPage(key: string): Route['handle'] {
  return () => {
    const { title, body } = page(key);
    return htmlReply(`<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>${title}</title></head><body><h1>${title}</h1>${body}</body></html>`);
  };
}

function note(list: 'feedback' | 'cancelRequests'): Route['handle'] {
  return (context: RequestContext, world: StandInWorld) => {
    if (list === 'feedback' && bodyText(context, 'content') === '') throw new RouteRefusal('反馈内容不能为空');
    world.state[list].push({ userId: context.user?.userId ?? 0, at: Date.now(), body: bodyRecord(context) });
    world.changed();
    return envelopeReply(ok(true));
  };
}

export const settingRoutes: Route[] = [
  {
    method: 'GET',
    path: '/app/setting/imConfig',
    access: 'public',
    handle: (_context, world) => envelopeReply(ok({ appId: world.cloud.appId, edition: 'prod', serverAdmin: '', cloudUrl: world.cloudUrl })),
  },
  { method: 'GET', path: '/app/setting/features', access: 'public', handle: () => envelopeReply(ok({ momentsEnabled: true })) },
  {
    method: 'GET',
    path: '/app/setting/checkUpdate',
    access: 'public',
    handle: (context) => {
      const version = queryText(context, 'version') || '1.0.0';
      return envelopeReply(ok({ hasUpdate: false, forceUpdate: false, latestVersion: version, latestBuild: '', updateUrl: '', changelogHtml: '' }));
    },
  },
  {
    method: 'GET',
    path: '/app/setting/page',
    access: 'public',
    handle: (context) => {
      const { title, body } = page(queryText(context, 'key'));
      return envelopeReply(ok({ title, contentHtml: body }));
    },
  },
  {
    method: 'GET',
    path: '/app/setting/contact',
    access: 'public',
    handle: () =>
      envelopeReply(
        ok({
          servicePhone: '400-000-0000',
          serviceEmail: 'support@velm.test',
          serviceWeChat: 'velm-demo',
          serviceQQ: '10000',
          serviceUrl: '',
          serviceWorkTime: '周一至周五 9:00-18:00',
          feedbackDisabled: false,
          feedbackTips: '请描述你遇到的问题',
        }),
      ),
  },
  { method: 'POST', path: '/app/setting/feedback', access: 'user', handle: note('feedback') },
  { method: 'POST', path: '/app/setting/cancel', access: 'user', handle: note('cancelRequests') },
  { method: 'GET', path: '/h5/page/user_agreement', access: 'public', handle: webPage('user_agreement') },
  { method: 'GET', path: '/h5/page/privacy_policy', access: 'public', handle: webPage('privacy_policy') },
];
