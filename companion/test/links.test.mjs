// The meeting-link rules on their own, without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MEETING_URL_PATTERN,
  meetingFromUrl,
  redirectRule,
  tabRule,
  tabRuleId,
} from '../extension/links.js';

test('meeting links become tavlo:// join links, query kept', () => {
  const cases = [
    ['https://meet.google.com/abc-defg-hij', 'tavlo://join/abc-defg-hij'],
    ['https://meet.google.com/abcd-efgh-ijkl', 'tavlo://join/abcd-efgh-ijkl'],
    ['https://meet.google.com/abc-defg-hij?authuser=1', 'tavlo://join/abc-defg-hij?authuser=1'],
    [
      'https://meet.google.com/abc-defg-hij?authuser=a%40b.example&hs=1',
      'tavlo://join/abc-defg-hij?authuser=a%40b.example&hs=1',
    ],
    ['https://meet.google.com/abc-defg-hij/', 'tavlo://join/abc-defg-hij'],
    ['https://meet.google.com/ABC-Defg-hij', 'tavlo://join/abc-defg-hij'],
    ['https://MEET.google.com/abc-defg-hij', 'tavlo://join/abc-defg-hij'],
    ['https://meet.google.com:443/abc-defg-hij', 'tavlo://join/abc-defg-hij'],
    ['http://meet.google.com/abc-defg-hij', 'tavlo://join/abc-defg-hij'],
    ['https://meet.google.com/abc-defg-hij#fragment', 'tavlo://join/abc-defg-hij'],
    ['https://meet.google.com/abc-defg-hij?authuser=1#x', 'tavlo://join/abc-defg-hij?authuser=1'],
    ['https://user:secret@meet.google.com/abc-defg-hij', 'tavlo://join/abc-defg-hij'],
  ];
  for (const [link, expected] of cases)
    assert.equal(meetingFromUrl(link)?.tavloUrl, expected, link);
});

test('everything else is left alone', () => {
  const cases = [
    'https://meet.google.com/',
    'https://meet.google.com',
    'https://meet.google.com/landing',
    'https://meet.google.com/new',
    'https://meet.google.com/lookup/abcdefg',
    'https://meet.google.com/ab-defg-hij',
    'https://meet.google.com/abc-defg-hij-k',
    'https://meet.google.com/abcde-fgh-ijk',
    'https://meet.google.com/abc-defg-hij/extra',
    'https://meet.google.com.example/abc-defg-hij',
    'https://sub.meet.google.com/abc-defg-hij',
    'https://calendar.google.com/abc-defg-hij',
    'https://example.com/?next=https://meet.google.com/abc-defg-hij',
    'ftp://meet.google.com/abc-defg-hij',
    'tavlo://join/abc-defg-hij',
    'abc-defg-hij',
    'not a url',
    '',
    undefined,
  ];
  for (const link of cases)
    assert.equal(meetingFromUrl(link), null, String(link));
});

test('no user name or password ever leaves the browser', () => {
  const meeting = meetingFromUrl('https://user:secret@meet.google.com/abc-defg-hij?authuser=1#x');
  assert.equal(meeting.url, 'https://meet.google.com/abc-defg-hij?authuser=1');
  assert.ok(!meeting.tavloUrl.includes('secret'));
});

test('the redirect carries the whole link to the companion page', () => {
  const page = 'chrome-extension://id/opened.html';
  const rule = redirectRule(page);
  assert.equal(rule.action.redirect.regexSubstitution, `${page}#\\0`);
  assert.deepEqual(rule.condition.resourceTypes, ['main_frame']);
  assert.ok(rule.condition.excludedInitiatorDomains.includes('meet.google.com'));
  // The browser matches without regard to letter case; so does this check.
  const filter = new RegExp(rule.condition.regexFilter, 'i');
  assert.ok(filter.test('https://meet.google.com/abc-defg-hij?authuser=1'));
  // Browsers match rules against the URL with its fragment and credentials.
  assert.ok(filter.test('https://meet.google.com/abc-defg-hij#x'));
  assert.ok(filter.test('https://meet.google.com/abc-defg-hij?authuser=1#x'));
  assert.ok(filter.test('https://user:secret@meet.google.com/abc-defg-hij'));
  assert.ok(!filter.test('https://meet.google.com/'));
  assert.ok(!filter.test('https://meet.google.com/#abc-defg-hij'));
  assert.ok(!filter.test('https://meet.google.com.example/abc-defg-hij'));
  assert.ok(!filter.test('https://evil.example/@meet.google.com/abc-defg-hij'));
  assert.equal(rule.condition.regexFilter, MEETING_URL_PATTERN);
});

test('each tab has its own exemption, above the redirect', () => {
  assert.notEqual(tabRuleId(1), tabRuleId(2));
  assert.ok(tabRuleId(0) >= 1);
  assert.ok(tabRule(7).priority > redirectRule('x').priority);
  assert.deepEqual(tabRule(7).condition.tabIds, [7]);
  assert.equal(tabRule(7).action.type, 'allow');
});
