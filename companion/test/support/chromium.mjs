// Debian's Chromium, headless, with the companion loaded unpacked and the
// test hosts resolved to the local server. Nothing is downloaded: the
// browser is the system's own.
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { MEET_HOST, OTHER_HOST } from './meet-server.mjs';

export const CHROMIUM = process.env.TAVLO_CHROMIUM ?? '/usr/bin/chromium';

// The id the key in the companion's manifest gives the unpacked extension;
// Tavlo's host manifests allow this id.
export const EXTENSION_ID = 'ifcghoejpjlpdbffandpdadognbcjkbe';
export const HOST_NAME = 'app.tavlo.tavlo';

// Puts Tavlo's host manifest where Chromium looks for a user's hosts (the
// profile folder's NativeMessagingHosts), naming the given program; null
// removes it.
export function installHost(userDataDir, program) {
  const dir = path.join(userDataDir, 'NativeMessagingHosts');
  const file = path.join(dir, `${HOST_NAME}.json`);
  if (program === null) {
    rmSync(file, { force: true });
    return;
  }
  mkdirSync(dir, { recursive: true });
  writeFileSync(file, JSON.stringify({
    name: HOST_NAME,
    description: 'Tavlo',
    path: program,
    type: 'stdio',
    allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
  }));
}

// Processes of the given program started with this runtime folder: the
// Tavlo a test's host started, found by its own environment.
export function processesOf(program, runtimeDir) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== program)
        continue;
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (environ.includes(`XDG_RUNTIME_DIR=${runtimeDir}`))
        found.push(Number(pid));
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return found;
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

export async function waitFor(condition, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value)
      return value;
    if (Date.now() > deadline)
      throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
