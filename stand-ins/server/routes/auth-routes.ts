import type { CodeChannel, CodePurpose } from '../auth/codes.js';
import { passwordMatches } from '../auth/passwords.js';
import { bodyRecord, bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import { newUser } from '../state/seed.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const PURPOSES: readonly CodePurpose[] = ['login', 'register', 'forgot'];
const MIN_PASSWORD_LENGTH = 6;

function purposeOf(context: RequestContext): CodePurpose {
  const type = queryText(context, 'type') || 'login';
  if (!PURPOSES.includes(type as CodePurpose)) throw new RouteRefusal('验证码类型无效');
  return type as CodePurpose;
}

function requireClientId(context: RequestContext): string {
  const clientId = bodyText(context, 'clientId') || bodyText(context, 'client_id');
  if (clientId === '' || clientId !== context.clientId) throw new RouteRefusal('客户端ID无效');
  return clientId;
}

function sendCode(channel: CodeChannel, key: string): Route['handle'] {
  return (context, world) => {
    const target = queryText(context, key);
    if (target === '') throw new RouteRefusal(channel === 'email' ? '邮箱不能为空' : '手机号不能为空');
    const purpose = purposeOf(context);
    const known = world.userByLogin(target) !== undefined;
    if (purpose === 'register' && known) throw new RouteRefusal('该账号已注册');
    if (purpose !== 'register' && !known) throw new RouteRefusal('账号不存在');
    if (!world.codes.send(channel, target, purpose)) throw new RouteRefusal('验证码发送过于频繁，请稍后再试');
    return envelopeReply(ok(undefined, '验证码发送成功'));
  };
}

function login(context: RequestContext, world: StandInWorld) {
  const clientId = requireClientId(context);
  const grantType = bodyText(context, 'grantType');
  const body = bodyRecord(context);
  switch (grantType) {
    case 'frontendPassword': {
      if (!world.captcha.check(body['uuid'], body['code'])) throw new RouteRefusal('验证码错误');
      const user = world.userByLogin(bodyText(context, 'username'));
      const password = typeof body['password'] === 'string' ? body['password'] : '';
      if (!user || !passwordMatches(password, user.passwordHash)) throw new RouteRefusal('用户名或密码错误');
      return envelopeReply(ok(world.signIn(user, clientId), '登录成功'));
    }
    case 'frontendEmail':
    case 'frontendSms': {
      const channel: CodeChannel = grantType === 'frontendEmail' ? 'email' : 'sms';
      const target = bodyText(context, channel === 'email' ? 'email' : 'phonenumber');
      const code = bodyText(context, channel === 'email' ? 'emailCode' : 'smsCode');
      const user = world.userByLogin(target);
      if (!user || !world.codes.consume(channel, target, 'login', code)) throw new RouteRefusal('验证码错误或已过期');
      return envelopeReply(ok(world.signIn(user, clientId), '登录成功'));
    }
    case 'frontendScanLogin': {
      const session = world.scans.open(body['sid'], body['secret']);
      if (!session) throw new RouteRefusal('扫码会话无效');
      if (session.status !== 'confirmed' || session.confirmedUserId === null) throw new RouteRefusal('扫码登录尚未确认');
      const user = world.userById(session.confirmedUserId);
      if (!user) throw new RouteRefusal('账号不存在');
      session.status = 'consumed';
      return envelopeReply(ok(world.signIn(user, clientId), '登录成功'));
    }
    default:
      throw new RouteRefusal('授权类型无效');
  }
}

function register(context: RequestContext, world: StandInWorld) {
  const clientId = requireClientId(context);
  const body = bodyRecord(context);
  if (!world.captcha.check(body['uuid'], body['code'])) throw new RouteRefusal('验证码错误');
  const password = typeof body['password'] === 'string' ? body['password'] : '';
  if (password.length < MIN_PASSWORD_LENGTH) throw new RouteRefusal('密码长度不能少于6位');
  const email = bodyText(context, 'email');
  const phonenumber = bodyText(context, 'phonenumber');
  const verified =
    (email !== '' && world.codes.consume('email', email, 'register', bodyText(context, 'emailCode'))) ||
    (phonenumber !== '' && world.codes.consume('sms', phonenumber, 'register', bodyText(context, 'smsCode')));
  if (!verified) throw new RouteRefusal('验证码错误或已过期');
  if (world.userByLogin(email) || world.userByLogin(phonenumber)) throw new RouteRefusal('该账号已注册');
  const userId = world.state.nextUserId++;
  const username = email || phonenumber;
  const user = newUser(userId, { username, nickname: username.split('@')[0] ?? username, email, phonenumber }, password);
  world.state.users.push(user);
  world.cloud.ensureAccount({ userID: user.imUserId, nick: user.nickname });
  world.changed();
  return envelopeReply(ok(world.signIn(user, clientId), '注册成功'));
}

function refresh(context: RequestContext, world: StandInWorld) {
  const clientId = requireClientId(context);
  const pair = world.tokens.refresh(bodyText(context, 'refresh_token'), clientId);
  if (!pair) throw new RouteRefusal('刷新令牌无效或已过期', 401);
  return envelopeReply(ok({ ...pair, client_id: clientId }, '刷新成功'));
}

export const authRoutes: Route[] = [
  {
    method: 'GET',
    path: '/auth/code',
    access: 'public',
    handle: (_context, world) => {
      if (!world.captcha.enabled) return envelopeReply(ok({ captchaEnabled: false }));
      const { uuid, img } = world.captcha.issue();
      return envelopeReply(ok({ captchaEnabled: true, uuid, img }));
    },
  },
  {
    method: 'GET',
    path: '/auth/register/config',
    access: 'public',
    handle: () =>
      envelopeReply(ok({ registerUser: true, registerEmail: true, registerSms: true, registerInviteCode: false, inviteRequired: false })),
  },
  { method: 'POST', path: '/auth/login', access: 'public', encrypted: true, handle: login },
  { method: 'POST', path: '/auth/register', access: 'public', encrypted: true, handle: register },
  { method: 'POST', path: '/auth/refresh', access: 'public', encrypted: true, handle: refresh },
  {
    method: 'POST',
    path: '/auth/logout',
    access: 'public',
    handle: (context, world) => {
      world.tokens.revoke({ accessToken: context.accessToken, refreshToken: bodyText(context, 'refresh_token') });
      return envelopeReply(ok(undefined, '退出成功'));
    },
  },
  { method: 'GET', path: '/resource/email/code', access: 'public', handle: sendCode('email', 'email') },
  { method: 'GET', path: '/resource/sms/code', access: 'public', handle: sendCode('sms', 'phonenumber') },
];
