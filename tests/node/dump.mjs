// Prints one table of a Jet file as read by the independent npm reader, for tests that compare with it:
//   node dump.mjs FILE TABLE [PASSWORD]
// Output: {"columns":[{"name":..,"type":..}],"rows":[[..],..]} with dates as "YYYY-MM-DD HH:MM:SS",
// binary as upper-case hex, everything else as the reader gives it (bigints as strings).
import fs from "node:fs";
import MDBReader from "mdb-reader";

const [file, table, password] = process.argv.slice(2);
if (!file || !table) {
    console.error("usage: node dump.mjs FILE TABLE [PASSWORD]");
    process.exit(2);
}
const pad = (n, w = 2) => String(n).padStart(w, "0");
const norm = (v) => {
    if (v === null || v === undefined) return null;
    if (v instanceof Date) {
        return `${pad(v.getUTCFullYear(), 4)}-${pad(v.getUTCMonth() + 1)}-${pad(v.getUTCDate())} ` +
            `${pad(v.getUTCHours())}:${pad(v.getUTCMinutes())}:${pad(v.getUTCSeconds())}`;
    }
    if (Buffer.isBuffer(v)) return v.toString("hex").toUpperCase();
    if (typeof v === "bigint") return v.toString();
    return v;
};
try {
    const reader = new MDBReader(fs.readFileSync(file), password ? { password } : {});
    const t = reader.getTable(table);
    const columns = t.getColumns().map((c) => ({ name: c.name, type: c.type }));
    const names = columns.map((c) => c.name);
    const rows = t.getData().map((r) => names.map((n) => norm(r[n])));
    process.stdout.write(JSON.stringify({ columns, rows }) + "\n");
} catch (e) {
    console.error(String(e && e.message ? e.message : e));
    process.exit(1);
}
