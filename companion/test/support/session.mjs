// What the browser tests share whatever the browser: a throw-away set of
// folders for the native host and the Tavlo it may start, Tavlo's host
// manifest, the companion page's state, and waiting for an outcome.
import {
  mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { SOCKET_NAME } from './fake-tavlo.mjs';

export const HOST_NAME = 'app.tavlo.tavlo';

// Folders of the test's own: the runtime folder (where a Tavlo listens), the
// settings, data and cache folders and a home folder, and the environment
// that hands them to the browser, to the host it starts and to a Tavlo the
// host starts.
export function makeSession(prefix) {
  const work = mkdtempSync(path.join(tmpdir(), prefix));
  const dirs = Object.fromEntries(['runtime', 'config', 'data', 'cache', 'home']
    .map((name) => [name, path.join(work, name)]));
  for (const dir of Object.values(dirs))
    mkdirSync(dir, { mode: 0o700 });
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  if (!env.DISPLAY && !env.WAYLAND_DISPLAY)
    env.QT_QPA_PLATFORM = 'offscreen';
  return { work, dirs, env, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// Writes Tavlo's host manifest into the given folder, naming the given
// program; `allowed` is the browser's own member (allowed_origins or
// allowed_extensions). A null program removes it.
export function writeHostManifest(dir, program, allowed) {
  const file = path.join(dir, `${HOST_NAME}.json`);
  if (program === null) {
    rmSync(file, { force: true });
    return;
  }
  mkdirSync(dir, { recursive: true });
  writeFileSync(file, JSON.stringify({ name: HOST_NAME, description: 'Tavlo', path: program, type: 'stdio', ...allowed }));
}

// Processes of the given program started with this runtime folder: the
// Tavlo a test's host started, found by its own environment.
export function processesOf(program, runtimeDir) {
  // The kernel names a process's program by its real path.
  const executable = realpathSync(program);
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== executable)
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

// Ends the Tavlo processes a test's host started, and waits for them.
export async function endStartedTavlo(program, runtimeDir) {
  for (const pid of processesOf(program, runtimeDir))
    process.kill(pid, 'SIGTERM');
  await waitFor(() => processesOf(program, runtimeDir).length === 0, 'the started Tavlo to end', 20000);
  rmSync(path.join(runtimeDir, SOCKET_NAME), { force: true });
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

// The companion page's heading, and waiting for it to say something.
export const headline = (page) => page.$eval('h1', (h1) => h1.textContent);
export const waitForHeadline = (page, text, timeoutMs = 20000) =>
  waitFor(async () => (await headline(page).catch(() => '')) === text, `"${text}"`, timeoutMs);
