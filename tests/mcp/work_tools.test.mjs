// The work request tools behind the real helper: filing and refusals, and waits that end on the
// person's decisions (given on the harness's stdin), not on time passing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const { VT_MCP_HARNESS: harnessPath, VT_MCP_HELPER: helperPath } = process.env;
process.env.HOME = mkdtempSync('/tmp/vt-mcp-work-');
let harness;
let lines;

before(async () => {
  harness = spawn(harnessPath, ['--helper', helperPath, '--prompt', 'allow', '--tools', 'frame'],
                  { stdio: ['pipe', 'pipe', 'inherit'] });
  lines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  assert.match((await lines.next()).value, /^ready /);
});

after(() => harness.kill());

async function person(command) {
  harness.stdin.write(`${command}\n`);
  assert.equal((await lines.next()).value, `ok ${command}`);
}

test('request_work files a request and get_work_request waits for the decision', async () => {
  const client = new Client({ name: 'sdk-work', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helperPath }));
  const call = async (name, args) => (await client.callTool({ name, arguments: args })).structuredContent;

  const asked = { host_ids: ['local'], purpose: 'p', steps: ['a'], rollback: 'r' };
  const filed = await call('request_work', asked);
  assert.match(filed.request_id, /^wr-/);
  assert.deepEqual(filed, { request_id: filed.request_id, state: 'pending', minutes: 30 });
  const root = 'local_root(이 기기에 있는 폴더의 절대 경로 · 홈 · / · .ssh 같은 곳은 안 됨)';
  for (const [extra, text] of [[{ steps: ['a', '  '] }, 'steps 가 비었어요'],
                               [{ minutes: 2.5 }, 'minutes'],
                               [{ minutes: 200 }, 'minutes 는 1 ~ 120'],
                               [{ local_root: process.env.HOME }, root],
                               [{ local_root: '/' }, root]]) {
    const refused = await call('request_work', { ...asked, ...extra });
    assert.equal(refused.code, 'INVALID_INPUT', JSON.stringify(extra));
    assert.equal(refused.error, `입력이 맞지 않아요: ${text}`, JSON.stringify(extra));
  }

  // The wait answers when the person approves.
  const id = filed.request_id;
  const approval = call('get_work_request', { request_id: id, wait_seconds: 50 });
  await sleep(500);
  await person('approve');
  const active = await approval;
  assert.equal(active.state, 'active');
  assert.match(active.until, /Z$/);
  assert.ok(active.remaining_seconds > 29 * 60 && active.remaining_seconds <= 30 * 60, String(active.remaining_seconds));

  // On active work the seconds running down do not answer; an extension does.
  let answered = false;
  const extension = call('get_work_request', { request_id: id, wait_seconds: 50 }).then((row) => {
    answered = true;
    return row;
  });
  await sleep(2200);
  assert.equal(answered, false);
  await person('extend');
  const extended = await extension;
  assert.equal(extended.state, 'active');
  assert.notEqual(extended.until, active.until);
  assert.ok(extended.remaining_seconds > 39 * 60, String(extended.remaining_seconds));
  await client.close();
});
