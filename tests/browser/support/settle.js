// Lets a test wait until a page has finished with every request it made (the fetch and the reading of
// its reply) and has acted on the outcome, instead of waiting a fixed time and hoping it was enough.

// Call before the page loads: records every fetch the page starts and every reply body it reads.
export async function trackRequests(page) {
  await page.addInitScript(() => {
    const pending = (window.__qfPending = []);
    const track = (promise) => {
      pending.push(promise);
      return promise;
    };
    const fetch = window.fetch;
    window.fetch = function (...args) {
      return track(fetch.apply(this, args));
    };
    for (const read of ["json", "text", "arrayBuffer", "blob"]) {
      const original = Response.prototype[read];
      Response.prototype[read] = function (...args) {
        return track(original.apply(this, args));
      };
    }
  });
}

// Waits until every recorded promise has settled, also those started while waiting, then lets the
// page's own continuations run: they were queued before ours, and a task runs only after them.
export async function waitForRequestsToSettle(page) {
  await page.evaluate(async () => {
    const pending = window.__qfPending;
    for (let seen = -1; seen !== pending.length; ) {
      seen = pending.length;
      await Promise.allSettled(pending);
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}
