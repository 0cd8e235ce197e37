// The echo server a Node.js user writes in one line: each socket piped into
// itself. noDelay matches the other servers, so small echoes are not held
// back by Nagle's algorithm; the backlog lets thousands of clients connect.
//
//   node node-echo.js PORT
'use strict';
const net = require('net');

const port = Number(process.argv[2]);
if (process.argv.length !== 3 || !Number.isInteger(port) || port < 0 || port > 65535) {
  process.stderr.write('usage: node node-echo.js PORT   (PORT 0..65535)\n');
  process.exit(2);
}
const server = net.createServer({noDelay: true}, (socket) => {
  socket.on('error', () => socket.destroy());
  socket.pipe(socket);
});
server.on('error', (err) => {
  process.stderr.write(`node-echo: ${err.message}\n`);
  process.exit(1);
});
server.listen({port, backlog: 4096}, () => {
  process.stdout.write(`node-echo listening on port ${server.address().port}\n`);
});
