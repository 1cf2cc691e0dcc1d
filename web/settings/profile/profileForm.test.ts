// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { businessProfileUpdate, chatProfilePayload, clampBirthdayDay, formatBirthday, genderFromUserInfo, normalizeBirthday, type ProfileFormFields } from './profileForm';

const localDate = (time: number) => {
  const date = new Date(time);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
};

const fields = (change: Partial<ProfileFormFields> = {}): ProfileFormFields => ({ nickname: '', gender: 0, birthday: '', province: '', city: '', address: '', signature: '', ...change });

describe('profile form rules', () => {
  it.each([
    ['1000000000', localDate(1000000000000)],
    ['946684800', ''],
    ['946684800000', localDate(946684800000)],
    [946684800000, localDate(946684800000)],
    ['20000131', '2000-01-31'],
    ['2000-01-31', '2000-01-31'],
    ['2000-01-31T08:00:00Z', '2000-01-31'],
    ['2000-01-31 08:00', '2000-01-31'],
    ['0', ''],
    ['  ', ''],
    ['yesterday', ''],
    [null, ''],
  ])('birthday %s reads %s', (stored, shown) => {
    expect(normalizeBirthday(stored)).toBe(shown);
  });

  it.each([
    { sex: '1', gender: 'male', shown: 2 },
    { sex: '0', gender: 'female', shown: 1 },
    { sex: 'Male', gender: '2', shown: 0 },
    { sex: undefined, gender: 'FEMALE', shown: 2 },
    { sex: undefined, gender: 'Male', shown: 1 },
    { sex: undefined, gender: '1', shown: 1 },
    { sex: null, gender: 'x', shown: 0 },
  ])('sex $sex and gender $gender show $shown', ({ sex, gender, shown }) => {
    expect(genderFromUserInfo(sex, gender)).toBe(shown);
  });

  it.each([
    { where: { province: ' 浙江 ', city: '' }, location: '浙江' },
    { where: { province: '浙江', city: '杭州' }, location: '浙江 杭州' },
    { where: { address: ' 西湖路 1 号 ' }, location: '西湖路 1 号' },
    { where: {}, location: '' },
  ])('the chat location of $where is $location', ({ where, location }) => {
    expect(chatProfilePayload(fields(where)).location).toBe(location);
  });

  it('an empty form sends empty texts and no birthday to both profiles', () => {
    expect(chatProfilePayload(fields())).toEqual({ nick: '', selfSignature: '', gender: 0, birthday: null, location: '' });
    expect(businessProfileUpdate(fields(), '')).toEqual({ nickname: '', sex: '2', birthday: null, province: '', city: '', address: '', bio: '' });
  });

  it('a filled form goes to each side in its own coding, with the uploaded cover', () => {
    const filled = fields({ nickname: ' 小明 ', gender: 2, birthday: '1990-05-06', signature: '你好' });
    expect(chatProfilePayload(filled)).toMatchObject({ nick: '小明', gender: 2, birthday: 19900506 });
    expect(businessProfileUpdate(filled, ' oss-9 ')).toMatchObject({ sex: '1', birthday: '1990-05-06', bio: '你好', profileCardCoverOssId: 'oss-9' });
  });

  it.each([
    [2023, 2, 31, 28],
    [2024, 2, 31, 29],
    [2024, 4, 31, 30],
    [2024, 12, 31, 31],
  ])('day 31 in %i-%i becomes %i', (year, month, day, clamped) => {
    expect(clampBirthdayDay(year, month, day)).toBe(clamped);
    expect(formatBirthday(year, month, day)).toBe(`${year}-${String(month).padStart(2, '0')}-${clamped}`);
  });
});
