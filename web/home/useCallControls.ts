import { computed, reactive, ref, watch, type ComputedRef } from 'vue';
import { groupIdOfConversation, resolveGroupIdFromConversationId, type GroupMember, type UserProfile } from '../chat-service';
import type { VideoRenderTargets } from '../calls/callMedia';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS, type GroupCallMemberView } from '../calls/callSession';
import type { HomeContext } from './homeContext';
import { uniqueIds } from './homeState';

type Media = 'audio' | 'video';
type PermissionAnswer = { granted: boolean; message?: string };

export interface CallControlDeps {
  requestMediaPermission(kind: 'camera' | 'microphone', options: { purpose: 'call' }): Promise<PermissionAnswer>;
  getGroupMemberProfile(groupId: string, userId: string): Promise<GroupMember | null>;
  getUserProfiles(userIds: string[]): Promise<UserProfile[]>;
  openConversation(conversationId: string): Promise<void>;
  refreshGroupRole(conversationId: string): Promise<boolean>;
  callPeerLabel: ComputedRef<string>;
  callPeerAvatar: ComputedRef<string>;
  callConversationId: ComputedRef<string>;
  /** A diagnostic line in the native log; never fails. */
  debugLog(message: string): void;
  platform: string;
  viewport(): { width: number; height: number };
}

export interface BannerPosition {
  x: number;
  y: number;
}

export const BANNER_MARGIN = 12;
export const C2C_VOICE_BANNER_SIZE = { width: 360, height: 132 };
export const GROUP_VOICE_FLOAT_SIZE = { width: 380, height: 180 };

export function clampBannerPosition(position: BannerPosition, size: { width: number; height: number }, viewport: { width: number; height: number }): BannerPosition {
  const clamp = (value: number, extent: number, room: number) => Math.min(Math.max(BANNER_MARGIN, value), Math.max(BANNER_MARGIN, room - extent - BANNER_MARGIN));
  return { x: clamp(position.x, size.width, viewport.width), y: clamp(position.y, size.height, viewport.height) };
}

export function formatCallTimer(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}

const mediaText = (media: Media) => (media === 'video' ? '视频' : '语音');

/** The main window's side of calls: call buttons, answers, the overlays' props, voice banners and the call timer. */
export function useCallControls(ctx: HomeContext, deps: CallControlDeps) {
  const { state, derived, toast } = ctx;
  const calls = ctx.neighbours.calls;
  const session = () => calls.session;
  const selfId = () => (ctx.storage.get('im_user_id') ?? '').trim();

  const ui = reactive({
    callLoadingKind: null as Media | null,
    groupCallPickerOpen: false,
    groupCallPickerMedia: 'audio' as Media,
    inviteLoading: false,
    inviteSuccessToken: 0,
    acceptLoading: false,
    c2cVoiceBannerShown: false,
    c2cVoiceBannerPosition: { x: 24, y: 88 } as BannerPosition,
    groupVoiceFloatShown: false,
    groupVoiceFloatPosition: { x: 24, y: 88 } as BannerPosition,
    timerSeconds: 0,
  });
  const participantProfiles = ref(new Map<string, { displayName: string; avatar: string }>());
  let timerStart: number | null = null;
  let timerHandle: ReturnType<typeof setInterval> | null = null;
  let profileSequence = 0;

  function logCallUiStep(step: string, fields: Record<string, unknown> = {}): void {
    const record = { scope: 'call-ui', step, platform: deps.platform, ...fields };
    console.warn('[vekta-k][call-ui]', record);
    try {
      deps.debugLog(JSON.stringify(record));
    } catch {
      // Diagnostics are best effort.
    }
  }

  const selfInfo = () => ({ nickName: state.profileName, avatar: state.profileAvatar });

  // ----- permission and device checks -----

  async function permitted(kind: 'camera' | 'microphone', step?: string): Promise<boolean> {
    let answer: PermissionAnswer;
    try {
      answer = await deps.requestMediaPermission(kind, { purpose: 'call' });
    } catch (error) {
      answer = { granted: false, message: messageOf(error) };
    }
    if (step) logCallUiStep(step, { granted: answer.granted, message: answer.message ?? '' });
    if (!answer.granted) toast.error(answer.message || (kind === 'camera' ? '需要摄像头权限' : '需要麦克风权限'));
    return answer.granted;
  }

  async function ensureCallDevices(options: { camera: boolean; actionLabel: string }): Promise<boolean> {
    if (!(await calls.hasAvailableLocalDevice('microphone'))) {
      toast.error(`未检测到可用麦克风设备，无法${options.actionLabel}`);
      return false;
    }
    if (options.camera && !(await calls.hasAvailableLocalDevice('camera'))) {
      toast.error(`未检测到可用摄像头设备，无法${options.actionLabel}`);
      return false;
    }
    return true;
  }

  async function mediaChecks(media: Media, actionLabel: string, steps: { camera?: string; microphone?: string } = {}): Promise<boolean> {
    if (media === 'video' && !(await permitted('camera', steps.camera))) return false;
    if (!(await permitted('microphone', steps.microphone))) return false;
    try {
      return await ensureCallDevices({ camera: media === 'video', actionLabel });
    } catch (error) {
      toast.error(messageOf(error) || `未检测到可用麦克风设备，无法${actionLabel}`);
      return false;
    }
  }

  // ----- placing calls -----

  async function startOneToOneCall(media: Media): Promise<void> {
    const conversation = derived.currentConversation.value;
    if (ui.callLoadingKind !== null || !conversation) return;
    const upper = media === 'video' ? 'VIDEO' : 'AUDIO';
    logCallUiStep(`HANDLE_C2C_${upper}_CLICK`, { conversationKind: conversation.kind, userId: conversation.userId ?? '' });
    if (conversation.kind === 'group') {
      const allowed = await deps.refreshGroupRole(conversation.id);
      if (state.currentConversationId !== conversation.id) return;
      if (!allowed) {
        toast.warning(`当前群设置不允许你发起群${mediaText(media)}`);
        return;
      }
      ui.groupCallPickerMedia = media;
      ui.groupCallPickerOpen = true;
      return;
    }
    const steps = media === 'video' ? { camera: 'HANDLE_C2C_VIDEO_CAMERA_PERMISSION_RESULT', microphone: 'HANDLE_C2C_VIDEO_MIC_PERMISSION_RESULT' } : { microphone: 'HANDLE_C2C_AUDIO_PERMISSION_RESULT' };
    if (!(await mediaChecks(media, `发起${mediaText(media)}通话`, steps))) return;
    const peer = (conversation.userId ?? '').trim();
    if (peer === '') {
      toast.error('当前会话缺少通话对象');
      return;
    }
    ui.callLoadingKind = media;
    logCallUiStep(`HANDLE_C2C_${upper}_START_CALL`, { peerUserId: peer });
    try {
      await calls.startC2CCall(peer, media, selfInfo());
    } catch (error) {
      logCallUiStep(`HANDLE_C2C_${upper}_FAILED`, { peerUserId: peer, error: messageOf(error) });
      toast.error(messageOf(error) || `发起${mediaText(media)}通话失败`);
    } finally {
      ui.callLoadingKind = null;
    }
  }

  const startAudioCall = () => startOneToOneCall('audio');
  const startVideoCall = () => startOneToOneCall('video');

  async function startGroupCallFromPicker(userIds: readonly string[]): Promise<void> {
    const groupId = resolveGroupIdFromConversationId(state.currentConversationId);
    if (groupId === '') {
      toast.error('群ID为空');
      return;
    }
    const ids = uniqueIds(userIds);
    if (ids.length === 0) {
      toast.warning('请至少选择一位群成员');
      return;
    }
    if (ids.length > MAX_GROUP_CALL_REMOTE_PARTICIPANTS) {
      toast.warning(`最多只能选择 ${MAX_GROUP_CALL_REMOTE_PARTICIPANTS} 人`);
      return;
    }
    const conversation = derived.currentConversation.value;
    if (!conversation || conversation.kind !== 'group' || ui.callLoadingKind !== null) return;
    const media = ui.groupCallPickerMedia;
    if (!(await mediaChecks(media, `发起群${mediaText(media)}通话`))) return;
    ui.callLoadingKind = media;
    try {
      await calls.startGroupCall(groupId, ids, media, selfInfo());
      ui.groupCallPickerOpen = false;
    } catch (error) {
      toast.error(messageOf(error) || `发起群${mediaText(media)}通话失败`);
    } finally {
      ui.callLoadingKind = null;
    }
  }

  // The picker chooses members of the open group; accepting a call or the attention pop-up can switch under it.
  watch(
    () => state.currentConversationId,
    () => {
      ui.groupCallPickerOpen = false;
    },
  );

  // ----- the running group call -----

  const otherParticipantIds = computed(() => uniqueIds(session().participants.map((participant) => participant.userId)).filter((id) => id !== selfId()));
  const canInviteMembers = computed(() => {
    const current = session();
    return current.visible && current.conversationType === 'group' && current.phase !== 'incoming' && otherParticipantIds.value.length < MAX_GROUP_CALL_REMOTE_PARTICIPANTS;
  });
  const inviteRemaining = computed(() => Math.max(0, MAX_GROUP_CALL_REMOTE_PARTICIPANTS - otherParticipantIds.value.length));

  function checkInviteCapacity(): void {
    if (!canInviteMembers.value) toast.warning(`群音视频最多支持 ${MAX_GROUP_CALL_TOTAL_PARTICIPANTS} 人`);
  }

  async function inviteIntoGroupCall(userIds: readonly string[]): Promise<void> {
    const ids = uniqueIds(userIds);
    if (ids.length === 0) {
      toast.warning('请至少选择一位群成员');
      return;
    }
    if (ids.length > inviteRemaining.value) {
      toast.warning(`当前最多还能邀请 ${inviteRemaining.value} 人`);
      return;
    }
    ui.inviteLoading = true;
    try {
      await calls.inviteUsersToCurrentGroupCall(ids, selfInfo());
      ui.inviteSuccessToken += 1;
    } catch (error) {
      toast.error(messageOf(error) || `邀请成员加入群${mediaText(session().callType)}失败`);
    } finally {
      ui.inviteLoading = false;
    }
  }

  // ----- answering and ending -----

  async function acceptCall(): Promise<void> {
    if (ui.acceptLoading) return;
    ui.acceptLoading = true;
    const current = session();
    logCallUiStep('HANDLE_ACCEPT_CLICK', { callType: current.callType, conversationType: current.conversationType, callId: current.callId });
    try {
      const media = current.callType;
      const checked = await mediaChecks(media, `接听${mediaText(media)}通话`, { camera: 'HANDLE_ACCEPT_CAMERA_PERMISSION_RESULT', microphone: 'HANDLE_ACCEPT_MIC_PERMISSION_RESULT' });
      if (!checked) return;
      const conversationId = deps.callConversationId.value;
      if (conversationId !== '') {
        state.activeTab = 'chats';
        await deps.openConversation(conversationId);
      }
      logCallUiStep('HANDLE_ACCEPT_CALLSERVICE_ACCEPT', { conversationId, callId: session().callId });
      await calls.acceptIncomingCall();
      ctx.neighbours.attention.syncIncomingCallAttention(null);
    } catch (error) {
      logCallUiStep('HANDLE_ACCEPT_FAILED', { error: messageOf(error) });
      toast.error(messageOf(error) || '接听通话失败');
    } finally {
      ui.acceptLoading = false;
    }
  }

  async function rejectCall(): Promise<void> {
    await calls.rejectIncomingCall().catch(() => undefined);
    ctx.neighbours.attention.syncIncomingCallAttention(null);
  }

  async function hangupCall(): Promise<void> {
    const ringing = session().phase === 'incoming' || session().attentionId !== '';
    await calls.hangupCurrentCall().catch(() => undefined);
    if (ringing) ctx.neighbours.attention.syncIncomingCallAttention(null);
  }

  async function toggleCallMicrophone(): Promise<void> {
    try {
      await calls.toggleMicrophone();
    } catch (error) {
      toast.error(messageOf(error) || '切换麦克风失败');
    }
  }

  async function toggleCallCamera(): Promise<void> {
    try {
      await calls.toggleCamera();
    } catch (error) {
      toast.error(messageOf(error) || '切换摄像头失败');
    }
  }

  function bindCallRenderTargets(payload: VideoRenderTargets): void {
    const targets: VideoRenderTargets =
      payload.kind === 'group'
        ? {
            kind: 'group',
            localViewId: payload.localViewId,
            remoteViewId: payload.remoteViewId,
            stageUserId: (payload.stageUserId ?? '').trim(),
            thumbnailViewIds: Array.isArray(payload.thumbnailViewIds) ? payload.thumbnailViewIds : [],
            forceRefresh: payload.forceRefresh === true,
          }
        : { localViewId: payload.localViewId, remoteViewId: payload.remoteViewId, forceRefresh: payload.forceRefresh };
    void calls.syncVideoRenderTargets(targets).catch(() => undefined);
  }

  // ----- banners -----

  const anyVideoOn = () => session().localCameraEnabled || session().participants.some((participant) => participant.videoEnabled);
  const isVisibleOneToOneAudio = () => session().visible && session().conversationType !== 'group' && session().callType === 'audio';
  const isVisibleGroupAudio = () => session().visible && session().conversationType === 'group' && session().callType === 'audio' && !anyVideoOn();

  function minimizeCall(): void {
    if (session().callType !== 'audio') return;
    if (session().conversationType !== 'group') {
      ui.c2cVoiceBannerPosition = clampBannerPosition(ui.c2cVoiceBannerPosition, C2C_VOICE_BANNER_SIZE, deps.viewport());
      ui.c2cVoiceBannerShown = true;
      return;
    }
    if (anyVideoOn()) return;
    ui.groupVoiceFloatPosition = clampBannerPosition(ui.groupVoiceFloatPosition, GROUP_VOICE_FLOAT_SIZE, deps.viewport());
    ui.groupVoiceFloatShown = true;
  }

  function moveBanner(kind: 'c2c' | 'group', position: BannerPosition): void {
    if (kind === 'c2c') ui.c2cVoiceBannerPosition = clampBannerPosition(position, C2C_VOICE_BANNER_SIZE, deps.viewport());
    else ui.groupVoiceFloatPosition = clampBannerPosition(position, GROUP_VOICE_FLOAT_SIZE, deps.viewport());
  }

  const c2cBannerVisible = computed(() => ui.c2cVoiceBannerShown && isVisibleOneToOneAudio());
  const groupFloatVisible = computed(() => ui.groupVoiceFloatShown && isVisibleGroupAudio());

  function stopTimer(): void {
    if (timerHandle !== null) clearInterval(timerHandle);
    timerHandle = null;
    timerStart = null;
    ui.timerSeconds = 0;
  }

  watch(isVisibleGroupAudio, (visible) => {
    if (!visible) ui.groupVoiceFloatShown = false;
  });
  watch(
    () => isVisibleOneToOneAudio() && session().phase === 'connected',
    (running) => {
      if (!running) {
        stopTimer();
        if (!isVisibleOneToOneAudio()) ui.c2cVoiceBannerShown = false;
        return;
      }
      timerStart ??= Date.now();
      const tick = () => (ui.timerSeconds = Math.floor((Date.now() - (timerStart ?? Date.now())) / 1000));
      tick();
      timerHandle ??= setInterval(tick, 1000);
    },
  );
  watch(isVisibleOneToOneAudio, (visible) => {
    if (!visible) ui.c2cVoiceBannerShown = false;
  });

  // ----- overlay participants -----

  async function loadCallParticipantProfiles(): Promise<void> {
    const sequence = ++profileSequence;
    const current = session();
    const me = selfId();
    const others = uniqueIds(current.participants.map((participant) => participant.userId)).filter((id) => id !== me);
    if (others.length === 0) {
      participantProfiles.value = new Map();
      return;
    }
    const found = new Map<string, { displayName: string; avatar: string }>();
    let rest = others;
    if (current.conversationType === 'group' && current.groupId !== '') {
      const members = await Promise.all(others.map((id) => deps.getGroupMemberProfile(current.groupId, id).catch(() => null)));
      members.forEach((member, index) => {
        const name = member?.nameCard || member?.nick || '';
        if (member && (name || member.avatar)) found.set(others[index] as string, { displayName: name, avatar: member.avatar });
      });
      rest = others.filter((id) => !found.has(id));
    }
    if (rest.length > 0) {
      const profiles = await deps.getUserProfiles(rest).catch(() => [] as UserProfile[]);
      for (const profile of profiles) if (!found.has(profile.userID)) found.set(profile.userID, { displayName: profile.nick, avatar: profile.avatar });
    }
    if (sequence === profileSequence) participantProfiles.value = found;
  }

  watch(
    () => [session().visible, session().conversationType, session().groupId, session().participants.map((participant) => participant.userId).join(',')],
    () => void loadCallParticipantProfiles().catch(() => undefined),
    { immediate: true },
  );

  function nameOf(userId: string): { displayName: string; avatar: string } {
    const fetched = participantProfiles.value.get(userId);
    const row = state.conversationRows.find((item) => item.kind === 'c2c' && item.userId === userId);
    const friend = state.friendRows.find((item) => item.userId === userId);
    return {
      displayName: fetched?.displayName || row?.title || friend?.remark || friend?.name || userId,
      avatar: fetched?.avatar || row?.avatar || friend?.avatar || '',
    };
  }

  const overlayParticipants = computed<GroupCallMemberView[]>(() => {
    const current = session();
    const me = selfId();
    const list: GroupCallMemberView[] = [];
    if (me !== '') {
      const own = current.participants.find((participant) => participant.userId === me);
      const connected = current.phase === 'connected';
      list.push({
        userId: me,
        accepted: connected,
        joined: connected,
        audioEnabled: current.localMicEnabled,
        videoEnabled: current.localCameraEnabled,
        speaking: own?.speaking ?? false,
        displayName: state.profileName || '我',
        avatar: state.profileAvatar,
        isSelf: true,
      });
    }
    for (const participant of current.participants) {
      if (participant.userId === '' || participant.userId === me) continue;
      list.push({ ...participant, ...nameOf(participant.userId), isSelf: false });
    }
    return list;
  });

  // ----- the group call line of the chat header -----

  const groupCallStatus = computed(() => {
    const hidden = { visible: false, activeCount: 0, text: '', joinable: false, mode: 'none' as const, callId: '', roomId: '', mediaType: 'unknown' as string };
    const conversation = derived.currentConversation.value;
    if (!conversation || conversation.kind !== 'group') return hidden;
    const groupId = groupIdOfConversation(conversation);
    const profile = state.openGroupProfile;
    const ongoing = profile && profile.groupID === groupId ? profile.ongoingCall : null;
    const current = session();
    const countOf = (value: number) => (value >= 2 ? Math.floor(value) : 0);
    const textOf = (count: number) => (count > 0 ? `${count}人正在通话` : '正在通话');
    const ongoingJoinable = Boolean(ongoing && (ongoing.callId || ongoing.roomId));
    if (!(current.visible && current.conversationType === 'group' && current.groupId === groupId)) {
      if (!ongoing) return hidden;
      const activeCount = countOf(ongoing.participantCount);
      return { visible: true, activeCount, text: textOf(activeCount), joinable: ongoingJoinable, mode: 'existing-call' as const, callId: ongoing.callId, roomId: ongoing.roomId, mediaType: ongoing.mediaType };
    }
    const joined = overlayParticipants.value.filter((participant) => participant.joined || participant.accepted || participant.audioEnabled || participant.videoEnabled).length;
    const activeCount = Math.max(countOf(ongoing?.participantCount ?? 0), countOf(joined));
    const base = { visible: true, activeCount, text: textOf(activeCount), roomId: ongoing?.roomId ?? '', mediaType: ongoing?.mediaType || current.callType };
    if (current.phase === 'incoming') return { ...base, joinable: true, mode: 'incoming-session' as const, callId: current.callId || ongoing?.callId || '' };
    // The running call of this group is the user's own: joining it again would only be refused.
    return { ...base, joinable: ongoingJoinable, mode: 'active-session' as const, callId: ongoing?.callId ?? '' };
  });

  async function joinGroupCall(): Promise<void> {
    const status = groupCallStatus.value;
    if (!status.visible) return;
    if (status.mode === 'incoming-session') {
      await acceptCall();
      return;
    }
    if (status.mode === 'existing-call' && (status.callId || status.roomId)) {
      const media: Media = status.mediaType === 'video' ? 'video' : 'audio';
      if (!(await mediaChecks(media, `加入群${mediaText(media)}通话`))) return;
      const groupId = resolveGroupIdFromConversationId(state.currentConversationId);
      if (groupId === '') {
        toast.error('当前群聊缺少群ID');
        return;
      }
      try {
        await calls.joinExistingGroupCall({ callId: status.callId, roomId: status.roomId, groupId, mediaType: media });
      } catch (error) {
        toast.error(messageOf(error) || '加入群通话失败');
      }
      return;
    }
    if (ui.groupVoiceFloatShown) ui.groupVoiceFloatShown = false;
  }

  const canCallButtons = computed(() => {
    const conversation = derived.currentConversation.value;
    if (!conversation) return false;
    if (conversation.kind === 'group') return state.groupCallAllowed;
    const peer = conversation.userId ?? '';
    return state.friendRows.some((row) => row.userId === peer) && !state.blacklistUserIds.includes(peer) && !ctx.runtime.isOfficialAccount(peer);
  });

  const callOverlayOpen = computed(() => session().visible && !c2cBannerVisible.value);
  const groupOverlayOpen = computed(() => session().visible && !groupFloatVisible.value);

  function reset(): void {
    ui.callLoadingKind = null;
    ui.groupCallPickerOpen = false;
    ui.inviteLoading = false;
    ui.acceptLoading = false;
  }

  function dispose(): void {
    stopTimer();
  }

  return {
    ui,
    logCallUiStep,
    startAudioCall,
    startVideoCall,
    startGroupCallFromPicker,
    checkInviteCapacity,
    inviteIntoGroupCall,
    acceptCall,
    rejectCall,
    hangupCall,
    toggleCallMicrophone,
    toggleCallCamera,
    bindCallRenderTargets,
    minimizeCall,
    moveBanner,
    joinGroupCall,
    canInviteMembers,
    inviteExcludedUserIds: otherParticipantIds,
    inviteRemaining,
    overlayParticipants,
    groupCallStatus,
    canCallButtons,
    callOverlayOpen,
    groupOverlayOpen,
    c2cBannerVisible,
    groupFloatVisible,
    timerText: computed(() => formatCallTimer(ui.timerSeconds)),
    reset,
    dispose,
  };
}

export type CallControlsApi = ReturnType<typeof useCallControls>;
