// The real agent binary, run inside a namespace with a scratch configuration folder.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { spawnIn, stop, waitForOutput } from "./namespace.js";

export const AGENT_URL = "http://127.0.0.1:51337";

// files: data file name -> content, written into the agent's data folder before it starts.
export async function startAgent(ns, files = {}) {
  const binary = process.env.QF_AGENT;
  if (!binary) throw new Error("QF_AGENT must name the agent binary");
  const configHome = mkdtempSync(join(tmpdir(), "qf-browser-"));
  const dataDir = join(configHome, "Quillfen", "NetworkAgent");
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  for (const [name, content] of Object.entries(files))
    writeFileSync(join(dataDir, name), typeof content === "string" ? content : JSON.stringify(content), {
      mode: 0o600,
    });
  const child = spawnIn(ns, [binary], { env: { ...process.env, XDG_CONFIG_HOME: configHome } });
  await waitForOutput(child, "Local data: ");
  return {
    child,
    dataDir,
    async stop() {
      await stop(child);
      rmSync(configHome, { recursive: true, force: true });
    },
  };
}
