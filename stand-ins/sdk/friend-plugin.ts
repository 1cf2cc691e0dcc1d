/**
 * The friend plug-in: like the vendor's standard build, an instance offers friends and the
 * blacklist only once this plug-in has been applied with its `use`.
 */
export const FRIEND_METHODS = [
  'getFriendList',
  'getFriendProfile',
  'checkFriend',
  'addFriend',
  'getFriendApplicationList',
  'acceptFriendApplication',
  'refuseFriendApplication',
  'updateFriend',
  'deleteFriend',
  'getBlacklist',
  'addToBlacklist',
  'removeFromBlacklist',
] as const;

const friendPlugin = Object.freeze({ name: 'Friend' });

export default friendPlugin;
