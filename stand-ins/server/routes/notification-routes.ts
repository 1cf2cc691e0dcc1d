import { bodyRecord, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const SOUND_NAMES = ['清脆', '叮咚', '水滴', '和弦', '风铃', '轻敲', '上扬', '默认'];
const SOUND_KEY = /^sound_[1-8]$/;
const FLAGS = ['systemPushEnabled', 'inAppBannerEnabled', 'inAppSoundEnabled', 'inAppVibrateEnabled'];
const DEFAULT_SETTING: Record<string, string> = { soundKey: 'sound_8', callSoundKey: 'sound_8', ...Object.fromEntries(FLAGS.map((flag) => [flag, '0'])) };

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

function sounds() {
  return envelopeReply(
    ok(
      SOUND_NAMES.map((name, index) => ({
        soundKey: `sound_${index + 1}`,
        name,
        callName: `${name}铃声`,
        iosSoundFile: `sound_${index + 1}.caf`,
        androidChannelId: `vk_msg_${index + 1}`,
        iosCallSoundFile: `call_sound_${index + 1}.caf`,
        androidCallChannelId: `vk_call_${index + 1}`,
        status: '0',
      })),
    ),
  );
}

function setting(context: RequestContext) {
  return envelopeReply(ok({ ...DEFAULT_SETTING, ...signedInUser(context).notificationSetting }));
}

/** Keys are one of the eight tones and flags "0" (on) or "1" (off), as the clients send them. */
function updateSetting(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const body = bodyRecord(context);
  const next: Record<string, string> = { ...DEFAULT_SETTING, ...user.notificationSetting };
  for (const key of ['soundKey', 'callSoundKey']) {
    if (body[key] === undefined) continue;
    if (typeof body[key] !== 'string' || !SOUND_KEY.test(body[key])) throw new RouteRefusal('提示音无效');
    next[key] = body[key];
  }
  for (const flag of FLAGS) {
    if (body[flag] === undefined) continue;
    if (body[flag] !== '0' && body[flag] !== '1') throw new RouteRefusal('通知开关无效');
    next[flag] = body[flag];
  }
  user.notificationSetting = next;
  world.changed();
  return envelopeReply(ok(true));
}

const CONVERSATION_KEY = /^(c2c|group)_\S{1,128}$/;

/** The do-not-disturb mark of one conversation, keyed as "c2c_<user>" or "group_<group>". */
function updateConversationMute(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const body = bodyRecord(context);
  const conversationId = typeof body['conversationId'] === 'string' ? body['conversationId'].trim() : '';
  if (!CONVERSATION_KEY.test(conversationId)) throw new RouteRefusal('会话ID无效');
  if (typeof body['muted'] !== 'boolean') throw new RouteRefusal('免打扰参数无效');
  const mutes = { ...user.conversationMutes };
  if (body['muted']) mutes[conversationId] = true;
  else delete mutes[conversationId];
  user.conversationMutes = mutes;
  world.changed();
  return envelopeReply(ok(true));
}

export const notificationRoutes: readonly Route[] = [
  { method: 'PUT', path: '/app/user/notification/conversation', access: 'user', handle: updateConversationMute },
  { method: 'GET', path: '/app/user/notification/sounds', access: 'user', handle: sounds },
  { method: 'GET', path: '/app/user/notification/setting', access: 'user', handle: setting },
  { method: 'PUT', path: '/app/user/notification/setting', access: 'user', handle: updateSetting },
];
