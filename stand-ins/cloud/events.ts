export type CloudEventName =
  | 'messageReceived'
  | 'messageModified'
  | 'messageRevoked'
  | 'messageReadByPeer'
  | 'messageReadReceipt'
  | 'conversationListUpdated'
  | 'totalUnreadUpdated'
  | 'profileUpdated'
  | 'kickedOut'
  | 'friendListUpdated'
  | 'friendApplicationListUpdated'
  | 'blacklistUpdated'
  | 'groupListUpdated'
  | 'groupAttributesUpdated'
  | 'userStatusUpdated';

export interface CloudEvent {
  name: CloudEventName;
  data: unknown;
}

/** One connected SDK instance as the cloud sees it. */
export interface CloudPeer {
  readonly userID: string | null;
  deliver(event: CloudEvent): void;
  /** Called when a later sign-in of the same user takes over. */
  detach(): void;
}
