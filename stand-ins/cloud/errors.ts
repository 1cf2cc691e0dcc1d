/** A refusal of the cloud, carried to the SDK as a plain {code, message} record. */
export class CloudError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
  }

  toRecord(): CloudErrorRecord {
    return { code: this.code, message: this.message };
  }
}

export interface CloudErrorRecord {
  code: number;
  message: string;
}

export const ERROR_CODES = {
  invalidParameter: 2000,
  notLoggedIn: 2999,
  userSigRefused: 70002,
  wrongAppId: 70013,
  invalidReceiver: 20003,
  noPermission: 10007,
  groupNotFound: 10010,
  messageNotFound: 20022,
  /** A change made against an older version of the message than the cloud holds. */
  modifyConflict: 2480,
  blockedByPeer: 20007,
  uploadFailed: 6001,
} as const;
