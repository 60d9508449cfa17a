// What counts as a meeting link, and the rules that send one to Tavlo. Shared
// by the background script, the extension's pages and the unit tests.

export const MEET_HOST = 'meet.google.com';

// Sign-in pages hand the user back to the meeting they started in the browser;
// that return trip must stay in the browser too.
export const ACCOUNTS_HOST = 'accounts.google.com';

// Three groups of three or four ASCII letters joined by hyphens, the same code
// shape Tavlo's own link grammar accepts.
export const MEETING_CODE = '[a-zA-Z]{3,4}-[a-zA-Z]{3,4}-[a-zA-Z]{3,4}';

// The whole URL of a meeting: the code is the entire path (a trailing slash is
// tolerated), any query is kept. Browsers match request rules against the URL
// with its fragment and with any user name and password, so both are
// allowed here; they are dropped before the link goes anywhere.
// RE2 syntax, so the same text serves the browser's request rules.
export const MEETING_URL_PATTERN =
  `^https?://([^/?#@]*@)?meet\\.google\\.com(:443)?/(${MEETING_CODE})/?(\\?[^#]*)?(#.*)?$`;

// The name of Tavlo's native messaging host, as its host manifests give it.
export const NATIVE_HOST = 'app.tavlo.tavlo';

const meetingUrl = new RegExp(MEETING_URL_PATTERN, 'i');

// Rule ids. The redirect lives among the dynamic rules (it needs the
// extension's own address, which is only known at run time); the exemptions
// for single tabs are session rules, one per tab, so two tabs never race over
// one shared rule.
export const REDIRECT_RULE_ID = 1;
const TAB_RULE_BASE = 1;

export function tabRuleId(tabId) {
  return TAB_RULE_BASE + tabId;
}

// The meeting a URL opens, or null when it is anything else (the Meet home
// page, its landing pages, other hosts, other schemes).
export function meetingFromUrl(text) {
  if (typeof text !== 'string')
    return null;
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  // No meeting link carries these; they never leave the browser.
  url.hash = '';
  url.username = '';
  url.password = '';
  const match = meetingUrl.exec(url.href);
  if (!match)
    return null;
  const code = match[3].toLowerCase();
  const query = url.search;
  return {
    code,
    url: url.href,
    tavloUrl: `tavlo://join/${code}${query}`,
  };
}

export function isMeetHostUrl(text) {
  try {
    const url = new URL(text);
    return (url.protocol === 'https:' || url.protocol === 'http:') && url.hostname === MEET_HOST;
  } catch {
    return false;
  }
}

// Sends top-level navigations to meeting links to the companion's page, which
// then opens Tavlo. Navigations that start on Meet (or return from signing in
// to it) are left alone, so meetings started in the browser stay there.
export function redirectRule(openedPageUrl) {
  return {
    id: REDIRECT_RULE_ID,
    priority: 1,
    action: {
      type: 'redirect',
      redirect: { regexSubstitution: `${openedPageUrl}#\\0` },
    },
    condition: {
      regexFilter: MEETING_URL_PATTERN,
      resourceTypes: ['main_frame'],
      excludedInitiatorDomains: [MEET_HOST, ACCOUNTS_HOST],
    },
  };
}

// Exempts one tab from the redirect: it shows Meet (a reload or a link inside
// the meeting stays there) or the user chose to open the meeting here.
export function tabRule(tabId) {
  return {
    id: tabRuleId(tabId),
    priority: 2,
    action: { type: 'allow' },
    condition: {
      tabIds: [tabId],
      resourceTypes: ['main_frame'],
      requestDomains: [MEET_HOST],
    },
  };
}
