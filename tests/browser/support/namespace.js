// Network namespaces that a test makes for itself, and processes started inside them.
// Everything here is bounded and cleaned up by name or PID, never by a process name.
import { spawn, spawnSync } from "node:child_process";

let counter = 0;
const live = new Set();
const running = new Set();

function ip(...args) {
  const r = spawnSync("ip", args, { encoding: "utf8", timeout: 10000 });
  if (r.status !== 0) throw new Error(`ip ${args.join(" ")}: ${r.stderr || r.error}`);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Namespaces (and what runs in them) left by a test process that was killed before it could clean up.
function sweepStale() {
  const list = spawnSync("ip", ["netns", "list"], { encoding: "utf8", timeout: 10000 }).stdout || "";
  for (const line of list.split("\n")) {
    const m = /^(qfb(\d+)n\d+)\b/.exec(line);
    if (!m || alive(Number(m[2]))) continue;
    const pids = spawnSync("ip", ["netns", "pids", m[1]], { encoding: "utf8", timeout: 10000 }).stdout || "";
    for (const pid of pids.split(/\s+/).filter(Boolean)) {
      try {
        process.kill(Number(pid), "SIGKILL");
      } catch {}
    }
    spawnSync("ip", ["netns", "del", m[1]], { timeout: 10000 });
  }
}

// A namespace with nothing but its loopback interface: no private network, no route anywhere.
export function makeBareNamespace() {
  if (counter === 0) sweepStale();
  const name = `qfb${process.pid}n${++counter}`;
  ip("netns", "add", name);
  live.add(name);
  ip("-n", name, "link", "set", "lo", "up");
  return name;
}

export function deleteNamespace(name) {
  if (!live.delete(name)) return;
  spawnSync("ip", ["netns", "del", name], { timeout: 10000 });
}

// Starts argv inside the namespace; `ip netns exec` execs the command itself, so the PID is the command's.
export function spawnIn(ns, argv, options = {}) {
  const child = spawn("ip", ["netns", "exec", ns, ...argv], { stdio: ["ignore", "pipe", "pipe"], ...options });
  child.output = "";
  child.stdout.on("data", (d) => (child.output += d));
  child.stderr.on("data", (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  running.add(child);
  child.on("exit", () => running.delete(child));
  return child;
}

// Ends a process started by spawnIn and waits (at most a few seconds) until it is gone.
export async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGKILL");
  await Promise.race([child.exited, new Promise((r) => setTimeout(r, 5000))]);
}

// Waits until `text` shows in the process's output; fails after `ms` or when the process ends first.
export async function waitForOutput(child, text, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!child.output.includes(text)) {
    if (child.exitCode !== null || child.signalCode !== null)
      throw new Error(`process ended before "${text}":\n${child.output}`);
    if (Date.now() > deadline) throw new Error(`no "${text}" within ${ms} ms:\n${child.output}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A test process that ends early still leaves no process and no namespace behind.
process.on("exit", () => {
  for (const child of running) child.kill("SIGKILL");
  for (const name of live) spawnSync("ip", ["netns", "del", name], { timeout: 10000 });
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, () => process.exit(1));
