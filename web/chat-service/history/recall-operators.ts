import { getGroupMemberProfile } from '../groups/group-members';
import { mergeLastMessageSource } from '../messages/message-source';
import { recallOperatorToLearn } from '../messages/revoke';
import type { ServiceCore } from '../sdk/service-core';

export interface RecallOperator {
  groupID: string;
  userID: string;
}

/** The members who recalled others' group messages among the records, and whose standing is not known yet. */
export function recallOperatorsToLearn(core: ServiceCore, records: readonly unknown[]): RecallOperator[] {
  const wanted = new Map<string, RecallOperator>();
  for (const record of records) {
    const operator = recallOperatorToLearn(mergeLastMessageSource(record), core.reader);
    if (operator) wanted.set(`${operator.groupID}\n${operator.userID}`, operator);
  }
  return [...wanted.values()];
}

/** Looks the operators up, so that the recall texts can tell an administrator's recall from another. */
export async function learnRecallOperators(core: ServiceCore, operators: readonly RecallOperator[]): Promise<void> {
  await Promise.all(operators.map(({ groupID, userID }) => getGroupMemberProfile(core, groupID, userID)));
}
