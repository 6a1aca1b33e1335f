// The reference for the MCP latency benchmark: a minimal stdio server written with the official SDK,
// publishing the same tool list and answering get_status with a payload of the same shape.
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';

const sdk = resolve(import.meta.dirname, '../../tests/mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { McpServer } = await import(pathToFileURL(`${sdk}/server/mcp.js`));
const { StdioServerTransport } = await import(pathToFileURL(`${sdk}/server/stdio.js`));

const server = new McpServer({ name: 'velmar-term', version: '0.3.3' }, { instructions: '# velmar-term 도구 안내\n' });
server.registerTool('get_status', { description: 'velmar-term 연결 상태' }, async () => {
  const payload = {
    paired: true, pairing: 'paired', app_version: '0.3.3', vault_open: true, stopped: false,
    my_sessions: 0, active_work_requests: 0, this_mac_grade: 'staging', guide: '# velmar-term 도구 안내\n',
  };
  return { content: [{ type: 'text', text: JSON.stringify(payload) }], structuredContent: payload };
});
await server.connect(new StdioServerTransport());
