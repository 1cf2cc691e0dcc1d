// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { filterRecentTargets, mergeForwardTargets, targetInitial, type ForwardTarget } from './forwardTargets';

const target = (id: string, title: string, subtitle = ''): ForwardTarget => ({ id, kind: 'c2c', title, avatar: '', subtitle, userId: id.slice(3) });

describe('forward targets', () => {
  it('merges by id keeping the first position and the later record, dropping blank ids', () => {
    const recent = [target('C2Ca', '阿明'), target('C2Cb', '小白'), target(' ', 'x')];
    const contacts = [target('C2Cb', '小白（备注）', '联系人')];
    expect(mergeForwardTargets(recent, contacts).map((t) => t.title)).toEqual(['阿明', '小白（备注）']);
  });

  it('filters recent targets on title, subtitle, user id and id, ignoring case', () => {
    const list = [target('C2Calice', 'Alice'), target('GROUP1', '周末爬山', '最近聊天 · 群聊')];
    expect(filterRecentTargets(list, ' ALI ').map((t) => t.id)).toEqual(['C2Calice']);
    expect(filterRecentTargets(list, '群聊').map((t) => t.id)).toEqual(['GROUP1']);
    expect(filterRecentTargets(list, '')).toHaveLength(2);
  });

  it.each([
    ['bob', 'B'],
    ['  ', '#'],
    ['😀ok', '😀'],
  ])('the initial of %j is %s', (title, initial) => {
    expect(targetInitial(title)).toBe(initial);
  });
});
