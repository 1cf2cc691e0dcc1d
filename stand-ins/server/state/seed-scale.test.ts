import { afterEach, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../test-support.js';
import { DEMO_ACCOUNTS } from './seed.js';
import { applySeedScale, parseSeedScale, SCALE_GROUP_ID } from './seed-scale.js';

describe('seed scale', () => {
  let server: TestServer | null = null;
  afterEach(async () => {
    await server?.dispose();
    server = null;
  });

  it.each([
    ['conversations=3', { conversations: 3, messages: 0, groupMembers: 0 }],
    ['messages=5, groupMembers=3000', { conversations: 0, messages: 5, groupMembers: 3000 }],
  ])('reads "%s"', (text, scale) => {
    expect(parseSeedScale(text)).toEqual(scale);
  });

  it.each(['groups=3', 'groupMembers=-1', 'groupMembers=1.5', 'groupMembers=3=4'])('refuses "%s"', (text) => {
    expect(() => parseSeedScale(text)).toThrow(/invalid seed scale/);
  });

  it('gives the first demo account a large group of its own, once, with messages in it', async () => {
    server = await startTestServer();
    const { world } = server;
    const owner = world.userByLogin(DEMO_ACCOUNTS[0]!.username)!.imUserId;
    const scale = parseSeedScale('groupMembers=50');
    applySeedScale(world, scale);
    applySeedScale(world, scale);
    const group = world.cloud.group(SCALE_GROUP_ID)!;
    expect(group.ownerID).toBe(owner);
    expect(group.members).toHaveLength(50);
    expect(new Set(group.members.map((member) => member.userID)).size).toBe(50);
    expect(group.members.filter((member) => member.role === 'Owner').map((member) => member.userID)).toEqual([owner]);
    const history = world.cloud.history(owner, `GROUP${SCALE_GROUP_ID}`).messageList;
    expect(history.length).toBeGreaterThan(0);
    expect(new Set(history.map((message) => message.ID)).size).toBe(history.length);
  });
});
