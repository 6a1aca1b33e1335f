// The MCP server as an MCP client sees it: the official SDK's client starts the built
// velmar-term-mcp with the SDK's default environment and talks to the harness through it. Replies
// are checked against the protocol's published schemas, one definition per message.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import Ajv from 'ajv';
import Ajv2020 from 'ajv/dist/2020.js';

const { VT_MCP_HARNESS: harnessPath, VT_MCP_HELPER: helperPath, VT_MCP_VECTORS: vectors } = process.env;
// The helper finds the socket from HOME alone, as MCP clients pass it on.
process.env.HOME = mkdtempSync('/tmp/vt-mcp-sdk-');
let harness;
let harnessLines;

async function nextLine(lines) {
  const { value, done } = await lines.next();
  assert.ok(!done, 'the process ended');
  return value;
}

// One schema definition of one protocol version, as a validator.
const validators = new Map();
function validate(version, definition, value) {
  const key = `${version}#${definition}`;
  if (!validators.has(key)) {
    const schema = JSON.parse(readFileSync(`${vectors}/${version}/schema.json`, 'utf8'));
    const defs = schema.$defs ? '$defs' : 'definitions';
    const ajv = schema.$defs ? new Ajv2020({ strict: false, validateFormats: false })
                             : new Ajv({ strict: false, validateFormats: false });
    validators.set(key, ajv.compile({ [defs]: schema[defs], $ref: `#/${defs}/${definition}` }));
  }
  const check = validators.get(key);
  assert.ok(check(value), `${definition} (${version}): ${JSON.stringify(check.errors)}`);
}

async function command(text) {
  harness.stdin.write(`${text}\n`);
  assert.equal(await nextLine(harnessLines), `ok ${text}`);
}

// A raw connection: the helper with pipes, one JSON line out, the next line back.
function rawHelper() {
  const child = spawn(helperPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async ask(message) {
      child.stdin.write(`${typeof message === 'string' ? message : JSON.stringify(message)}\n`);
      return JSON.parse(await nextLine(lines));
    },
    end() { child.stdin.end(); },
  };
}

before(async () => {
  harness = spawn(harnessPath, ['--helper', helperPath, '--prompt', 'allow'], { stdio: ['pipe', 'pipe', 'inherit'] });
  harnessLines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  assert.match(await nextLine(harnessLines), /^ready /);
});

after(() => harness.kill());

test('the SDK client connects, pings, reads resources and calls get_status', async () => {
  const client = new Client({ name: 'sdk-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));
  assert.deepEqual(client.getServerVersion(), { name: 'velmar-term', version: '0.3.3' });
  const capabilities = client.getServerCapabilities();
  assert.deepEqual(capabilities.tools, { listChanged: true });
  assert.deepEqual(capabilities.resources, {});
  await client.ping();

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ['get_status']);
  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((r) => r.uri),
                   ['velmar-term://rules', 'velmar-term://guide', 'velmar-term://permissions']);
  const read = await client.readResource({ uri: 'velmar-term://rules' });
  assert.equal(read.contents[0].mimeType, 'text/markdown');

  const status = await client.callTool({ name: 'get_status', arguments: {} });
  validate('2025-11-25', 'CallToolResult', status);
  const s = status.structuredContent;
  assert.equal(s.app_version, '0.3.3');
  assert.equal(s.my_sessions, 0);
  assert.equal(s.active_work_requests, 0);
  assert.equal(s.this_mac_grade, 'staging');
  assert.equal(s.stopped, false);
  assert.equal(typeof s.guide, 'string');
  assert.deepEqual(JSON.parse(status.content[0].text), s);

  await command('stop');
  await command('dev');
  const stopped = (await client.callTool({ name: 'get_status', arguments: {} })).structuredContent;
  assert.equal(stopped.stopped, true);
  assert.equal(stopped.this_mac_grade, 'dev');
  await command('resume');
  await command('staging');

  // A tool that fails inside is an internal error for its id; the next request is answered.
  await assert.rejects(client.callTool({ name: 'list_hosts', arguments: {} }), /Internal error/);
  await client.ping();
  await client.close();
});

test('initialize and discovery follow the versions the client names', async () => {
  const raw = rawHelper();
  for (const [asked, answered] of [['2026-07-28', '2025-11-25'], ['2025-03-26', '2025-03-26'],
                                   ['2024-11-05', '2024-11-05'], ['2025-06-18', '2025-06-18']]) {
    const reply = await raw.ask({
      jsonrpc: '2.0', id: asked, method: 'initialize',
      params: { protocolVersion: asked, capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
    });
    assert.equal(reply.id, asked);
    assert.equal(reply.result.protocolVersion, answered);
    validate(answered, 'InitializeResult', reply.result);
  }

  const modern = { _meta: { 'io.modelcontextprotocol/protocolVersion': '2026-07-28' } };
  const discover = await raw.ask({ jsonrpc: '2.0', id: 1, method: 'server/discover', params: modern });
  assert.equal(Object.keys(discover.result)[0], 'resultType');
  validate('2026-07-28', 'DiscoverResult', discover.result);
  const listed = await raw.ask({ jsonrpc: '2.0', id: 2, method: 'tools/list', params: modern });
  validate('2026-07-28', 'ListToolsResult', listed.result);

  const old = await raw.ask({ jsonrpc: '2.0', id: 3, method: 'ping',
                              params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '1999-01-01' } } });
  validate('2026-07-28', 'UnsupportedProtocolVersionError', old);
  assert.equal((await raw.ask('[1]')).error.code, -32700);
  raw.end();
});
