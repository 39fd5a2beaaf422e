// The page served by the real agent in the lab's agent namespace, scanning the lab's LAN for real.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { AGENT_URL, startAgent } from "./support/agent.js";
import { launchIn, openWhenUp } from "./support/browser.js";
import { labMissing, labNamespace } from "./support/lab.js";
import { trackRequests, waitForRequestsToSettle } from "./support/settle.js";

const ARTIFACTS = process.env.QF_ARTIFACTS || new URL("./artifacts", import.meta.url).pathname;
const GREEN = "rgb(11, 157, 112)";
const SCAN_WAIT = 60000;

// A label is whatever was typed into the registry; this one would run script if shown as markup.
const MARKUP_LABEL = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>NAS & co';

// The lab's makers as the IEEE registry names them; a fresh table, so the agent imports nothing at start.
const VENDORS = {
  updated: new Date().toISOString(),
  rows: {
    "989BCB": "AVM Audiovisuelles Marketing und Computersysteme GmbH",
    ACED5C: "Intel Corporate",
    "001132": "Synology Incorporated",
    "001BA9": "Brother industries, LTD.",
    "4447CC": "Hangzhou Hikvision Digital Technology Co.,Ltd.",
    "246F28": "Espressif Inc.",
    DCA632: "Raspberry Pi Trading Ltd",
    // A finer block: a table without any counts as saved before they were imported, and is imported again.
    "208593B": "IOG Products LLC",
  },
};
const DEVICES = { "mac:00:11:32:4C:00:14": { mac: "00:11:32:4C:00:14", userLabel: MARKUP_LABEL, known: true } };

// What the lab holds: name (label, else reverse DNS name, else maker), address, MAC and guessed type.
// The agent's own address has no ARP entry, hence no MAC; the ESP device has no reverse DNS name.
const LAB_TABLE = [
  ["gateway.lab.home", "10.77.0.1", "98:9B:CB:4C:00:01", "Routeur / box"],
  ["agent.lab.home", "10.77.0.10", "—", "Appareil"],
  [MARKUP_LABEL, "10.77.0.20", "00:11:32:4C:00:14", "NAS / stockage"],
  ["brn001ba94c001e.lab.home", "10.77.0.30", "00:1B:A9:4C:00:1E", "Imprimante"],
  ["ipcam-frontdoor", "10.77.0.40", "44:47:CC:4C:00:28", "Caméra"],
  ["Espressif Inc.", "10.77.0.50", "24:6F:28:4C:00:32", "Objet connecté / IoT"],
  ["pi-quiet.lab.home", "10.77.0.60", "DC:A6:32:4C:00:3C", "Appareil"],
];
const RESULT = `${LAB_TABLE.length} appareils détectés`;

function tableRows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("#t tr")].map((tr) => [...tr.cells].map((td) => td.textContent)),
  );
}

function statusOf(page) {
  return page.evaluate(() => {
    const s = document.getElementById("s");
    return { text: s.textContent, color: getComputedStyle(s).color };
  });
}

// Waits until the click's processing has ended with a result, then gives the status as shown.
async function waitForResult(page) {
  try {
    await page.waitForFunction(() => document.getElementById("s").textContent.endsWith(" appareils détectés"), null, {
      timeout: SCAN_WAIT,
    });
  } catch (e) {
    throw new Error(`no result within ${SCAN_WAIT} ms; status "${(await statusOf(page)).text}"`, { cause: e });
  }
  return statusOf(page);
}

// The agent namespace's neighbour table: a sweep's first pings show in it at once.
function neighbours(ns, ...command) {
  const r = spawnSync("ip", ["-n", ns, "-4", "neigh", ...command, "dev", "lan0"], { encoding: "utf8", timeout: 10000 });
  if (r.status !== 0) throw new Error(`ip neigh ${command.join(" ")}: ${r.stderr || r.error}`);
  return r.stdout.split("\n").filter((line) => line.trim()).length;
}

async function waitForSweep(ns) {
  const deadline = Date.now() + SCAN_WAIT;
  while (neighbours(ns, "show") === 0) {
    if (Date.now() > deadline) throw new Error(`no ping of a sweep within ${SCAN_WAIT} ms`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

describe("local page in the lab", { skip: labMissing }, () => {
  let agent, browser, page, ns;
  const requests = [];

  before(async () => {
    ns = labNamespace("agent");
    agent = await startAgent(ns, { "vendors.json": VENDORS, "devices.json": DEVICES });
    browser = await launchIn(ns);
    page = await openWhenUp(browser, AGENT_URL + "/");
    page.on("request", (r) => requests.push(`${r.method()} ${r.url()}`));
  });

  after(async () => {
    await browser?.close();
    await agent?.stop();
  });

  it("fills the table with the lab's devices in address order after a click", async () => {
    await page.click("#go");
    const result = await waitForResult(page);
    assert.deepEqual(await tableRows(page), LAB_TABLE);
    assert.deepEqual(result, { text: RESULT, color: GREEN });
    assert.deepEqual(requests, [`GET ${AGENT_URL}/api/status`, `POST ${AGENT_URL}/api/scan`]);

    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: `${ARTIFACTS}/lab-scan.png`, fullPage: true });
  });

  it("shows a label holding markup as text and runs none of it", async () => {
    const found = await page.evaluate(() => ({
      ran: window.__ran,
      elements: document.querySelectorAll("#t img, #t script").length,
    }));
    assert.deepEqual(found, { ran: undefined, elements: 0 });
    assert.ok(!requests.some((r) => r.endsWith("/x")), requests.join("\n"));
  });

  it("still opens while a scan runs, and a click there ends at the 409 with 'Analyse…'", async () => {
    const second = await browser.newPage();
    await trackRequests(second);
    neighbours(ns, "flush");
    await page.click("#go");
    await waitForSweep(ns); // the scan holds its lock from before its sweep until its reply

    await second.goto(AGENT_URL + "/");
    assert.equal(await second.evaluate(() => document.getElementById("s").textContent), "Agent actif.");
    const refused = second.waitForResponse("**/api/scan");
    await second.click("#go");
    const reply = await refused;
    assert.equal(reply.status(), 409);
    assert.equal(await reply.text(), "Un scan est deja en cours\n");
    await waitForRequestsToSettle(second);
    assert.equal((await statusOf(second)).text, "Analyse…");
    assert.deepEqual(await tableRows(second), []);

    // The first page keeps its rows while its own scan runs, and then shows the new result.
    assert.deepEqual(await tableRows(page), LAB_TABLE);
    assert.deepEqual(await waitForResult(page), { text: RESULT, color: GREEN });
    assert.deepEqual(await tableRows(page), LAB_TABLE);
    await second.close();
  });
});
