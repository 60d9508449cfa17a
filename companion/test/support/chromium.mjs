// Debian's Chromium, headless, with the companion loaded unpacked and the
// test hosts resolved to the local server. Nothing is downloaded: the
// browser is the system's own.
import { existsSync } from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { MEET_HOST, OTHER_HOST } from './meet-server.mjs';
import { writeHostManifest } from './session.mjs';

export const CHROMIUM = process.env.TAVLO_CHROMIUM ?? '/usr/bin/chromium';

// The id the key in the companion's manifest gives the unpacked extension;
// Tavlo's host manifests allow this id.
export const EXTENSION_ID = 'ifcghoejpjlpdbffandpdadognbcjkbe';

// Puts Tavlo's host manifest where Chromium looks for a user's hosts (the
// profile folder's NativeMessagingHosts), naming the given program; null
// removes it.
export function installHost(userDataDir, program) {
  writeHostManifest(path.join(userDataDir, 'NativeMessagingHosts'), program,
    { allowed_origins: [`chrome-extension://${EXTENSION_ID}/`] });
}

export async function launchChromium(extensionDir, serverPort, { userDataDir, env } = {}) {
  if (!existsSync(CHROMIUM))
    throw new Error(`${CHROMIUM} is missing: install Debian's chromium package (scripts/install-deps.sh)`);
  const rules = [MEET_HOST, OTHER_HOST].map((host) => `MAP ${host}:443 127.0.0.1:${serverPort}`);
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: 'new',
    userDataDir,
    env,
    // Extensions stay off unless asked for.
    ignoreDefaultArgs: ['--disable-extensions'],
    args: [
      // Root in CI has no user namespace sandbox to offer.
      '--no-sandbox',
      // The machine has no network: nothing but the local server is reached.
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-gpu',
      '--disable-quic',
      `--host-resolver-rules=${rules.join(', ')}`,
      // The local server's certificate is self-signed; only tests do this.
      '--ignore-certificate-errors',
      `--load-extension=${extensionDir}`,
      `--disable-extensions-except=${extensionDir}`,
    ],
  });
}

// The companion's id, read from its background service worker.
export async function extensionId(browser) {
  const worker = await browser.waitForTarget(
    (target) => target.type() === 'service_worker' && target.url().startsWith('chrome-extension://'),
    { timeout: 20000 },
  );
  return new URL(worker.url()).host;
}

// Every top-level document the tab asks for, including the ones the browser
// hands to other programs (tavlo://), as the DevTools protocol reports them.
export async function watchNavigations(page) {
  const seen = [];
  const session = await page.createCDPSession();
  const { frameTree } = await session.send('Page.getFrameTree');
  session.on('Network.requestWillBeSent', (event) => {
    if (event.type === 'Document' && event.frameId === frameTree.frame.id)
      seen.push(event.request.url);
  });
  await session.send('Network.enable');
  return seen;
}
