// The one setting, and how it is put into effect. Used by the background
// script (at install and start-up) and by the popup's switch.
import { REDIRECT_RULE_ID, redirectRule } from './links.js';

export const api = globalThis.browser ?? globalThis.chrome;

const ENABLED_KEY = 'sendToTavlo';

export async function sendsToTavlo() {
  const stored = await api.storage.local.get(ENABLED_KEY);
  return stored[ENABLED_KEY] !== false;
}

export async function applySetting(enabled) {
  await api.declarativeNetRequest.updateDynamicRules({
    removeRuleIds: [REDIRECT_RULE_ID],
    addRules: enabled ? [redirectRule(api.runtime.getURL('opened.html'))] : [],
  });
}

export async function setSendsToTavlo(enabled) {
  await api.storage.local.set({ [ENABLED_KEY]: enabled });
  await applySetting(enabled);
}
