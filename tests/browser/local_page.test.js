// The agent's page in headless Chromium, in a namespace of its own that has no private network:
// a click there can never scan. Scan replies are supplied by the test where the rendering is checked.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { AGENT_URL, startAgent } from "./support/agent.js";
import { launchIn, openWhenUp } from "./support/browser.js";
import { deleteNamespace, makeBareNamespace, spawnIn, stop, waitForOutput } from "./support/namespace.js";
import { trackRequests, waitForRequestsToSettle } from "./support/settle.js";

const GREEN = "rgb(11, 157, 112)";
const MUTED = "rgb(96, 112, 138)";

let ns, agent, browser;

before(async () => {
  ns = makeBareNamespace();
  agent = await startAgent(ns);
  browser = await launchIn(ns);
  await (await openWhenUp(browser, AGENT_URL + "/")).close();
});

after(async () => {
  await browser?.close();
  await agent?.stop();
  if (ns) deleteNamespace(ns);
});

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  page.requests = [];
  page.on("request", (r) => page.requests.push(`${r.method()} ${r.url()}`));
  await trackRequests(page);
  await page.goto(AGENT_URL + "/");
  return page;
}

function statusText(page) {
  return page.evaluate(() => {
    const s = document.getElementById("s");
    return { text: s.textContent, color: getComputedStyle(s).color };
  });
}

function tableRows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("#t tr")].map((tr) => [...tr.cells].map((td) => td.textContent)),
  );
}

async function waitForStatus(page, text) {
  await page.waitForFunction((t) => document.getElementById("s").textContent === t, text, { timeout: 15000 });
}

// Answers the page's status and scan calls with the given replies, one scan reply per click.
async function fakeAgent(page, scanReplies) {
  await page.route("**/api/status", (route) =>
    route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: true, networks: [{ scanCidr: "10.9.8.0/24" }] }) }),
  );
  const sent = [];
  await page.route("**/api/scan", (route) => {
    sent.push(route.request().postDataJSON());
    const reply = scanReplies.shift();
    route.fulfill(
      typeof reply === "string"
        ? { status: 409, contentType: "text/plain; charset=utf-8", body: reply }
        : { contentType: "application/json", body: JSON.stringify(reply) },
    );
  });
  return sent;
}

describe("local page", () => {
  it("is one self-contained French page with its texts and look", async () => {
    const page = await openPage();
    assert.deepEqual(page.requests, [`GET ${AGENT_URL}/`]);
    const seen = await page.evaluate(() => {
      const color = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        title: document.title,
        heading: document.querySelector("h1").textContent,
        text: document.body.innerText,
        button: document.getElementById("go").textContent,
        status: document.getElementById("s").textContent,
        headers: [...document.querySelectorAll("th")].map((th) => th.textContent),
        rows: document.getElementById("t").children.length,
        statusAfterButton: !!(document.getElementById("go").compareDocumentPosition(document.getElementById("s")) & 4),
        pageBackground: color("body", "backgroundColor"),
        textColor: color("body", "color"),
        buttonBackground: color("#go", "backgroundColor"),
        statusColor: color("#s", "color"),
      };
    });
    assert.equal(seen.lang, "fr");
    assert.equal(seen.charset, "UTF-8");
    assert.equal(seen.viewport, "width=device-width");
    assert.equal(seen.title, "Quillfen Réseau — Agent local");
    assert.equal(seen.heading, "Quillfen Réseau");
    assert.match(seen.text, /Interface locale de secours\. Les données restent sur cet ordinateur\./);
    assert.equal(seen.button, "Scanner mon réseau");
    assert.equal(seen.status, "Agent actif.");
    assert.ok(seen.statusAfterButton);
    assert.deepEqual(seen.headers, ["Appareil", "IP", "MAC", "Type"]);
    assert.equal(seen.rows, 0);
    assert.equal(seen.pageBackground, "rgb(246, 248, 252)");
    assert.equal(seen.textColor, "rgb(23, 32, 51)");
    assert.equal(seen.buttonBackground, "rgb(155, 229, 45)");
    assert.equal(seen.statusColor, MUTED);
    await page.close();
  });

  it("ends a click with 'Aucun réseau privé détecté' and sends no scan without a private network", async () => {
    const page = await openPage();
    await page.click("#go");
    await waitForStatus(page, "Aucun réseau privé détecté");
    assert.deepEqual(page.requests, [`GET ${AGENT_URL}/`, `GET ${AGENT_URL}/api/status`]);
    assert.equal((await statusText(page)).color, MUTED);
    assert.deepEqual(await tableRows(page), []);
    await page.close();
  });

  it("shows every device of a scan reply as text, in the reply's order", async () => {
    const page = await openPage();
    const markup = '<img src=x onerror="window.__ran=1"> &amp; <b>gras</b>';
    const sent = await fakeAgent(page, [
      {
        devices: [
          { ip: "10.9.8.1", mac: "98:9B:CB:4C:00:01", hostname: "box.lan", vendor: "AVM", userLabel: "Ma box", type: "Routeur / box" },
          { ip: "10.9.8.2", mac: "00:11:32:4C:00:14", hostname: "nas.lan", vendor: "Synology", type: "NAS / stockage" },
          { ip: "10.9.8.3", mac: "24:6F:28:4C:00:32", vendor: "Espressif Inc.", type: "Objet connecté / IoT" },
          { ip: "10.9.8.4", type: "Appareil" },
          { ip: "10.9.8.5", mac: "", hostname: "", vendor: "", userLabel: "", type: "Appareil" },
          { ip: "10.9.8.6", mac: "DC:A6:32:4C:00:3C", userLabel: markup, type: "<i>Caméra</i>" },
        ],
        summary: { total: 6, known: 1, unknown: 5, online: 6 },
      },
    ]);
    await page.click("#go");
    await waitForStatus(page, "6 appareils détectés");
    assert.deepEqual(sent, [{ cidr: "10.9.8.0/24", deep: false }]);
    assert.deepEqual(await tableRows(page), [
      ["Ma box", "10.9.8.1", "98:9B:CB:4C:00:01", "Routeur / box"],
      ["nas.lan", "10.9.8.2", "00:11:32:4C:00:14", "NAS / stockage"],
      ["Espressif Inc.", "10.9.8.3", "24:6F:28:4C:00:32", "Objet connecté / IoT"],
      ["Appareil", "10.9.8.4", "—", "Appareil"],
      ["Appareil", "10.9.8.5", "—", "Appareil"],
      [markup, "10.9.8.6", "DC:A6:32:4C:00:3C", "<i>Caméra</i>"],
    ]);
    assert.equal((await statusText(page)).color, GREEN);
    const markupRan = await page.evaluate(() => ({
      ran: window.__ran,
      elements: document.querySelectorAll("#t img, #t b, #t i").length,
    }));
    assert.deepEqual(markupRan, { ran: undefined, elements: 0 });
    assert.ok(!page.requests.some((r) => r.endsWith("/x")), page.requests.join("\n"));
    await page.close();
  });

  it("keeps 'Analyse…' and the previous rows when a reply is not JSON, and scans again on the next click", async () => {
    const page = await openPage();
    const first = { devices: [{ ip: "10.9.8.7", mac: "AC:ED:5C:4C:00:0A", hostname: "pc.lan", type: "Ordinateur" }], summary: { total: 1 } };
    await fakeAgent(page, [first, "Un scan est deja en cours\n", { devices: [], summary: { total: 0 } }, { summary: { total: 0 } }]);
    await page.click("#go");
    await waitForStatus(page, "1 appareils détectés");
    const rows = await tableRows(page);

    const refused = page.waitForResponse("**/api/scan");
    await page.click("#go");
    assert.equal((await refused).status(), 409);
    await waitForRequestsToSettle(page);
    assert.deepEqual(await statusText(page), { text: "Analyse…", color: MUTED });
    assert.deepEqual(await tableRows(page), rows);

    for (const reply of ["empty list", "no devices member"]) {
      await page.evaluate(() => (document.getElementById("s").textContent = ""));
      await page.click("#go");
      await waitForStatus(page, "0 appareils détectés");
      assert.deepEqual(await tableRows(page), [], reply);
      assert.equal((await statusText(page)).color, GREEN);
    }
    await page.close();
  });

  it("cannot be shown in a frame of another site", async () => {
    const site = spawnIn(ns, [process.execPath, fileURLToPath(new URL("./support/origin_server.js", import.meta.url)), "8080"]);
    try {
      await waitForOutput(site, "ready");
      const foreign = await openWhenUp(browser, "http://127.0.0.2:8080/");
      // What each frame shows once it has loaded: the site's own page as a control, then the agent's.
      const framed = async (url) => {
        await foreign.evaluate(
          (src) =>
            new Promise((resolve) => {
              const frame = document.createElement("iframe");
              frame.src = src;
              frame.onload = resolve;
              document.body.append(frame);
            }),
          url,
        );
        const frame = foreign.frames().find((f) => f.parentFrame() && f.url() !== "about:blank" && !f.seen);
        frame.seen = true;
        return frame.evaluate(() => ({ title: document.title, button: !!document.getElementById("go") }));
      };
      assert.deepEqual(await framed("http://127.0.0.2:8080/own"), { title: "autre site local", button: false });
      const agentFrame = await framed(AGENT_URL + "/");
      // The browser shows its own error page in the frame instead.
      assert.equal(agentFrame.button, false, "the agent's page, its scan button included, shows in a foreign frame");
      await foreign.close();
    } finally {
      await stop(site);
    }
  });

  it("answers a page on another local origin through CORS, and a foreign page changes nothing", async () => {
    const site = spawnIn(ns, [process.execPath, fileURLToPath(new URL("./support/origin_server.js", import.meta.url)), "8080"]);
    try {
      await waitForOutput(site, "ready");
      const call = (page) =>
        page.evaluate(async (agentUrl) => {
          const out = {};
          try {
            const status = await fetch(agentUrl + "/api/status");
            out.status = [status.status, (await status.json()).name];
          } catch (e) {
            out.status = e.name;
          }
          try {
            // A JSON body makes the browser send a preflight first.
            const scan = await fetch(agentUrl + "/api/scan", {
              method: "POST",
              headers: { "Content-Type": "application/json" },
              body: "{}",
            });
            out.scan = [scan.status, await scan.text()];
          } catch (e) {
            out.scan = e.name;
          }
          return out;
        }, AGENT_URL);

      const local = await openWhenUp(browser, "http://localhost:8080/");
      assert.deepEqual(await call(local), {
        status: [200, "Quillfen Network Agent"],
        scan: [400, "Aucun reseau prive detecte\n"],
      });

      // A POST with a text/plain body goes out without a preflight, so the agent itself must refuse it.
      const label = (page, userLabel) =>
        page.evaluate(
          async ([agentUrl, userLabel]) => {
            const body = JSON.stringify({ mac: "AA:BB:CC:DD:EE:FF", userLabel, known: true });
            try {
              const r = await fetch(agentUrl + "/api/device/label", { method: "POST", headers: { "Content-Type": "text/plain" }, body });
              return r.status;
            } catch (e) {
              return e.name;
            }
          },
          [AGENT_URL, userLabel],
        );
      const labels = async () =>
        (await local.evaluate(async (agentUrl) => (await fetch(agentUrl + "/api/devices")).json(), AGENT_URL)).map((d) => d.userLabel);

      // 127.0.0.2 is a loopback address too, but not one of the admitted origins.
      const foreign = await openWhenUp(browser, "http://127.0.0.2:8080/");
      await label(foreign, "Depuis un site tiers");
      assert.deepEqual(await labels(), []);
      // The same request from an admitted page does label the device.
      assert.equal(await label(local, "Depuis une page locale"), 200);
      assert.deepEqual(await labels(), ["Depuis une page locale"]);
      await local.close();
      await foreign.close();
    } finally {
      await stop(site);
    }
  });
});
