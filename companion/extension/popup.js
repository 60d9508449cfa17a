// The toolbar popup: one switch that turns the sending of meeting links on
// and off.
import { MEET_HOST } from './links.js';
import { api, sendsToTavlo, setSendsToTavlo } from './settings.js';

const toggle = document.getElementById('send-to-tavlo');
const access = document.getElementById('access');
const grant = document.getElementById('grant');
const origins = [`https://${MEET_HOST}/*`];

toggle.checked = await sendsToTavlo();
toggle.disabled = false;
toggle.addEventListener('change', () => {
  setSendsToTavlo(toggle.checked).catch((error) => console.error('Tavlo companion:', error));
});

// Some browsers (Firefox) let the user withhold the host access the redirect
// needs; without it nothing is sent, so say so and offer to ask again.
access.hidden = await api.permissions.contains({ origins });
grant.addEventListener('click', async () => {
  access.hidden = await api.permissions.request({ origins });
});
