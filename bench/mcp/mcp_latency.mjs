// MCP round trips through the whole path (SDK client → velmar-term-mcp → runner socket server →
// hub) beside a minimal SDK stdio server in node with the same tool list. Per method: p50 and p99
// of `initialize` (repeated on the open connection), `tools/list` and `get_status` calls; each
// figure is the median of REPS interleaved repetitions.
//
//   node bench/mcp/mcp_latency.mjs BUILD_DIR [REPS=3] [CALLS=1000]
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [build = 'build', reps = '3', calls = '1000'] = process.argv.slice(2);
const sdk = resolve(import.meta.dirname, '../../tests/mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(`${sdk}/client/index.js`));
const { StdioClientTransport } = await import(pathToFileURL(`${sdk}/client/stdio.js`));
const { InitializeResultSchema, ListToolsResultSchema } = await import(pathToFileURL(`${sdk}/types.js`));

process.env.HOME = mkdtempSync('/tmp/vt-mcp-bench-');
const helper = resolve(build, 'runner/velmar-term-mcp');
const harness = spawn(resolve(build, 'tests/vt_mcp_harness'), ['--helper', helper, '--prompt', 'allow'],
                      { stdio: ['pipe', 'pipe', 'inherit'] });
await (async () => { for await (const line of createInterface({ input: harness.stdout })) if (line.startsWith('ready')) return; })();

const percentile = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const median = (xs) => percentile(xs, 0.5);

async function timed(fn) { const t = process.hrtime.bigint(); await fn(); return Number(process.hrtime.bigint() - t) / 1000; }

async function run(transport) {
  const client = new Client({ name: 'bench', version: '1' });
  await client.connect(transport);
  const init = [], list = [], status = [];
  const params = { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } };
  for (let i = 0; i < 100; i++) init.push(await timed(() => client.request({ method: 'initialize', params }, InitializeResultSchema)));
  for (let i = 0; i < 200; i++) list.push(await timed(() => client.request({ method: 'tools/list', params: {} }, ListToolsResultSchema)));
  for (let i = 0; i < Number(calls); i++) status.push(await timed(() => client.callTool({ name: 'get_status', arguments: {} })));
  await client.close();
  const out = {};
  for (const [name, xs] of [['initialize', init], ['tools/list', list], ['get_status', status]])
    out[name] = { p50: percentile(xs, 0.5), p99: percentile(xs, 0.99) };
  return out;
}

const results = { ours: [], ref: [] };
for (let r = 0; r < Number(reps); r++) {
  // Interleaved: the order alternates from one repetition to the next.
  const order = r % 2 ? ['ref', 'ours'] : ['ours', 'ref'];
  for (const which of order) {
    const transport = which === 'ours'
      ? new StdioClientTransport({ command: helper })
      : new StdioClientTransport({ command: process.execPath, args: [resolve(import.meta.dirname, 'reference_server.mjs')] });
    results[which].push(await run(transport));
  }
}
harness.kill();

const fmt = (us) => `${us.toFixed(0)} us`;
for (const method of ['initialize', 'tools/list', 'get_status']) {
  const row = {};
  for (const which of ['ours', 'ref'])
    for (const p of ['p50', 'p99']) row[`${which} ${p}`] = median(results[which].map((x) => x[method][p]));
  console.log(`${method}: p50 ${fmt(row['ours p50'])} vs ${fmt(row['ref p50'])} (${(row['ours p50'] / row['ref p50']).toFixed(2)}x), ` +
              `p99 ${fmt(row['ours p99'])} vs ${fmt(row['ref p99'])} (${(row['ours p99'] / row['ref p99']).toFixed(2)}x)`);
}
