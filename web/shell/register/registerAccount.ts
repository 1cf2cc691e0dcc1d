import type { RegisterInput } from '../auth/authApi';
import { StorageKeys } from '../storage/storageKeys';
import { completeLogin, type CompletionTexts } from '../login/completeLogin';
import type { LoginServices } from '../login/loginServices';

export const REGISTER_COMPLETION_TEXTS: CompletionTexts = {
  incomplete: '注册成功，但IM信息不完整，请重新登录',
  chatFailed: '注册成功，但聊天服务登录失败，请重新登录',
};

/** Creates the account and signs it in; answers the server's text. */
export async function registerAccount(services: LoginServices, input: RegisterInput): Promise<string> {
  const answer = await services.auth.register(input);
  services.auth.saveLoginResult(answer.result);
  services.storage.set(StorageKeys.lastGrantType, 'frontendPassword');
  await completeLogin(services, answer.result, { texts: REGISTER_COMPLETION_TEXTS });
  return answer.msg;
}
