// Times a meeting link clicked in Chromium until a running Tavlo has loaded
// the meeting, through the companion and Tavlo's native messaging host.
// Headless Chromium with the companion and the host manifest, and a real
// Tavlo with fresh user folders, both send the meeting host to a local HTTPS
// stand-in; the meeting page reports its load to that server, so one outside
// clock times click, confirmation on the companion's page, and the load.
// Usage: node handover-bench.mjs <tavlo binary> [rounds]
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { extensionId, installHost, launchChromium } from '../../companion/test/support/chromium.mjs';
import { makeSession, waitFor } from '../../companion/test/support/session.mjs';
import { MEET_HOST, OTHER_HOST, startMeetServer } from '../../companion/test/support/meet-server.mjs';

const tavloProgram = path.resolve(process.argv[2] ?? 'build/src/tavlo');
const rounds = Number(process.argv[3] ?? process.env.RUNS ?? 10);
const extensionDir = fileURLToPath(new URL('../../companion/extension', import.meta.url));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Meeting codes that differ in every round, so each click is a new join.
const code = (round) => `abc-defg-${String.fromCharCode(97 + Math.floor(round / 26) % 26)}${String.fromCharCode(97 + round % 26)}q`;

async function main() {
  if (!existsSync(tavloProgram))
    throw new Error(`${tavloProgram} is missing`);
  const session = makeSession('tavlo-handover-bench-');
  const { work, dirs } = session;
  mkdirSync(path.join(dirs.config, 'tavlo'));
  writeFileSync(path.join(dirs.config, 'tavlo', 'settings.json'), '{"onboardingCompleted": true}\n');
  const server = await startMeetServer();
  const rules = [MEET_HOST, 'google.com', 'www.google.com', 'accounts.google.com']
    .map((host) => `MAP ${host} 127.0.0.1:${server.port}`).join(',');
  const env = {
    ...session.env,
    QTWEBENGINE_CHROMIUM_FLAGS: `--ignore-certificate-errors --host-resolver-rules="${rules}"`,
  };

  // Tavlo is running before the first click, as the goal assumes.
  const tavlo = spawn(tavloProgram, [], { env, stdio: 'ignore' });
  let browser;
  try {
    await waitFor(() => existsSync(path.join(dirs.runtime, 'app.tavlo.Tavlo.socket')), 'Tavlo to listen', 60000);
    // Its home page has loaded before the rounds begin.
    await waitFor(() => server.log.some((r) => r.host === MEET_HOST && r.path === '/'), 'Tavlo\'s first page', 60000);

    const userDataDir = path.join(work, 'profile');
    installHost(userDataDir, tavloProgram);
    browser = await launchChromium(extensionDir, server.port, { userDataDir, env });
    // The companion's rule is in place before the first click, or the first
    // link would simply load in the browser.
    const id = await extensionId(browser);
    const page = (await browser.pages())[0] ?? await browser.newPage();
    await page.goto(`chrome-extension://${id}/popup.html`);
    await waitFor(() => page.evaluate(() => chrome.declarativeNetRequest.getDynamicRules().then((rules) => rules.length > 0)),
      'the companion\'s redirect rule', 20000);
    const results = [];
    for (let round = 0; round < rounds + 1; ++round) {
      await page.goto(`https://${OTHER_HOST}/`);
      const meeting = `/${code(round)}`;
      const seen = server.log.length;
      const clicked = performance.now();
      await page.evaluate((href) => {
        const link = document.createElement('a');
        link.href = href;
        link.textContent = 'meeting';
        document.body.append(link);
        link.click();
      }, `https://${MEET_HOST}${meeting}`);
      await waitFor(async () => {
        try {
          return (await page.$eval('h1', (h1) => h1.textContent)) === 'Opened in Tavlo';
        } catch {
          return false;
        }
      }, 'Opened in Tavlo', 30000);
      const confirmed = performance.now();
      await waitFor(() => server.log.slice(seen).some(
        (r) => r.path === '/loaded' && decodeURIComponent(r.search.slice(1)) === meeting), 'the meeting to load', 30000);
      const loaded = server.log.slice(seen).find(
        (r) => r.path === '/loaded' && decodeURIComponent(r.search.slice(1)) === meeting).at;
      // The first round warms up (the host program's first start from disk).
      if (round > 0)
        results.push({ confirm: confirmed - clicked, load: loaded - clicked });
      console.log(`round ${round}${round ? '' : ' (warm-up)'}: page confirmed after ${(confirmed - clicked).toFixed(0)} ms, ` +
        `Tavlo loaded the meeting after ${(loaded - clicked).toFixed(0)} ms`);
    }
    const confirms = results.map((r) => r.confirm);
    const loads = results.map((r) => r.load);
    console.log(`median of ${rounds}: click to "Opened in Tavlo" ${median(confirms).toFixed(0)} ms ` +
      `(${Math.min(...confirms).toFixed(0)}-${Math.max(...confirms).toFixed(0)}), click to Tavlo's finished load ` +
      `${median(loads).toFixed(0)} ms (${Math.min(...loads).toFixed(0)}-${Math.max(...loads).toFixed(0)})`);
  } finally {
    await browser?.close();
    tavlo.kill('SIGTERM');
    await new Promise((resolve) => (tavlo.exitCode !== null ? resolve() : tavlo.once('exit', resolve)));
    await server.close();
    session.remove();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
