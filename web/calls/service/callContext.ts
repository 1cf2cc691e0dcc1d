import { shallowRef, type ShallowRef } from 'vue';
import type { CallDevicePreferences } from '../media/callDevices';
import { writeMarker } from './callMarkers';
import type { CallTones } from './callPorts';
import { defaultCallSession, type CallSelfInfo, type CallSession } from './callSession';
import type { SearchedUserProfile, UserQuery } from '../backend/userSearchApi';
import type { VoipPushService } from '../backend/voipPushApi';

type EngineCall = (...args: never[]) => Promise<unknown> | unknown;

/** The engine instance's operations the service calls through `invoke`. */
export const ENGINE_OPERATIONS = [
  'login',
  'setSelfInfo',
  'call',
  'calls',
  'inviteUser',
  'accept',
  'reject',
  'hangup',
  'join',
  'joinInGroupCall',
  'openMicrophone',
  'closeMicrophone',
  'openCamera',
  'closeCamera',
  'startRemoteView',
  'stopRemoteView',
  'getDeviceList',
  'switchDevice',
] as const;

export type EngineOperation = (typeof ENGINE_OPERATIONS)[number];

/** What the service calls on the engine module and on an instance besides its operations. */
export const ENGINE_MODULE_OPERATIONS = ['createInstance', 'once'] as const;
export const ENGINE_INSTANCE_HOOKS = ['setLogLevel', 'on', 'off', 'destroyInstance'] as const;

/** The call engine as the service uses it; every operation may be missing or fail. */
export interface CallEngine {
  setLogLevel?(level: number): void;
  on?(event: string, handler: (payload: unknown) => void, context: null): void;
  off?(event: string, handler: (payload: unknown) => void, context: null): void;
  [operation: string]: EngineCall | undefined;
}

export interface CallEngineModule {
  TUICallEngine: {
    createInstance(options: { SDKAppID: number; tim?: unknown }): CallEngine;
    once(event: 'ready', listener: () => void): void;
  };
  TUICallEvent: Record<string, string>;
}

/** A group's running call as the cloud publishes it among the group's attributes. */
export interface GroupCallRoom {
  callId: string;
  roomId: string;
}

export interface CallServiceDeps {
  loadEngineModule(): Promise<CallEngineModule>;
  chatInstance(): unknown;
  appId(): number;
  initRuntimeConfig(): Promise<unknown>;
  ensureWasmModuleMemory(): void;
  storage: { get(key: string): string | null };
  toast: { info(text: string): void; error(text: string): void };
  tones(): CallTones;
  userSearch: { query(query: UserQuery): Promise<SearchedUserProfile | null> };
  voipPush: VoipPushService;
  mediaDiagnosticLog(scope: string, fields: Record<string, unknown>): void;
  debugLog(message: string): void;
  warn(line: string, ...details: unknown[]): void;
  devicePreferences(): CallDevicePreferences;
  elementExists(id: string): boolean;
  /** Whether the group is in the user's list and has the user as a member. */
  isMemberOfListedGroup(groupId: string, userId: string): Promise<boolean>;
  /** Tells `listener` each group's published call room as it changes (null once none runs); answers the unsubscribe. */
  watchGroupCallRooms(listener: (groupId: string, room: GroupCallRoom | null) => void): () => void;
  now(): number;
  random(): number;
}

export interface GroupThumbnailTarget {
  userId: string;
  viewId: string;
}

/** The service's own fields beside the session. */
export interface CallState {
  engine: CallEngine | null;
  module: CallEngineModule | null;
  isEngineReady: boolean;
  listenersBound: boolean;
  wasmReadyPromise: Promise<void> | null;
  destroyPromise: Promise<void> | null;
  loggedInUserId: string;
  lastSelfInfo: CallSelfInfo;
  lastSelfInfoSignature: string;
  hasEnteredRoom: boolean;
  /**
   * The engine's own id of the session's call where the session holds another (our own id of an
   * outgoing call, the room of a call joined by its room), so that the engine's events reach it.
   */
  outgoingEngineCallId: string;
  /**
   * The call the engine is in, as its own events and answers tell: the engine names no call in its
   * answers, refusals and members' comings and goings, which belong to this one.
   */
  engineCallId: string;
  activeOutboundCallId: string;
  activeOutboundTargets: string[];
  activeOutboundCancelSent: boolean;
  activeOutboundConnected: boolean;
  activeOutboundFallbackTimer: ReturnType<typeof setTimeout> | null;
  localViewDomId: string;
  localViewBoundDomId: string;
  localCameraDesired: boolean;
  remoteViewDomId: string;
  remoteViewBoundUserId: string;
  remoteViewBoundDomId: string;
  groupStageUserId: string;
  groupRemoteThumbnailTargets: Map<string, string>;
  groupRemoteViewBindings: Map<string, string>;
  lastAppliedMicrophoneDeviceId: string;
  lastAppliedCameraDeviceId: string;
}

export function initialCallState(): CallState {
  return {
    engine: null,
    module: null,
    isEngineReady: false,
    listenersBound: false,
    wasmReadyPromise: null,
    destroyPromise: null,
    loggedInUserId: '',
    lastSelfInfo: {},
    lastSelfInfoSignature: '',
    hasEnteredRoom: false,
    outgoingEngineCallId: '',
    engineCallId: '',
    activeOutboundCallId: '',
    activeOutboundTargets: [],
    activeOutboundCancelSent: false,
    activeOutboundConnected: false,
    activeOutboundFallbackTimer: null,
    localViewDomId: '',
    localViewBoundDomId: '',
    localCameraDesired: false,
    remoteViewDomId: '',
    remoteViewBoundUserId: '',
    remoteViewBoundDomId: '',
    groupStageUserId: '',
    groupRemoteThumbnailTargets: new Map(),
    groupRemoteViewBindings: new Map(),
    lastAppliedMicrophoneDeviceId: '',
    lastAppliedCameraDeviceId: '',
  };
}

/** What every part of the service shares: its dependencies, its fields and the session. */
export class CallContext {
  readonly state: CallState = initialCallState();
  readonly sessionRef: ShallowRef<CallSession> = shallowRef(defaultCallSession());

  constructor(readonly deps: CallServiceDeps) {}

  get session(): CallSession {
    return this.sessionRef.value;
  }

  /** Replaces the whole record, so every observer sees one consistent snapshot. */
  patch(changes: Partial<CallSession>): void {
    this.sessionRef.value = { ...this.sessionRef.value, ...changes };
  }

  replace(session: CallSession): void {
    this.sessionRef.value = session;
  }

  marker(name: string, payload: unknown = {}): void {
    writeMarker({ warn: (line, record) => this.deps.warn(line, record), debugLog: (message) => this.deps.debugLog(message) }, name, payload, this.session);
  }

  /** The engine's login id, else the stored chat user id. */
  localUserId(): string {
    return this.state.loggedInUserId || (this.deps.storage.get('im_user_id') ?? '').trim();
  }

  /** The engine when it was created and is ready; nothing otherwise. */
  readyEngine(): CallEngine | null {
    return this.state.engine && this.state.isEngineReady ? this.state.engine : null;
  }

  /** Calls an engine operation; a missing one fails like the engine would. */
  async invoke(operation: EngineOperation, ...args: unknown[]): Promise<unknown> {
    const engine = this.state.engine;
    const method = engine?.[operation] as ((...values: unknown[]) => unknown) | undefined;
    if (!engine || typeof method !== 'function') throw new Error(`call engine lacks ${operation}`);
    return method.apply(engine, args);
  }
}
