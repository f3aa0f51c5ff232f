// Drives Debian's chromium for the web console's end-to-end test: one JSON
// command a line on standard input, one JSON answer a line on standard
// output ({"ok": true, "value": ...} or {"ok": false, "error": "..."}).
// Every wait has a time-out, so a broken page fails the test, never hangs it.
import puppeteer from "puppeteer-core";
import readline from "node:readline";

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"],
});
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 1000 });
const problems = [];
// A confirm() of the page is answered as the test says and remembered.
const dialogs = [];
let acceptDialogs = true;
page.on("dialog", async (dialog) => {
  dialogs.push(dialog.message());
  if (acceptDialogs) await dialog.accept(); else await dialog.dismiss();
});
page.on("pageerror", (error) => problems.push(String(error)));
page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });

const textOf = (selector) => page.$eval(selector, (found) => found.textContent);

const commands = {
  open: async (c) => { await page.goto(c.url, { waitUntil: "load", timeout: c.timeout }); },
  // A list the page redraws (the nodes every few seconds) may replace the
  // element between finding it and clicking it: found again, then clicked.
  click: async (c) => {
    for (let attempt = 1; ; ++attempt) {
      await page.waitForSelector(c.selector, { visible: true, timeout: c.timeout });
      try {
        await page.click(c.selector);
        return;
      } catch (error) {
        if (attempt >= 5 || !/detached|not clickable|No element found/i.test(String(error))) throw error;
      }
    }
  },
  waitText: async (c) => {
    await page.waitForFunction((selector, text) => {
      const found = document.querySelector(selector);
      return found !== null && found.textContent.includes(text);
    }, { timeout: c.timeout, polling: 20 }, c.selector, c.text);
  },
  waitFor: async (c) => { await page.waitForFunction(c.script, { timeout: c.timeout, polling: 20 }); },
  waitSelector: async (c) => { await page.waitForSelector(c.selector, { timeout: c.timeout }); },
  text: async (c) => textOf(c.selector),
  // How many elements match: 0 says a text was never made into markup.
  count: async (c) => page.$$eval(c.selector, (found) => found.length),
  focus: async (c) => { await page.focus(c.selector); },
  press: async (c) => {
    if (c.modifier) await page.keyboard.down(c.modifier);
    await page.keyboard.press(c.key);
    if (c.modifier) await page.keyboard.up(c.modifier);
  },
  type: async (c) => { await page.keyboard.type(c.text, { delay: 10 }); },
  evaluate: async (c) => page.evaluate(c.script),
  screenshot: async (c) => { await page.screenshot({ path: c.path, fullPage: c.full !== false }); },
  viewport: async (c) => { await page.setViewport({ width: c.width, height: c.height }); },
  answerDialogs: async (c) => { acceptDialogs = !!c.accept; },
  dialogs: async () => dialogs,
  problems: async () => problems,
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  let answer;
  try {
    const command = JSON.parse(line);
    command.timeout = command.timeout || 15000;
    if (command.do === "quit") break;
    const value = await commands[command.do](command);
    answer = { ok: true, value: value === undefined ? null : value };
  } catch (error) {
    answer = { ok: false, error: String(error && error.message || error) };
  }
  process.stdout.write(JSON.stringify(answer) + "\n");
}
await browser.close();
