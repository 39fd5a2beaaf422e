// The test LAN of network namespaces (tests/lab/lab.sh). The lab's "session" command brings it up
// under its lock, runs these tests with LAB set to its script, and takes it down afterwards.
import { spawnSync } from "node:child_process";

const LAB = process.env.LAB || "";

export const labMissing = LAB ? false : "not run inside a lab session (tests/lab/lab.sh session ...)";

// The full name of a lab namespace, such as the agent's.
export function labNamespace(name) {
  const r = spawnSync(LAB, ["ns", name], { encoding: "utf8", timeout: 10000 });
  if (r.status !== 0) throw new Error(`lab ns ${name}: ${r.stderr || r.error}`);
  return r.stdout.trim();
}
