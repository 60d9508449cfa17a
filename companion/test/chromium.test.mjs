// The companion in a real headless Chromium: meeting links clicked on other
// sites go to Tavlo, everything else stays in the browser.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { extensionId, launchChromium, waitFor, watchNavigations } from './support/chromium.mjs';
import { MEET_HOST, OTHER_HOST, startMeetServer } from './support/meet-server.mjs';

const extensionDir = fileURLToPath(new URL('../extension', import.meta.url));
const MEETING = `https://${MEET_HOST}/abc-defg-hij?authuser=1`;
const TAVLO_LINK = 'tavlo://join/abc-defg-hij?authuser=1';
// A step that hangs fails on its own instead of holding up the rest.
const LIMIT = { timeout: 30000 };

describe('companion in Chromium', () => {
  let server;
  let browser;
  let id;
  let settingsPage;

  const companionUrl = (page) => `chrome-extension://${id}/${page}`;
  const headline = (page) => page.$eval('h1', (h1) => h1.textContent);
  const sawRequest = (hostAndPath) => server.requests.includes(hostAndPath);
  const redirectRules = () =>
    settingsPage.evaluate(() => chrome.declarativeNetRequest.getDynamicRules().then((rules) => rules.length));

  async function openLinks() {
    const page = await browser.newPage();
    const navigations = await watchNavigations(page);
    await page.goto(`https://${OTHER_HOST}/`);
    return { page, navigations };
  }

  async function click(page, selector) {
    await Promise.all([page.waitForNavigation(), page.click(selector)]);
  }

  before(async () => {
    server = await startMeetServer();
    browser = await launchChromium(extensionDir, server.port);
    id = await extensionId(browser);
    // The popup, opened as a tab: the switch and a window onto the rules.
    settingsPage = await browser.newPage();
    await settingsPage.goto(companionUrl('popup.html'));
    await waitFor(async () => (await redirectRules()) === 1, 'the redirect rule');
  });

  // Each test starts from the switch's page alone, whatever the last one left open.
  afterEach(async () => {
    for (const page of await browser.pages()) {
      if (page !== settingsPage)
        await page.close();
    }
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('a meeting link on another site opens Tavlo and shows the companion page', LIMIT, async () => {
    const { page, navigations } = await openLinks();
    await click(page, '#meeting');

    await waitFor(() => navigations.includes(TAVLO_LINK), TAVLO_LINK);
    assert.equal(page.url(), `${companionUrl('opened.html')}#${MEETING}`);
    assert.equal(await headline(page), 'Opened in Tavlo');
    assert.equal(await page.title(), 'Opened in Tavlo');
    assert.ok(!sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`), 'the meeting did not load in the browser');

    // "Open here instead" loads the meeting in this tab, once, without sending it again.
    const openHere = await page.$('#open-here');
    assert.equal(await openHere.evaluate((a) => a.textContent), 'Open here instead');
    await click(page, '#open-here');
    assert.equal(page.url(), MEETING);
    assert.equal(await headline(page), 'Meeting abc-defg-hij');
    assert.ok(sawRequest(`${MEET_HOST}/abc-defg-hij?authuser=1`));

    // The meeting now lives in this tab: reloading keeps it here, and going
    // back to the companion page does not send it to Tavlo a second time.
    await page.reload();
    assert.equal(page.url(), MEETING);
    await page.goBack();
    assert.equal(await headline(page), 'Opened in Tavlo');
    assert.equal(navigations.filter((url) => url.startsWith('tavlo:')).length, 1);
  });

  test('a meeting link that opens a new tab goes to Tavlo from there', LIMIT, async () => {
    const { page } = await openLinks();
    const popup = new Promise((resolve) => page.once('popup', resolve));
    await page.click('#meeting-new-tab');
    const tab = await popup;
    await waitFor(
      () => tab.url().startsWith(companionUrl('opened.html')),
      'the companion page in the new tab',
    );
    await tab.waitForSelector('#open-here:not([hidden])');
    assert.equal(await headline(tab), 'Opened in Tavlo');
    assert.ok(!sawRequest(`${MEET_HOST}/kly-mnop-qrs`));
  });

  test('a meeting link typed into the address bar goes to Tavlo', LIMIT, async () => {
    const page = await browser.newPage();
    const navigations = await watchNavigations(page);
    await page.goto(`https://${MEET_HOST}/abc-defg-hij`);
    await waitFor(() => navigations.includes('tavlo://join/abc-defg-hij'), 'tavlo://join/abc-defg-hij');
    assert.equal(await headline(page), 'Opened in Tavlo');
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
    await waitFor(() => navigations.includes(TAVLO_LINK), TAVLO_LINK);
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
    await waitFor(() => navigations.includes(TAVLO_LINK), TAVLO_LINK);
  });
});
