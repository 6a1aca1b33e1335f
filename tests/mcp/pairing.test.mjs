// Pairing as the SDK client meets it: the client runs under node, an interpreter, so the person's
// allowance (given on the harness's stdin) holds for that one connection and is never stored.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const { VT_MCP_HARNESS: harnessPath, VT_MCP_HELPER: helperPath } = process.env;
process.env.HOME = mkdtempSync('/tmp/vt-mcp-pair-');
let harness;
let harnessLines;

async function say(text) {
  harness.stdin.write(`${text}\n`);
  const { value, done } = await harnessLines.next();
  assert.ok(!done, 'the harness ended');
  return value;
}

async function connect(name) {
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));
  return client;
}

const status = async (client) => (await client.callTool({ name: 'get_status', arguments: {} })).structuredContent;

before(async () => {
  harness = spawn(harnessPath, ['--helper', helperPath, '--prompt', 'hold'], { stdio: ['pipe', 'pipe', 'inherit'] });
  harnessLines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  assert.match((await harnessLines.next()).value, /^ready /);
});

after(() => harness.kill());

test('a tool call waits for the person; allowed, the node client is paired for this connection only', async () => {
  const client = await connect('sdk-allow');
  assert.equal((await status(client)).pairing, 'waiting');
  let settled = false;
  const call = client.callTool({ name: 'get_status', arguments: {} }).then((r) => { settled = true; return r; });
  const slow = client.callTool({ name: 'list_sessions', arguments: {} }).catch((e) => e);
  await sleep(200);
  assert.equal(settled, true); // get_status never waits
  assert.equal(await Promise.race([slow.then(() => 'answered'), sleep(300).then(() => 'waiting')]), 'waiting');
  assert.equal(await say('allow'), 'ok allow');
  await slow;
  const s = await status(client);
  assert.equal(s.paired, true);
  assert.equal(s.pairing, 'paired');
  assert.equal(await say('rows'), 'ok rows 0');
  await call;
  await client.close();
});

test('refused, tools answer NOT_PAIRED and get_status says denied', async () => {
  const client = await connect('sdk-deny');
  const refused = client.callTool({ name: 'list_sessions', arguments: {} });
  assert.equal(await say('deny'), 'ok deny');
  const result = await refused;
  assert.equal(result.isError, true);
  assert.equal(result.structuredContent.code, 'NOT_PAIRED');
  const s = await status(client);
  assert.equal(s.paired, false);
  assert.equal(s.pairing, 'denied');
  assert.equal(await say('rows'), 'ok rows 0');
  await client.close();
});
