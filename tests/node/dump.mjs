// Reads a Jet file with the independent npm reader and prints what it sees as JSON, for the tests.
// Usage: node dump.mjs FILE [--password PW] [--system] [TABLE ...]
//   without TABLE: the header facts and the table names; with TABLE: also each table's columns and rows.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const args = process.argv.slice(2);
const file = args.shift();
let password;
let system = false;
const tables = [];
while (args.length) {
  const a = args.shift();
  if (a === "--password") password = args.shift();
  else if (a === "--system") system = true;
  else tables.push(a);
}

const reader = new MDBReader(readFileSync(file), password ? { password } : {});
const out = {
  password: reader.getPassword(),
  created: reader.getCreationDate()?.toISOString() ?? null,
  sortOrder: reader.getDefaultSortOrder(),
  tables: reader.getTableNames({ normalTables: true, systemTables: system }),
  data: {},
};
for (const name of tables) {
  const t = reader.getTable(name);
  const rows = t.getData().map((r) => {
    const o = {};
    for (const [k, v] of Object.entries(r)) {
      if (v instanceof Date) o[k] = v.toISOString();
      else if (Buffer.isBuffer(v)) o[k] = { hex: v.toString("hex") };
      else o[k] = v;
    }
    return o;
  });
  out.data[name] = {
    rowCount: t.rowCount,
    columns: t.getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size })),
    rows,
  };
}
process.stdout.write(JSON.stringify(out));
