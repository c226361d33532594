import { makeFixtureHome, openWindow, waitForPage, callCommand } from '/work/main/tests/e2e/harness.mjs';
const fixture = makeFixtureHome();
const w = await openWindow({ binary: '/work/main/build-shell/src/shell/quillbay', fixture });
const d = w.driver;
try {
  await waitForPage(d);
  console.log('url', await d.getCurrentUrl(), 'title', await d.getTitle());
  console.log('body', (await d.executeScript('return document.body.innerHTML')).slice(0, 500));
  console.log(await callCommand(d, 'get_settings'));
  console.log(await callCommand(d, 'no_such'));
  console.log(await d.executeScript('return typeof window.__quillbayEvent'));
  console.log(await d.manage().window().getRect());
} finally { await w.close(); fixture.remove(); }
