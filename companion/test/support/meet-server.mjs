// A local HTTPS server that stands in for the meeting host and for another
// site that links to meetings. The browser is pointed at it by its host
// resolver rules; its certificate is made for the occasion.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const MEET_HOST = 'meet.google.com';
export const OTHER_HOST = 'links.example';

function makeCertificate() {
  const dir = mkdtempSync(path.join(tmpdir(), 'tavlo-companion-cert-'));
  try {
    const key = path.join(dir, 'key.pem');
    const cert = path.join(dir, 'cert.pem');
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', key, '-out', cert, '-days', '2', '-subj', `/CN=${MEET_HOST}`,
      '-addext', `subjectAltName=DNS:${MEET_HOST},DNS:${OTHER_HOST}`,
    ], { stdio: 'ignore' });
    return { key: readFileSync(key), cert: readFileSync(cert) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const linksPage = `<!doctype html>
<title>Links</title>
<a id="meeting" href="https://${MEET_HOST}/abc-defg-hij?authuser=1">meeting</a>
<a id="meeting-new-tab" href="https://${MEET_HOST}/kly-mnop-qrs" target="_blank">meeting in a new tab</a>
<a id="meeting-fragment" href="https://${MEET_HOST}/abc-defg-hij#x">meeting with a fragment</a>
<a id="meeting-credentials" href="https://user:secret@${MEET_HOST}/abc-defg-hij?authuser=1">meeting with credentials</a>
<a id="home" href="https://${MEET_HOST}/">Meet home</a>
<a id="landing" href="https://${MEET_HOST}/landing?authuser=1">Meet landing</a>`;

const meetHome = `<!doctype html>
<title>Meet</title>
<h1>Meet home</h1>
<a id="meeting" href="/xyz-abcd-efg">start a meeting</a>`;

// The meeting page tells the server when it has loaded (the benchmark times
// the hand-over by it).
function meetingPage(pathname) {
  return `<!doctype html><title>Meet</title><h1>Meeting ${pathname.slice(1)}</h1>
<script>addEventListener('load', () => fetch('/loaded?' + encodeURIComponent(location.pathname)));</script>`;
}

export async function startMeetServer() {
  const requests = [];
  // Each request with its time and the agent that made it.
  const log = [];
  const server = https.createServer(makeCertificate(), (request, response) => {
    const host = (request.headers.host ?? '').replace(/:\d+$/, '');
    const url = new URL(request.url, `https://${host}`);
    requests.push(`${host}${url.pathname}${url.search}`);
    log.push({ at: performance.now(), host, path: url.pathname, search: url.search,
      agent: request.headers['user-agent'] ?? '' });
    let body;
    if (host === OTHER_HOST && url.pathname === '/')
      body = linksPage;
    else if (host === MEET_HOST && url.pathname === '/')
      body = meetHome;
    else if (host === MEET_HOST && url.pathname === '/loaded')
      body = '';
    else if (host === MEET_HOST && url.pathname !== '/favicon.ico')
      body = meetingPage(url.pathname);
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    log,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A web proxy for browsers that cannot map a host to a local port (Firefox):
// it opens tunnels to the test hosts' port 443 on the local server and
// refuses everything else, so nothing leaves the machine.
export async function startProxy(serverPort) {
  const refused = [];
  const tunnels = new Set();
  const proxy = http.createServer((request, response) => {
    refused.push(request.url);
    response.writeHead(403).end();
  });
  proxy.on('connect', (request, client, head) => {
    const target = new URL(`https://${request.url}`);
    if (![MEET_HOST, OTHER_HOST].includes(target.hostname) || target.port !== '') {
      refused.push(request.url);
      client.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    tunnels.add(client);
    client.on('close', () => tunnels.delete(client));
    const upstream = net.connect(serverPort, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    port: proxy.address().port,
    refused,
    close: () => new Promise((resolve) => {
      proxy.close(resolve);
      proxy.closeAllConnections?.();
      for (const tunnel of tunnels)
        tunnel.destroy();
    }),
  };
}
