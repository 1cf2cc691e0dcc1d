import type { GroupProfile } from '../../chat-service';

/** A public group in which the user is an ordinary member; `fields` override. */
export function groupProfile(groupID: string, fields: Partial<GroupProfile> = {}): GroupProfile {
  return {
    groupID,
    name: `群${groupID}`,
    avatar: '',
    groupType: 'Public',
    notice: '',
    introduction: '',
    memberCount: 3,
    role: 'Member',
    joinOption: 'FreeAccess',
    inviteOption: 'DisableInvite',
    callOpenForAllMembers: false,
    allowOpenProfile: false,
    muteAllMembers: false,
    selfMuteTime: 0,
    selfNameCard: '',
    customInfo: {},
    groupAttributes: {},
    ongoingCall: null,
    ...fields,
  };
}

/** A promise whose answer the test gives later. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}
