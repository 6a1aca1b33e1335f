// The app's own tool set behind the real helper: what an SDK client lists, reads and calls.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import Ajv2020 from 'ajv/dist/2020.js';

const { VT_MCP_HARNESS: harnessPath, VT_MCP_HELPER: helperPath, VT_MCP_VECTORS: vectors } = process.env;
process.env.HOME = mkdtempSync('/tmp/vt-mcp-tools-');
const texts = JSON.parse(readFileSync(`${vectors}/../agent/tool_texts.json`, 'utf8'));
let harness;

function validator(version, definition) {
  const schema = JSON.parse(readFileSync(`${vectors}/${version}/schema.json`, 'utf8'));
  const ajv = new Ajv2020({ strict: false, validateFormats: false });
  return ajv.compile({ $defs: schema.$defs, $ref: `#/$defs/${definition}` });
}

before(async () => {
  harness = spawn(harnessPath, ['--helper', helperPath, '--prompt', 'allow', '--tools', 'frame'],
                  { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  assert.match((await lines.next()).value, /^ready /);
});

after(() => harness.kill());

test('tools/list publishes every tool with its schema and text; calls answer in one shape', async () => {
  const client = new Client({ name: 'sdk-tools', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));

  const raw = await client.request({ method: 'tools/list', params: {} },
                                   (await import('@modelcontextprotocol/sdk/types.js')).ListToolsResultSchema);
  const { tools } = raw;
  assert.equal(tools.length, 34);
  const check = validator('2025-11-25', 'ListToolsResult');
  assert.ok(check(raw), JSON.stringify(check.errors));
  for (const tool of tools) {
    assert.deepEqual(Object.keys(tool.inputSchema).filter((k) => k !== 'required'),
                     ['type', 'properties', 'additionalProperties'], tool.name);
    if (tool.name !== 'send_keys') assert.equal(tool.description, texts.descriptions[tool.name], tool.name);
  }
  const upload = tools.find((t) => t.name === 'upload_files');
  assert.deepEqual(Object.keys(upload.inputSchema.properties.files), ['type', 'minItems', 'items']);
  const keys = tools.find((t) => t.name === 'send_keys');
  assert.equal(keys.inputSchema.properties.keys.items.enum.length, 21);
  assert.equal(keys.description,
               `특수 키(vim · top 같은 화면 프로그램용): ${keys.inputSchema.properties.keys.items.enum.join(' · ')}`);

  const guide = `${texts.guide.join('\n')}\n`;
  assert.equal(client.getInstructions(), guide);
  const status = await client.callTool({ name: 'get_status', arguments: {} });
  assert.equal(status.structuredContent.guide, guide);
  const read = await client.readResource({ uri: 'velmar-term://guide' });
  assert.equal(read.contents[0].text, guide);

  const bad = await client.callTool({ name: 'get_host', arguments: { host_id: '' } });
  assert.equal(bad.isError, true);
  assert.deepEqual(bad.structuredContent, {
    code: 'INVALID_INPUT', error: '입력이 맞지 않아요: host_id', hint: '도구 설명의 입력 칸을 확인하세요.',
  });
  const good = await client.callTool({ name: 'get_host', arguments: { host_id: 'h1' } });
  assert.deepEqual(JSON.parse(good.content[0].text), { host_id: 'h1' });
  await client.close();
});

test('the secret tools answer through the helper without a secret book', async () => {
  const client = new Client({ name: 'sdk-secrets', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));
  const unavailable = await client.callTool({ name: 'generate_secret', arguments: { length: 8 } });
  assert.equal(unavailable.isError, true);
  assert.deepEqual(unavailable.structuredContent, {
    code: 'SECRETS_UNAVAILABLE', error: '비밀 묶음을 쓸 수 없어요(보관함이 열리지 않음).',
    hint: '사용자에게 velmar-term 을 확인해 달라고 하세요.',
  });
  const listed = await client.callTool({ name: 'list_secrets',
                                         arguments: { set: { project: 'demo', env: 'ENV-1' }, expected: ['a.b'] } });
  assert.notEqual(listed.isError, true);
  assert.deepEqual(listed.structuredContent.missing, ['a.b']);
  assert.equal(listed.structuredContent.exists, false);
  await client.close();
});
