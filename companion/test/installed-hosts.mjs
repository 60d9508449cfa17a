// Tavlo installed as a user and as a package installs it: the host manifests
// of every supported browser are where the browsers look, name the installed
// program and the companion's ids, and the program answers as a host when
// started the way Firefox starts it. Firefox itself is not driven here; this
// is its side of the hand-over. Run with the build folder as the argument.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeTavlo } from './support/fake-tavlo.mjs';

const build = path.resolve(process.argv[2] ?? fileURLToPath(new URL('../../build', import.meta.url)));
const HOST = 'app.tavlo.tavlo';
const extension = JSON.parse(readFileSync(new URL('../extension/manifest.json', import.meta.url), 'utf8'));
const firefoxId = extension.browser_specific_settings.gecko.id;
const firefoxPackage = JSON.parse(readFileSync(path.join(build, 'companion/firefox/manifest.json'), 'utf8'));

// Chromium's id for an unpacked extension with a key: the first 128 bits of
// the key's SHA-256, written with the letters a to p.
function chromiumId(key) {
  const hash = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return [...hash].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

let work;
before(() => {
  work = mkdtempSync(path.join(tmpdir(), 'tavlo-hosts-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

function install(env, prefix) {
  execFileSync('cmake', ['--install', build, '--prefix', prefix], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
}

function checkManifests(files, program) {
  for (const [file, kind] of files) {
    assert.ok(existsSync(file), `${file} is installed`);
    const manifest = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(manifest.name, HOST);
    assert.equal(path.basename(file), `${HOST}.json`);
    assert.equal(manifest.path, program);
    assert.equal(manifest.type, 'stdio');
    if (kind === 'firefox') {
      assert.deepEqual(manifest.allowed_extensions, [firefoxId]);
      assert.equal(firefoxPackage.browser_specific_settings.gecko.id, firefoxId);
    } else {
      assert.ok(manifest.allowed_origins.includes(`chrome-extension://${chromiumId(extension.key)}/`), file);
    }
  }
}

function message(body) {
  const bytes = Buffer.from(JSON.stringify(body));
  const length = Buffer.alloc(4);
  length.writeUInt32LE(bytes.length);
  return Buffer.concat([length, bytes]);
}

// Starts the program as Firefox does: the manifest's path and the extension's id.
function runAsFirefoxDoes(program, manifest, input, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [manifest, firefoxId], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', () => {
      const output = Buffer.concat(chunks);
      if (output.length < 4 || output.length !== 4 + output.readUInt32LE(0))
        reject(new Error(`no reply: ${output.toString('hex')}`));
      else
        resolve(JSON.parse(output.subarray(4).toString('utf8')));
    });
    child.stdin.end(input);
  });
}

test('a user install puts the manifests in the user\'s browser folders and Firefox can start the host', async () => {
  const home = path.join(work, 'home');
  const prefix = path.join(home, '.local');
  mkdirSync(home, { recursive: true });
  install({ HOME: home, XDG_CONFIG_HOME: '', TAVLO_NATIVE_MESSAGING_HOSTS: '' }, prefix);
  const program = path.join(prefix, 'bin/tavlo');
  const firefoxManifest = path.join(home, '.mozilla/native-messaging-hosts', `${HOST}.json`);
  checkManifests([
    [path.join(home, '.config/chromium/NativeMessagingHosts', `${HOST}.json`), 'chromium'],
    [path.join(home, '.config/google-chrome/NativeMessagingHosts', `${HOST}.json`), 'chromium'],
    [path.join(home, '.config/BraveSoftware/Brave-Browser/NativeMessagingHosts', `${HOST}.json`), 'chromium'],
    [path.join(home, '.config/microsoft-edge/NativeMessagingHosts', `${HOST}.json`), 'chromium'],
    [firefoxManifest, 'firefox'],
  ], program);
  const desktop = readFileSync(path.join(prefix, 'share/applications/app.tavlo.Tavlo.desktop'), 'utf8');
  assert.match(desktop, new RegExp(`^Exec=${program.replace(/[.]/g, '\\.')} %U$`, 'm'));

  const runtime = path.join(work, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const tavlo = await startFakeTavlo(runtime);
  try {
    const env = { ...process.env, XDG_RUNTIME_DIR: runtime, HOME: home };
    const opened = await runAsFirefoxDoes(program, firefoxManifest,
      message({ type: 'open', url: 'https://meet.google.com/abc-defg-hij#x', sentBy: 'firefox' }), env);
    assert.deepEqual(opened, { ok: true });
    assert.deepEqual(tavlo.links, ['https://meet.google.com/abc-defg-hij']);

    const refused = await runAsFirefoxDoes(program, firefoxManifest,
      message({ type: 'open', url: 'https://example.com/abc-defg-hij' }), env);
    assert.equal(refused.ok, false);
    assert.equal(tavlo.links.length, 1);
  } finally {
    await tavlo.close();
  }
});

test('a system install puts them in the system folders, naming the installed program', () => {
  const stage = path.join(work, 'stage');
  install({ DESTDIR: stage, TAVLO_NATIVE_MESSAGING_HOSTS: '' }, '/usr');
  checkManifests([
    [path.join(stage, 'etc/chromium/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'etc/opt/chrome/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'etc/opt/brave.com/brave/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'etc/opt/edge/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'usr/lib/mozilla/native-messaging-hosts', `${HOST}.json`), 'firefox'],
  ], '/usr/bin/tavlo');
  const desktop = readFileSync(path.join(stage, 'usr/share/applications/app.tavlo.Tavlo.desktop'), 'utf8');
  assert.match(desktop, /^Exec=\/usr\/bin\/tavlo %U$/m);
});

test('the Debian package ships nothing under /etc/opt: its install script links the copy under /usr/share', () => {
  const stage = path.join(work, 'package');
  install({ DESTDIR: stage, TAVLO_NATIVE_MESSAGING_HOSTS: 'package' }, '/usr');
  checkManifests([
    [path.join(stage, 'etc/chromium/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'usr/share/tavlo/native-messaging-hosts', `${HOST}.json`), 'chromium'],
    [path.join(stage, 'usr/lib/mozilla/native-messaging-hosts', `${HOST}.json`), 'firefox'],
  ], '/usr/bin/tavlo');
  assert.ok(!existsSync(path.join(stage, 'etc/opt')));
  const postinst = readFileSync(new URL('../../packaging/debian/postinst', import.meta.url), 'utf8');
  assert.ok(postinst.includes(`/usr/share/tavlo/native-messaging-hosts/${HOST}.json`));
});

test('a scratch prefix touches no browser folder', () => {
  const prefix = path.join(work, 'scratch');
  const home = path.join(work, 'other-home');
  mkdirSync(home);
  install({ HOME: home, TAVLO_NATIVE_MESSAGING_HOSTS: '' }, prefix);
  assert.ok(!existsSync(path.join(home, '.mozilla')));
  assert.ok(!existsSync(path.join(home, '.config')));
});
