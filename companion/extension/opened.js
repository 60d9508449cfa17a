// The page a meeting link lands on instead of Meet. It hands the meeting to
// Tavlo once, says truthfully what became of it, and always offers to load it
// in this tab instead.
import { NATIVE_HOST, meetingFromUrl } from './links.js';
import { exemptTab } from './tabs.js';
import { api } from './settings.js';

// What the page says in each state: [heading, note].
const STATES = {
  opening: ['Opening in Tavlo…', ''],
  opened: ['Opened in Tavlo', ''],
  sent: [
    'Link sent to Tavlo',
    'Your browser was asked to open this meeting in Tavlo. If Tavlo did not open, ' +
      'open the meeting here instead.',
  ],
  failed: ['Tavlo did not open the meeting', 'Open the meeting here instead.'],
};

// The page is reachable from any site (the redirect needs that), so what it
// is given is checked again rather than trusted.
const meeting = meetingFromUrl(location.hash.slice(1));
const title = document.getElementById('title');
const detail = document.getElementById('detail');
const note = document.getElementById('note');
const openHere = document.getElementById('open-here');

function show(state, reason) {
  const [heading, text] = STATES[state];
  title.textContent = heading;
  document.title = heading;
  note.textContent = reason ? `${text} (${reason})` : text;
  note.hidden = !text;
  document.body.dataset.state = state;
  // Coming back to this page shows how it ended, without sending it again.
  history.replaceState({ state, reason }, '');
}

// A tab that was opened only for this link (a link opening a new tab, a
// middle click) has nothing to go back to; once Tavlo has the meeting it is
// closed, unless it is the window's last tab.
async function closeIfOpenedForLink() {
  if (history.length > 1)
    return;
  const tab = await api.tabs.getCurrent();
  if (!tab)
    return;
  const tabs = await api.tabs.query({ windowId: tab.windowId });
  if (tabs.length > 1)
    await api.tabs.remove(tab.id);
}

// Without the host the link goes out as a tavlo: link, which the desktop
// hands to Tavlo if it is installed. Firefox replaces the page with an error
// page when nothing handles the scheme, so there it goes through a hidden frame.
function sendAppLink() {
  if (api.runtime.getURL('').startsWith('moz-extension:')) {
    const frame = document.createElement('iframe');
    frame.hidden = true;
    frame.src = meeting.tavloUrl;
    document.body.append(frame);
  } else {
    location.assign(meeting.tavloUrl);
  }
}

async function handOver() {
  show('opening');
  let reply;
  try {
    reply = await api.runtime.sendNativeMessage(NATIVE_HOST, { type: 'open', url: meeting.url });
  } catch (error) {
    // No host (not installed, removed, or the browser may not start it).
    console.info('Tavlo companion: no native host:', error?.message ?? error);
    show('sent');
    sendAppLink();
    return;
  }
  if (reply?.ok === true) {
    show('opened');
    await closeIfOpenedForLink();
  } else {
    show('failed', typeof reply?.error === 'string' ? reply.error : '');
  }
}

if (!meeting) {
  title.textContent = 'Not a meeting link';
  document.title = 'Not a meeting link';
  detail.textContent = 'This page only opens Google Meet meeting links.';
  detail.hidden = false;
} else {
  // The tab keeps the link as the meeting has it: a user name and password,
  // or a fragment, do not stay in its address and history.
  if (location.hash.slice(1) !== meeting.url)
    history.replaceState(history.state, '', `#${meeting.url}`);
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

  const [entry] = performance.getEntriesByType('navigation');
  const earlier = history.state?.state;
  if (earlier && STATES[earlier]) {
    // Back, reload or a restored session: never send the meeting again.
    show(earlier === 'opening' ? 'sent' : earlier, history.state.reason);
  } else if (!entry || entry.type === 'navigate') {
    handOver().catch((error) => {
      console.error('Tavlo companion:', error);
      show('failed', '');
    });
  } else {
    show('sent');
  }
}
