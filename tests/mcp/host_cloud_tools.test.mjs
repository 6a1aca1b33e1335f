// The host and cloud tools behind the real helper while the app has no host book and no cloud
// services: each answers its absent result in the one result shape.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const { VT_MCP_HARNESS: harnessPath, VT_MCP_HELPER: helperPath } = process.env;
process.env.HOME = mkdtempSync('/tmp/vt-mcp-hostcloud-');
let harness;

before(async () => {
  harness = spawn(harnessPath, ['--helper', helperPath, '--prompt', 'allow', '--tools', 'frame'],
                  { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  assert.match((await lines.next()).value, /^ready /);
});

after(() => harness.kill());

test('cloud tools without their services answer the absent results', async () => {
  const client = new Client({ name: 'sdk-hostcloud', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args });
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent, name);
    return result;
  };

  assert.deepEqual((await call('list_hosts', { grade: 'production' })).structuredContent, { hosts: [] });
  const instances = await call('list_cloud_instances', {});
  assert.equal(instances.isError, undefined);
  assert.deepEqual(instances.structuredContent, {
    instances: [],
    hint: 'AWS 계정이 연결돼 있지 않아요 — 사람이 velmar-term 의 클라우드 › 계정에서 연결해요(AI 는 못 해요).',
  });
  for (const [name, args] of [['list_dns_records', { zone: 'example.com' }],
                              ['upsert_dns_record', { zone: 'example.com', name: '@', type: 'A', content: '1.1.1.1' }],
                              ['delete_dns_record', { zone: 'example.com', record_id: 'r1' }]]) {
    const failed = await call(name, args);
    assert.equal(failed.isError, true, name);
    assert.deepEqual(failed.structuredContent,
                     { code: 'ZONE_NOT_FOUND', error: 'Cloudflare 계정이 없어요.', hint: '사람이 「클라우드 › 계정」에서 연결해요.' },
                     name);
  }
  assert.deepEqual((await call('get_zone_summary', { period: '24h' })).structuredContent, { zones: [] });
  const badPeriod = await call('get_zone_summary', { period: '30d' });
  assert.equal(badPeriod.structuredContent.error, '입력이 맞지 않아요: period 30d');
  assert.deepEqual((await call('list_tunnels', {})).structuredContent, { tunnels: [] });
  for (const [name, args] of [['request_tunnel', { zone: 'example.com', name: 'app', port: 3000 }],
                              ['disable_tunnel', { tunnel_id: 't1' }]]) {
    const off = await call(name, args);
    assert.equal(off.isError, true, name);
    assert.equal(off.structuredContent.code, 'TUNNELS_UNAVAILABLE', name);
  }
  await client.close();
});
