import type { CallContext } from '../service/callContext';
import { createCallAnswers } from './callAnswers';
import type { EngineLife } from '../service/callEngineLife';
import { createCallGuards } from './callGuards';
import { createGroupCallInvites } from './groupCallInvites';
import { createGroupCallJoins } from './groupCallJoins';
import { createOutgoingCalls } from './outgoingCalls';

export function createCallOperations(ctx: CallContext, life: EngineLife) {
  const guards = createCallGuards(ctx);
  const { startC2CCall, startGroupCall, resolveOutgoingWaitingSoundKey } = createOutgoingCalls({ ctx, life, ...guards });
  const { inviteUsersToCurrentGroupCall } = createGroupCallInvites({ ctx, life, ...guards });
  const { acceptIncomingCall, rejectIncomingCall, hangupCurrentCall } = createCallAnswers({ ctx, life, ...guards });
  const { joinExistingGroupCall } = createGroupCallJoins({ ctx, life, ...guards });

  return {
    startC2CCall,
    startGroupCall,
    inviteUsersToCurrentGroupCall,
    acceptIncomingCall,
    joinExistingGroupCall,
    rejectIncomingCall,
    hangupCurrentCall,
    resolveOutgoingWaitingSoundKey,
  };
}
