// The companion in a real headless Firefox ESR: meeting links clicked on
// other sites go to Tavlo through Tavlo's native messaging host (the real
// tavlo binary) when it is installed, or as a tavlo: link to whatever the
// desktop registered for it when it is not, and the meeting always stays
// within reach.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeTavlo } from './support/fake-tavlo.mjs';
import {
  installHost, launchFirefox, packFirefoxPackage, registerScheme, schemeRecorder,
} from './support/firefox.mjs';
import { MEET_HOST, OTHER_HOST, startMeetServer, startProxy } from './support/meet-server.mjs';
import {
  endStartedTavlo, headline, makeSession, processesOf, waitFor, waitForHeadline,
} from './support/session.mjs';

const TAVLO = process.env.TAVLO_BINARY ?? fileURLToPath(new URL('../../build/src/tavlo', import.meta.url));
const MEETING = `https://${MEET_HOST}/abc-defg-hij?authuser=1`;
const TAVLO_LINK = 'tavlo://join/abc-defg-hij?authuser=1';
// The code of the link that checks the companion's redirect is in place.
const PROBE_CODE = 'prb-prbe-prb';
// A step that hangs fails on its own instead of holding up the rest.
const LIMIT = { timeout: 30000 };

describe('companion in Firefox', () => {
  let server;
  let proxy;
  let browser;
  let session;
  let dirs;
  let recorder; // what the desktop's tavlo: handler was given
  // The links the tests sent to the tavlo: handler. The readiness probe's
  // page, which lands on the companion's page without a host, sends its own
  // link as well, and Firefox may hand it over only after the first test has
  // registered the handler: it is not a test's.
  const sentLinks = () => recorder.links().filter((link) => !link.endsWith(`/${PROBE_CODE}`));
  let tavlo; // the stand-in for a running Tavlo
  const uuid = randomUUID();

  const companionUrl = (page) => `moz-extension://${uuid}/${page}`;
  const sawRequest = (hostAndPath) => server.requests.includes(hostAndPath);
  // The tab's address as the page has it (the driver learns of changes
  // within a page a moment later).
  const address = (page) => page.evaluate(() => location.href);

  async function openLinks() {
    const page = await browser.newPage();
    await page.goto(`https://${OTHER_HOST}/`);
    return page;
  }

  // Clicks a meeting link and waits for the companion's page to say how the
  // hand-over ended.
  async function clickMeeting(page, selector, outcome) {
    await page.click(selector);
    await waitForHeadline(page, outcome);
  }

  // "Open here instead" loads the meeting in this tab, once, without sending it again.
  async function openHere(page, url) {
    const link = await page.waitForSelector('#open-here:not([hidden])');
    assert.equal(await link.evaluate((a) => a.textContent), 'Open here instead');
    await Promise.all([page.waitForNavigation(), link.click()]);
    assert.equal(page.url(), url);
    assert.equal(await headline(page), `Meeting ${new URL(url).pathname.slice(1)}`);
  }

  // A tab that a page closed itself can stay in the driver's list of pages;
  // the browser knows it is gone.
  async function isGone(page) {
    if (page.isClosed())
      return true;
    return page.evaluate(() => true).then(() => false, (error) => /no such frame/i.test(error.message));
  }

  // Back to the companion's page: a navigation the driver does not see end,
  // so the page itself says when it is there.
  function goBack(page) {
    page.evaluate(() => history.back()).catch(() => {});
  }

  before(async () => {
    assert.ok(existsSync(TAVLO), `${TAVLO} is missing: build Tavlo first (or set TAVLO_BINARY)`);
    // Firefox, the host it starts and a Tavlo the host starts see the
    // session's folders: the home with the host manifest, the desktop's
    // tavlo: handler, the stand-in's socket, throw-away settings.
    session = makeSession('tavlo-companion-firefox-');
    dirs = session.dirs;
    recorder = schemeRecorder(session.work);
    server = await startMeetServer();
    proxy = await startProxy(server.port);
    const xpi = packFirefoxPackage(path.join(session.work, 'package'));
    browser = await launchFirefox(xpi, proxy.port, { env: { ...session.env, HOME: dirs.home }, uuid });
    // The background puts the redirect rule in place once it has started;
    // until then a meeting link loads in the tab. Without a host or a tavlo:
    // handler, the companion's page is all a redirected probe does.
    await waitFor(async () => {
      const probe = await browser.newPage();
      try {
        // A redirect to the companion never completes as a navigation of the
        // driver's: the tab's address tells where it went.
        probe.goto(`https://${MEET_HOST}/${PROBE_CODE}`).catch(() => {});
        const landed = await waitFor(() => ['moz-extension:', 'https:']
          .find((scheme) => probe.url().startsWith(scheme)), 'the probe to land');
        return landed === 'moz-extension:';
      } finally {
        await probe.close();
      }
    }, 'the redirect rule', 20000);
  });

  // Each test starts with Tavlo running, its host installed and its tavlo:
  // handler registered, so that a tavlo: link sent when it should not be is seen.
  beforeEach(async () => {
    installHost(dirs.home, TAVLO);
    registerScheme(dirs, recorder.program);
    tavlo = await startFakeTavlo(dirs.runtime);
  });

  afterEach(async () => {
    // Closed tabs can linger in the list; closing them again fails harmlessly.
    for (const page of await browser.pages())
      await page.close().catch(() => {});
    await tavlo?.close();
    tavlo = null;
  });

  after(async () => {
    await browser?.close();
    await proxy?.close();
    await server?.close();
    session?.remove();
  });

  test('with Tavlo running, a meeting link opens in Tavlo through its host, without a prompt', LIMIT, async () => {
    const page = await openLinks();
    await clickMeeting(page, '#meeting', 'Opened in Tavlo');
    assert.deepEqual(tavlo.links, [MEETING]);
    assert.equal(await address(page), `${companionUrl('opened.html')}#${MEETING}`);
    assert.equal(await page.title(), 'Opened in Tavlo');
    assert.deepEqual(sentLinks(), []);
    assert.ok(!sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`), 'the meeting did not load in the browser');
    // The tab was there before the link: it stays, with the way back.
    assert.ok((await browser.pages()).includes(page));

    await openHere(page, MEETING);
    assert.ok(sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`));
    // The meeting now lives in this tab: reloading keeps it here, and going
    // back to the companion page does not send it to Tavlo a second time.
    await page.reload();
    assert.equal(page.url(), MEETING);
    goBack(page);
    await waitForHeadline(page, 'Opened in Tavlo');
    assert.equal(tavlo.links.length, 1);
  });

  test('a tab opened only for the link closes once Tavlo has the meeting', LIMIT, async () => {
    const page = await openLinks();
    const popup = new Promise((resolve) => page.once('popup', resolve));
    await page.click('#meeting-new-tab');
    const tab = await popup;
    await waitFor(() => tavlo.links.length > 0, 'the hand-over');
    assert.deepEqual(tavlo.links, [`https://${MEET_HOST}/kly-mnop-qrs`]);
    await waitFor(() => isGone(tab), 'the tab to close');
    assert.ok(!(await isGone(page)), 'the tab with the link stays');
    assert.ok(!sawRequest(`${MEET_HOST}/kly-mnop-qrs`));
  });

  test('with Tavlo not running, its host starts it and the page waits for it', { timeout: 120000 }, async () => {
    await tavlo.close();
    tavlo = null;
    try {
      const page = await openLinks();
      await page.click('#meeting');
      await waitForHeadline(page, 'Opened in Tavlo', 90000);
      const settings = JSON.parse(readFileSync(path.join(dirs.config, 'tavlo', 'settings.json'), 'utf8'));
      assert.equal(settings.lastDestination, MEETING);
      assert.deepEqual(sentLinks(), []);
      // The host (the same program) ends; the Tavlo it started stays.
      await waitFor(() => processesOf(TAVLO, dirs.runtime).length === 1,
        'the host to end and one Tavlo to stay', 20000);
    } finally {
      await endStartedTavlo(TAVLO, dirs.runtime);
    }
  });

  test('when Tavlo cannot open the link the page says so and keeps the meeting here', LIMIT, async () => {
    tavlo.takes = false;
    const page = await openLinks();
    await clickMeeting(page, '#meeting', 'Tavlo did not open the meeting');
    assert.deepEqual(sentLinks(), []);
    await openHere(page, MEETING);
  });

  // Without the host the link goes out as a tavlo: link through a hidden
  // frame: the desktop hands it to Tavlo when Tavlo's desktop entry is
  // there, and when nothing takes it the page stays as it was (no error page
  // in its place), says it was sent and offers the meeting here at once.
  for (const [name, program, handled] of [
    ['host missing', null, true],
    ['host and scheme missing', null, false],
    ['Tavlo uninstalled, its host manifest left behind', '/nonexistent/bin/tavlo', false],
  ]) {
    test(`${name}: the link is sent, the page says so and offers the meeting`, LIMIT, async () => {
      installHost(dirs.home, program);
      if (!handled)
        registerScheme(dirs, null);
      const before = sentLinks().length;
      const page = await openLinks();
      await clickMeeting(page, '#meeting', 'Link sent to Tavlo');
      if (handled)
        await waitFor(() => sentLinks().length > before, 'the tavlo: handler');
      assert.deepEqual(sentLinks().slice(before), handled ? [TAVLO_LINK] : []);
      assert.equal(await address(page), `${companionUrl('opened.html')}#${MEETING}`);
      assert.match(await page.$eval('#note', (p) => p.textContent), /If Tavlo did not open/);
      assert.deepEqual(tavlo.links, []);
      await openHere(page, MEETING);
    });
  }

  test('links with a fragment or credentials are intercepted; neither reaches Tavlo', LIMIT, async () => {
    const before = server.requests.length;
    for (const [selector, link] of [
      ['#meeting-fragment', `https://${MEET_HOST}/abc-defg-hij`],
      ['#meeting-credentials', MEETING],
    ]) {
      const page = await openLinks();
      await clickMeeting(page, selector, 'Opened in Tavlo');
      assert.equal(tavlo.links.at(-1), link);
      // Nor does the tab keep them in its address.
      assert.equal(await address(page), `${companionUrl('opened.html')}#${link}`);
      await page.close();
    }
    assert.ok(!server.requests.slice(before).some((request) => request.startsWith(`${MEET_HOST}/abc-defg-hij`)));
  });

  test('a meeting started on the meeting host stays in the browser', LIMIT, async () => {
    const page = await openLinks();
    await Promise.all([page.waitForNavigation(), page.click('#home')]);
    await Promise.all([page.waitForNavigation(), page.click('#meeting')]);
    assert.equal(page.url(), `https://${MEET_HOST}/xyz-abcd-efg`);
    assert.equal(await headline(page), 'Meeting xyz-abcd-efg');
    await page.reload();
    assert.equal(page.url(), `https://${MEET_HOST}/xyz-abcd-efg`);
    assert.deepEqual(tavlo.links, []);
  });
});
