// Keeps the per-tab exemptions: a tab is exempt while it shows a Meet page,
// and from the moment the user asks to open a meeting in it.
import { isMeetHostUrl, tabRule, tabRuleId } from './links.js';
import { api } from './settings.js';

export async function exemptTab(tabId) {
  await api.declarativeNetRequest.updateSessionRules({
    removeRuleIds: [tabRuleId(tabId)],
    addRules: [tabRule(tabId)],
  });
}

export async function releaseTab(tabId) {
  await api.declarativeNetRequest.updateSessionRules({ removeRuleIds: [tabRuleId(tabId)] });
}

// A tab's address is visible only on the meeting host and on the companion's
// own pages; anywhere else it reads as absent. That is enough: on Meet the tab
// is exempt, on the companion's page it keeps what the user chose there, and
// anywhere else the exemption ends.
export async function followTab(tab) {
  if (tab.url && isMeetHostUrl(tab.url))
    await exemptTab(tab.id);
  else if (!tab.url || !tab.url.startsWith(api.runtime.getURL('')))
    await releaseTab(tab.id);
}
