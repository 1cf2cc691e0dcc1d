import { randomInt } from 'node:crypto';
import { passwordMatches, hashPassword } from '../auth/passwords.js';
import { bodyRecord, bodyText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import { plainContentType } from '../http/served-files.js';
import { defaultAvatarUrl } from '../outside/default-avatars.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const MAX_UPLOAD_BYTES = 20 * 1024 * 1024;

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

/** Upload ids are 64-bit numbers of 19 digits, as the real backend hands them out. */
function numericOssId(world: StandInWorld): string {
  for (;;) {
    const id = `${1_000_000_000_000 + (Date.now() % 8_000_000_000_000)}${String(randomInt(1_000_000)).padStart(6, '0')}`;
    if (!world.state.uploads.some((upload) => upload.ossId === id)) return id;
  }
}

export function uploadUrl(world: StandInWorld, ossId: string): string {
  const upload = world.state.uploads.find((candidate) => candidate.ossId === ossId);
  return upload ? `${world.baseUrl}/files/${upload.ossId}/${encodeURIComponent(upload.fileName)}` : defaultAvatarUrl(world.baseUrl, ossId);
}

/** Whether a stored-file id names an upload or one of the ready-made avatars. */
export function isStoredFile(world: StandInWorld, ossId: string): boolean {
  return uploadUrl(world, ossId) !== '';
}

export function userInfo(world: StandInWorld, user: UserRecord): Record<string, unknown> {
  return {
    userId: user.userId,
    id: user.userId,
    username: user.username,
    nickname: user.nickname,
    email: user.email,
    phonenumber: user.phonenumber,
    imUserId: user.imUserId,
    avatar: uploadUrl(world, user.avatar) || user.avatar,
    avatarOssId: user.avatar,
    sex: user.sex,
    birthday: user.birthday,
    province: user.province,
    city: user.city,
    address: user.address,
    bio: user.bio,
    profileCardCover: uploadUrl(world, user.profileCardCover) || user.profileCardCover,
    // "0" lets the account create groups; any other value, or none, does not.
    allowCreateGroup: user.allowCreateGroup ?? '0',
  };
}

function forgotPassword(context: RequestContext, world: StandInWorld) {
  const newPassword = bodyText(context, 'newPassword');
  if (newPassword.length < 6) throw new RouteRefusal('密码长度不能少于6位');
  const phonenumber = bodyText(context, 'phonenumber');
  const email = bodyText(context, 'email');
  const user =
    (phonenumber && world.codes.consume('sms', phonenumber, 'forgot', bodyText(context, 'smsCode')) && world.userByLogin(phonenumber)) ||
    (email && world.codes.consume('email', email, 'forgot', bodyText(context, 'emailCode')) && world.userByLogin(email));
  if (!user) throw new RouteRefusal('验证码错误或已过期');
  if (passwordMatches(newPassword, user.passwordHash)) throw new RouteRefusal('新密码不能与旧密码相同');
  user.passwordHash = hashPassword(newPassword);
  world.tokens.revokeUser(user.userId);
  world.changed();
  return envelopeReply(ok(undefined, '密码重置成功'));
}

const PROFILE_TEXTS = ['nickname', 'sex', 'province', 'city', 'address', 'bio'] as const;

function updateProfile(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const body = bodyRecord(context);
  for (const key of PROFILE_TEXTS) if (typeof body[key] === 'string') user[key] = body[key];
  if ('birthday' in body) user.birthday = typeof body['birthday'] === 'string' ? body['birthday'] : null;
  for (const [key, field] of [['avatar', 'avatar'], ['profileCardCover', 'profileCardCover']] as const) {
    const ossId = bodyText(context, key);
    if (ossId === '') continue;
    if (!isStoredFile(world, ossId)) throw new RouteRefusal('文件不存在');
    user[field] = ossId;
  }
  world.changed();
  return envelopeReply(ok(userInfo(world, user), '修改成功'));
}

async function upload(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const file = context.form?.get('file');
  if (!(file instanceof Blob)) throw new RouteRefusal('上传文件不能为空');
  if (file.size > MAX_UPLOAD_BYTES) throw new RouteRefusal('文件过大');
  const fileName = file instanceof File && file.name !== '' ? file.name : 'file';
  const ossId = numericOssId(world);
  world.uploads.write(ossId, new Uint8Array(await file.arrayBuffer()));
  world.state.uploads.push({ ossId, fileName, contentType: plainContentType(file.type), size: file.size, userId: user.userId });
  world.changed();
  return envelopeReply(ok({ url: uploadUrl(world, ossId), fileName, ossId }, '上传成功'));
}

export const userRoutes: Route[] = [
  { method: 'GET', path: '/app/user/getInfo', access: 'user', handle: (context, world) => envelopeReply(ok(userInfo(world, signedInUser(context)))) },
  {
    method: 'GET',
    path: '/app/user/security/verifyPolicy',
    access: 'public',
    handle: () => envelopeReply(ok({ forgotPasswordVerifyMode: 'sms_email' })),
  },
  { method: 'PUT', path: '/app/user/security/password/forgot', access: 'public', handle: forgotPassword },
  { method: 'PUT', path: '/app/user/profile', access: 'user', handle: updateProfile },
  { method: 'POST', path: '/app/resource/oss/upload', access: 'user', handle: upload },
];
