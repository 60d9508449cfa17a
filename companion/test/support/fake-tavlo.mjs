// A stand-in for a running Tavlo: it listens on the single-instance socket in
// the test's own runtime folder and answers a hand-over that asks for
// confirmation the way Tavlo does ("taken" or "refused").
import net from 'node:net';
import { rmSync } from 'node:fs';
import path from 'node:path';

export const SOCKET_NAME = 'app.tavlo.Tavlo.socket';

export async function startFakeTavlo(runtimeDir) {
  const socketPath = path.join(runtimeDir, SOCKET_NAME);
  const state = { links: [], takes: true };
  const server = net.createServer((socket) => {
    let buffer = '';
    socket.on('data', (data) => {
      buffer += data.toString('utf8');
      if (!buffer.endsWith('confirm\n'))
        return;
      const lines = buffer.split('\n').filter((line) => line && line !== 'confirm');
      state.links.push(...lines);
      socket.end(state.takes ? 'taken\n' : 'refused\n');
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(socketPath, resolve);
  });
  state.close = () =>
    new Promise((resolve) => server.close(() => {
      rmSync(socketPath, { force: true });
      resolve();
    }));
  return state;
}
