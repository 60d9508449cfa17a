// The page a meeting link lands on instead of Meet. It opens the meeting in
// Tavlo once, and offers to load it in this tab after all.
import { meetingFromUrl } from './links.js';
import { exemptTab } from './tabs.js';
import { api } from './settings.js';

// The page is reachable by any site (the redirect needs that), so what it is
// given is checked again rather than trusted.
const meeting = meetingFromUrl(location.hash.slice(1));
const title = document.getElementById('title');
const detail = document.getElementById('detail');
const openHere = document.getElementById('open-here');

if (!meeting) {
  title.textContent = 'Not a meeting link';
  detail.textContent = 'This page only opens Google Meet meeting links.';
  detail.hidden = false;
} else {
  detail.textContent = `Meeting ${meeting.code}`;
  detail.hidden = false;
  openHere.href = meeting.url;
  openHere.hidden = false;
  openHere.addEventListener('click', async (event) => {
    event.preventDefault();
    const tab = await api.tabs.getCurrent();
    if (tab)
      await exemptTab(tab.id);
    location.assign(meeting.url);
  });

  // Coming back to this page (Back, reload, a restored session) must not
  // open the meeting again.
  const [entry] = performance.getEntriesByType('navigation');
  if (!entry || entry.type === 'navigate')
    location.assign(meeting.tavloUrl);
}
