// Puts the switch's setting into effect and follows which tabs show Meet.
// Listeners are registered at the top level so that the browser can wake the
// background for them.
import { applySetting, api, sendsToTavlo } from './settings.js';
import { MEET_HOST } from './links.js';
import { followTab, releaseTab } from './tabs.js';

async function start() {
  await applySetting(await sendsToTavlo());
  // Tabs that already show Meet when the companion starts are exempt too.
  const tabs = await api.tabs.query({ url: `https://${MEET_HOST}/*` });
  await Promise.all(tabs.map(followTab));
}

function logFailure(error) {
  console.error('Tavlo companion:', error);
}

api.runtime.onInstalled.addListener(() => start().catch(logFailure));
api.runtime.onStartup.addListener(() => start().catch(logFailure));

api.tabs.onUpdated.addListener((tabId, change, tab) => {
  if (change.url !== undefined || change.status !== undefined)
    followTab(tab).catch(logFailure);
});
api.tabs.onRemoved.addListener((tabId) => {
  releaseTab(tabId).catch(logFailure);
});
