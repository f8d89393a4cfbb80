// Parses statements with the T-SQL grammar of node-sql-parser.
// Input (standard input): one JSON object per line, {"label": ..., "sql": ...}.
// Output: one JSON object per line, {"label", "ok", "types", "error"}, where
// types lists the kind of each statement the grammar read ("create", "select", ...).
'use strict';
const path = require('path');
const readline = require('readline');
const grammarDir = process.argv[2];
const { Parser } = require(path.join(grammarDir, 'node_modules', 'node-sql-parser', 'build', 'transactsql'));
const parser = new Parser();

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  if (!line.trim()) return;
  const { label, sql } = JSON.parse(line);
  const out = { label, ok: true, types: [], error: '' };
  try {
    const ast = parser.astify(sql, { database: 'TransactSQL' });
    const list = Array.isArray(ast) ? ast : [ast];
    out.types = list.map((s) => (s && s.type) || (s && s.stmt && s.stmt.type) || '?');
  } catch (e) {
    out.ok = false;
    out.error = String(e.message).split('\n')[0].slice(0, 300);
  }
  process.stdout.write(JSON.stringify(out) + '\n');
});
