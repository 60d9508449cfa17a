// Debian's Firefox ESR, headless, driven over WebDriver BiDi, with the
// companion's Firefox package installed as a temporary add-on (as
// about:debugging does) and every web address reached through the test's
// proxy. Nothing is downloaded: the browser is the system's own.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { writeHostManifest } from './session.mjs';

export const FIREFOX = process.env.TAVLO_FIREFOX ?? '/usr/bin/firefox-esr';

const sources = fileURLToPath(new URL('../../', import.meta.url));
const manifest = JSON.parse(readFileSync(path.join(sources, 'extension/manifest.json'), 'utf8'));
// The companion's Firefox id, the one Tavlo's Firefox host manifest allows.
export const GECKO_ID = manifest.browser_specific_settings.gecko.id;

// Packs the Firefox package into the given folder, as the build does, and
// returns its path.
export function packFirefoxPackage(outDir) {
  mkdirSync(outDir, { recursive: true });
  execFileSync('cmake', [`-DSOURCE_DIR=${path.join(sources, 'extension')}`, `-DOUT_DIR=${outDir}`,
    '-P', path.join(sources, 'package.cmake')], { stdio: ['ignore', 'ignore', 'inherit'] });
  return path.join(outDir, 'tavlo-companion-firefox.xpi');
}

// Puts Tavlo's host manifest where Firefox looks for a user's hosts
// (~/.mozilla/native-messaging-hosts), naming the given program; null
// removes it.
export function installHost(home, program) {
  writeHostManifest(path.join(home, '.mozilla', 'native-messaging-hosts'), program,
    { allowed_extensions: [GECKO_ID] });
}

// Registers a program for tavlo: links the way Tavlo's desktop entry does
// (a desktop entry with the scheme's type, the default in mimeapps.list);
// null removes it. Firefox asks the desktop (GIO) for the handler.
export function registerScheme(dirs, program) {
  const entry = path.join(dirs.data, 'applications', 'tavlo-test.desktop');
  const defaults = path.join(dirs.config, 'mimeapps.list');
  if (program === null) {
    rmSync(entry, { force: true });
    rmSync(defaults, { force: true });
    return;
  }
  mkdirSync(path.dirname(entry), { recursive: true });
  writeFileSync(entry, `[Desktop Entry]\nType=Application\nName=Tavlo\nExec=${program} %u\n` +
    'MimeType=x-scheme-handler/tavlo;\nNoDisplay=true\n');
  writeFileSync(defaults, '[Default Applications]\nx-scheme-handler/tavlo=tavlo-test.desktop\n');
}

// A stand-in for the program a tavlo: link starts: it writes down the links
// it was given, one a line.
export function schemeRecorder(dir) {
  const program = path.join(dir, 'tavlo-link-recorder');
  const record = path.join(dir, 'tavlo-links');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" >>'${record}'\n`);
  chmodSync(program, 0o755);
  return {
    program,
    links: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
  };
}

// The companion gets this address (moz-extension://<uuid>/) in the test's
// profile: Firefox gives each install a random one, which the test picks
// through the preference that keeps them.
export async function launchFirefox(xpi, proxyPort, { env, uuid }) {
  if (!existsSync(FIREFOX))
    throw new Error(`${FIREFOX} is missing: install Debian's firefox-esr package (scripts/install-deps.sh)`);
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    env,
    // The local server's certificate is self-signed; only tests do this.
    acceptInsecureCerts: true,
    extraPrefsFirefox: {
      // Every address through the test's proxy, which reaches only the test hosts.
      'network.proxy.type': 1,
      'network.proxy.ssl': '127.0.0.1',
      'network.proxy.ssl_port': proxyPort,
      'network.proxy.http': '127.0.0.1',
      'network.proxy.http_port': proxyPort,
      'network.proxy.no_proxies_on': '',
      'network.proxy.allow_hijacking_localhost': true,
      'extensions.webextensions.uuids': JSON.stringify({ [GECKO_ID]: uuid }),
      // The user allowed tavlo: links once and for all; without that Firefox
      // asks before each one.
      'security.external_protocol_requires_permission': false,
      'network.protocol-handler.warn-external.tavlo': false,
      'network.protocol-handler.external.tavlo': true,
    },
  });
  try {
    await browser.installExtension(xpi);
  } catch (error) {
    await browser.close();
    throw error;
  }
  return browser;
}
