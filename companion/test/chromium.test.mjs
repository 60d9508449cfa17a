// The companion in a real headless Chromium: meeting links clicked on other
// sites go to Tavlo, through Tavlo's native messaging host (the real tavlo
// binary) when it is installed, or as a tavlo: link when it is not, and the
// meeting always stays within reach; everything else stays in the browser.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { EXTENSION_ID, extensionId, installHost, launchChromium, watchNavigations } from './support/chromium.mjs';
import { startFakeTavlo } from './support/fake-tavlo.mjs';
import { MEET_HOST, OTHER_HOST, startMeetServer } from './support/meet-server.mjs';
import {
  endStartedTavlo, headline, makeSession, processesOf, waitFor, waitForHeadline,
} from './support/session.mjs';

const extensionDir = fileURLToPath(new URL('../extension', import.meta.url));
const TAVLO = process.env.TAVLO_BINARY ?? fileURLToPath(new URL('../../build/src/tavlo', import.meta.url));
const MEETING = `https://${MEET_HOST}/abc-defg-hij?authuser=1`;
const TAVLO_LINK = 'tavlo://join/abc-defg-hij?authuser=1';
// A step that hangs fails on its own instead of holding up the rest.
const LIMIT = { timeout: 30000 };

describe('companion in Chromium', () => {
  let server;
  let browser;
  let id;
  let settingsPage;
  let session;
  let dirs;
  let userDataDir;
  let tavlo; // the stand-in for a running Tavlo

  const companionUrl = (page) => `chrome-extension://${id}/${page}`;
  const sawRequest = (hostAndPath) => server.requests.includes(hostAndPath);
  const redirectRules = () =>
    settingsPage.evaluate(() => chrome.declarativeNetRequest.getDynamicRules().then((rules) => rules.length));
  const sentToTavlo = (navigations) => navigations.filter((url) => url.startsWith('tavlo:'));

  async function openLinks() {
    const page = await browser.newPage();
    const navigations = await watchNavigations(page);
    await page.goto(`https://${OTHER_HOST}/`);
    return { page, navigations };
  }

  async function click(page, selector) {
    await Promise.all([page.waitForNavigation(), page.click(selector)]);
  }

  // "Open here instead" loads the meeting in this tab, once, without sending it again.
  async function openHere(page, url) {
    const link = await page.waitForSelector('#open-here:not([hidden])');
    assert.equal(await link.evaluate((a) => a.textContent), 'Open here instead');
    await click(page, '#open-here');
    assert.equal(page.url(), url);
  }

  before(async () => {
    assert.ok(existsSync(TAVLO), `${TAVLO} is missing: build Tavlo first (or set TAVLO_BINARY)`);
    // The host, and a Tavlo it starts, see the session's folders: the
    // stand-in's socket, and throw-away settings.
    session = makeSession('tavlo-companion-');
    dirs = session.dirs;
    userDataDir = path.join(session.work, 'profile');
    server = await startMeetServer();
    browser = await launchChromium(extensionDir, server.port, { userDataDir, env: session.env });
    id = await extensionId(browser);
    // The popup, opened as a tab: the switch and a window onto the rules.
    settingsPage = await browser.newPage();
    await settingsPage.goto(companionUrl('popup.html'));
    await waitFor(async () => (await redirectRules()) === 1, 'the redirect rule');
  });

  // Each test starts with Tavlo running and its host installed.
  beforeEach(async () => {
    installHost(userDataDir, TAVLO);
    tavlo = await startFakeTavlo(dirs.runtime);
  });

  // Each test starts from the switch's page alone, whatever the last one left open.
  afterEach(async () => {
    for (const page of await browser.pages()) {
      if (page !== settingsPage)
        await page.close();
    }
    await tavlo?.close();
    tavlo = null;
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    session?.remove();
  });

  test('the unpacked companion has the id its host manifests allow', () => {
    assert.equal(id, EXTENSION_ID);
  });

  test('with Tavlo running, a meeting link opens in Tavlo through its host, without a prompt', LIMIT, async () => {
    const { page, navigations } = await openLinks();
    await click(page, '#meeting');

    await waitForHeadline(page, 'Opened in Tavlo');
    assert.deepEqual(tavlo.links, [MEETING]);
    assert.equal(page.url(), `${companionUrl('opened.html')}#${MEETING}`);
    assert.equal(await page.title(), 'Opened in Tavlo');
    // No tavlo: link, so the browser has nothing to ask about.
    assert.deepEqual(sentToTavlo(navigations), []);
    assert.ok(!sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`), 'the meeting did not load in the browser');
    // The tab was there before the link: it stays, with the way back.
    assert.ok(!page.isClosed());

    await openHere(page, MEETING);
    assert.equal(await headline(page), 'Meeting abc-defg-hij');
    assert.ok(sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`));

    // The meeting now lives in this tab: reloading keeps it here, and going
    // back to the companion page does not send it to Tavlo a second time.
    await page.reload();
    assert.equal(page.url(), MEETING);
    await page.goBack();
    assert.equal(await headline(page), 'Opened in Tavlo');
    assert.equal(tavlo.links.length, 1);
  });

  test('a tab opened only for the link closes once Tavlo has the meeting', LIMIT, async () => {
    const { page } = await openLinks();
    const popup = new Promise((resolve) => page.once('popup', resolve));
    await page.click('#meeting-new-tab');
    const tab = await popup;
    await waitFor(() => tab.isClosed() || tavlo.links.length > 0, 'the hand-over');
    await waitFor(async () => !(await browser.pages()).includes(tab), 'the tab to close');
    assert.deepEqual(tavlo.links, [`https://${MEET_HOST}/kly-mnop-qrs`]);
    assert.ok(!sawRequest(`${MEET_HOST}/kly-mnop-qrs`));
  });

  test('with Tavlo not running, its host starts it and the page waits for it', { timeout: 120000 }, async () => {
    await tavlo.close();
    tavlo = null;
    const started = () => processesOf(TAVLO, dirs.runtime);
    try {
      const { page, navigations } = await openLinks();
      await click(page, '#meeting');
      await waitForHeadline(page, 'Opened in Tavlo', 90000);
      const settings = JSON.parse(readFileSync(path.join(dirs.config, 'tavlo', 'settings.json'), 'utf8'));
      assert.equal(settings.lastDestination, MEETING);
      assert.deepEqual(sentToTavlo(navigations), []);
      // The host (the same program) ends; the Tavlo it started stays.
      await waitFor(() => started().length === 1, 'the host to end and one Tavlo to stay', 20000);
    } finally {
      await endStartedTavlo(TAVLO, dirs.runtime);
    }
  });

  test('when Tavlo cannot open the link the page says so and keeps the meeting here', LIMIT, async () => {
    tavlo.takes = false;
    const { page, navigations } = await openLinks();
    await click(page, '#meeting');
    await waitForHeadline(page, 'Tavlo did not open the meeting');
    assert.deepEqual(sentToTavlo(navigations), []);
    await openHere(page, MEETING);
  });

  // Without the host (not installed, or left behind by an uninstalled
  // Tavlo) the link goes out as a tavlo: link; whether the desktop hands it
  // on cannot be known, so the page says it was sent and offers the
  // meeting here at once.
  for (const [name, program] of [
    ['host and scheme missing', null],
    ['Tavlo uninstalled, its host manifest left behind', '/nonexistent/bin/tavlo'],
  ]) {
    test(`${name}: the link is sent, the page says so and offers the meeting`, LIMIT, async () => {
      installHost(userDataDir, program);
      const { page, navigations } = await openLinks();
      await click(page, '#meeting');
      await waitForHeadline(page, 'Link sent to Tavlo');
      await waitFor(() => navigations.includes(TAVLO_LINK), TAVLO_LINK);
      assert.equal(page.url(), `${companionUrl('opened.html')}#${MEETING}`);
      assert.match(await page.$eval('#note', (p) => p.textContent), /If Tavlo did not open/);
      assert.deepEqual(tavlo.links, []);
      await openHere(page, MEETING);
      assert.equal(await headline(page), 'Meeting abc-defg-hij');
    });
  }

  test('links with a fragment or credentials are intercepted; neither reaches Tavlo', LIMIT, async () => {
    const before = server.requests.length;
    for (const [selector, link] of [
      ['#meeting-fragment', `https://${MEET_HOST}/abc-defg-hij`],
      ['#meeting-credentials', MEETING],
    ]) {
      const { page } = await openLinks();
      await click(page, selector);
      await waitForHeadline(page, 'Opened in Tavlo');
      assert.equal(tavlo.links.at(-1), link);
      // Nor does the tab keep them in its address.
      assert.equal(page.url(), `${companionUrl('opened.html')}#${link}`);
      await page.close();
    }
    assert.ok(!server.requests.slice(before).some((request) => request.startsWith(`${MEET_HOST}/abc-defg-hij`)));
  });

  test('a meeting link typed into the address bar goes to Tavlo', LIMIT, async () => {
    const page = await browser.newPage();
    await page.goto(`https://${MEET_HOST}/abc-defg-hij`);
    await waitFor(() => tavlo.links.includes(`https://${MEET_HOST}/abc-defg-hij`), 'the hand-over');
  });

  test('sites cannot find the companion at a fixed address', LIMIT, async () => {
    const { page } = await openLinks();
    const probe = await page.evaluate(async (url) => {
      try {
        const response = await fetch(url);
        return `fetched ${response.status}`;
      } catch {
        return 'refused';
      }
    }, companionUrl('opened.html'));
    assert.equal(probe, 'refused');
  });

  test('the Meet home and landing pages are never touched', LIMIT, async () => {
    const untouched = [
      ['#home', `https://${MEET_HOST}/`],
      ['#landing', `https://${MEET_HOST}/landing?authuser=1`],
    ];
    for (const [selector, url] of untouched) {
      const { page, navigations } = await openLinks();
      await click(page, selector);
      assert.equal(page.url(), url);
      assert.ok(!navigations.some((u) => u.startsWith('tavlo:')));
      await page.close();
    }
  });

  test('a meeting started on the meeting host stays in the browser', LIMIT, async () => {
    const { page, navigations } = await openLinks();
    await click(page, '#home');
    await click(page, '#meeting');
    assert.equal(page.url(), `https://${MEET_HOST}/xyz-abcd-efg`);
    assert.equal(await headline(page), 'Meeting xyz-abcd-efg');
    // Reloading it keeps it here too.
    await page.reload();
    assert.equal(page.url(), `https://${MEET_HOST}/xyz-abcd-efg`);
    assert.ok(!navigations.some((u) => u.startsWith('tavlo:')));

    // Once the tab has left Meet, its meeting links go to Tavlo again.
    await page.goto(`https://${OTHER_HOST}/`);
    await click(page, '#meeting');
    await waitFor(() => tavlo.links.includes(MEETING), 'the hand-over');
  });

  test('the companion page takes only meeting links', LIMIT, async () => {
    const page = await browser.newPage();
    const navigations = await watchNavigations(page);
    await page.goto(`${companionUrl('opened.html')}#https://${OTHER_HOST}/abc-defg-hij`);
    assert.equal(await headline(page), 'Not a meeting link');
    assert.ok(await page.$eval('#open-here', (a) => a.hidden));
    assert.ok(!navigations.some((u) => u.startsWith('tavlo:')));
  });

  test('with the switch off nothing is intercepted', LIMIT, async () => {
    // A tab in the background gets no input.
    await settingsPage.bringToFront();
    const toggle = await settingsPage.waitForSelector('#send-to-tavlo:not([disabled])');
    assert.equal(await toggle.evaluate((input) => input.checked), true, 'on by default');
    assert.equal(
      await toggle.evaluate((input) => input.closest('label').textContent.trim()),
      'Send meeting links to Tavlo',
    );
    // Chromium grants the meeting host at install: no call to grant access.
    assert.ok(await settingsPage.$eval('#access', (p) => p.hidden));

    await toggle.click();
    await waitFor(async () => (await redirectRules()) === 0, 'the redirect rule to go');
    let { page, navigations } = await openLinks();
    await click(page, '#meeting');
    assert.equal(page.url(), MEETING);
    assert.ok(!navigations.some((u) => u.startsWith('tavlo:')));
    await page.close();

    // The setting is kept: a fresh popup shows it off. On again, links go to Tavlo again.
    await settingsPage.bringToFront();
    await settingsPage.reload();
    const reloaded = await settingsPage.waitForSelector('#send-to-tavlo:not([disabled])');
    assert.equal(await reloaded.evaluate((input) => input.checked), false);
    await reloaded.click();
    await waitFor(async () => (await redirectRules()) === 1, 'the redirect rule to return');
    ({ page, navigations } = await openLinks());
    await click(page, '#meeting');
    await waitFor(() => tavlo.links.includes(MEETING), 'the hand-over');
  });
});
