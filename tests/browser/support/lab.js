// The test LAN of network namespaces (tests/lab), brought up and down through its own script.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";

export const LAB_SCRIPT = process.env.QF_LAB || "";
export const labMissing = !LAB_SCRIPT || !existsSync(LAB_SCRIPT) ? `no lab script at "${LAB_SCRIPT}"` : false;

// The namespace in which the agent and its clients run.
export const AGENT_NAMESPACE = process.env.QF_LAB_AGENT_NS || "nl-agent";

function lab(command) {
  const r = spawnSync(LAB_SCRIPT, [command], { encoding: "utf8", timeout: 120000 });
  if (r.status !== 0) throw new Error(`lab ${command} failed (${r.status ?? r.error}):\n${r.stdout}${r.stderr}`);
  return r.stdout;
}

export const labUp = () => lab("up");
export const labDown = () => lab("down");
