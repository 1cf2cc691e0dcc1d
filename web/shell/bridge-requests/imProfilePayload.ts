/** The chat profile change that a popup asks the main window to make. */
export interface ImProfileUpdatePayload {
  nick?: string;
  avatar?: string;
  selfSignature?: string;
  /** 0 unknown, 1 male, 2 female. */
  gender?: number;
  /** As the chat SDK keeps it: a whole number such as 19900101; null clears it. */
  birthday?: number | null;
  location?: string;
}

export const IM_PROFILE_TEXT_LIMITS = { nick: 64, avatar: 2048, selfSignature: 500, location: 128 } as const;
const MAX_BIRTHDAY = 99991231;

type TextMember = keyof typeof IM_PROFILE_TEXT_LIMITS;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isWebAddress(text: string): boolean {
  if (text === '') return true;
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/**
 * Checks what another window sent before it reaches the chat SDK: known members only, each of
 * its type and within its length; the avatar is a web address. Null when anything is off.
 */
export function checkImProfilePayload(value: unknown): ImProfileUpdatePayload | null {
  if (value === undefined || value === null) return {};
  if (!isRecord(value)) return null;
  const payload: ImProfileUpdatePayload = {};
  for (const [name, member] of Object.entries(value)) {
    if (member === undefined) continue;
    if (name in IM_PROFILE_TEXT_LIMITS) {
      if (typeof member !== 'string' || member.length > IM_PROFILE_TEXT_LIMITS[name as TextMember]) return null;
      if (name === 'avatar' && !isWebAddress(member.trim())) return null;
      payload[name as TextMember] = member;
    } else if (name === 'gender') {
      if (typeof member !== 'number' || !Number.isInteger(member)) return null;
      payload.gender = member;
    } else if (name === 'birthday') {
      if (member !== null && (typeof member !== 'number' || !Number.isInteger(member) || member < 0 || member > MAX_BIRTHDAY)) return null;
      payload.birthday = member;
    } else {
      return null;
    }
  }
  return payload;
}
