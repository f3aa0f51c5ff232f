// The web console's page: login, the node list and a node's live screen
// with the sysop keys. Plain script, no framework; books.js draws the books.
"use strict";

const Console = { csrf: "", keys: [], feed: null, node: "", gone: false, lastBell: null, rows: [], callers: {},
                  retryMs: 0, retry: null };

// The keys that end the call are asked about first and kept apart.
const ENDING_KEYS = ["farewell", "exit"];

function $(id) { return document.getElementById(id); }

function element(tag, attributes, text) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
  if (text !== undefined) made.textContent = text;
  return made;
}

function showProblem(text) {
  const box = $("problem");
  box.textContent = text || "";
  box.hidden = !text;
}

// Every call of the API; a change carries the session's CSRF token. The
// answer's JSON, or an Error whose message is the server's own words.
async function api(path, body) {
  const options = { credentials: "same-origin", headers: {} };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.headers["X-CSRF-Token"] = Console.csrf;
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = null;
  try { answer = await response.json(); } catch (e) { answer = null; }
  if (response.status === 401 && path !== "/api/login") showLogin();
  if (!response.ok) {
    const error = new Error((answer && (answer.problem || answer.text)) || ("HTTP " + response.status + " from " + path));
    error.status = response.status;
    error.answer = answer;
    throw error;
  }
  return answer;
}

function showLogin() {
  $("login").hidden = false;
  $("nodes-view").hidden = true;
  $("books-view").hidden = true;
  $("logout").hidden = true;
  if (Console.feed) Console.feed.close();
  Console.feed = null;
}

function duration(seconds) {
  const two = (n) => String(n).padStart(2, "0");
  if (seconds >= 3600) return Math.floor(seconds / 3600) + ":" + two(Math.floor(seconds / 60) % 60) + ":" + two(seconds % 60);
  return Math.floor(seconds / 60) + ":" + two(seconds % 60);
}

function showNodes(list) {
  const body = document.querySelector("#node-list tbody");
  body.replaceChildren();
  Console.callers = {};
  for (const node of list.nodes) {
    Console.callers[node.id] = node.caller;
    const row = element("tr", { "data-node": node.id });
    row.append(element("td", { class: "num" }, node.node || node.id), element("td", {}, node.caller),
               element("td", { class: "num" }, node.minutesLeft), element("td", {}, node.activity),
               element("td", { class: "num" }, duration(node.activitySeconds)));
    if (node.id === Console.node) row.classList.add("chosen");
    // The same node again attaches afresh (its door may have been restarted).
    row.addEventListener("click", () => {
      if (location.hash === "#node=" + node.id) followAddress(true);
      else location.hash = "#node=" + node.id;
    });
    body.append(row);
  }
  $("node-list-note").textContent = list.problem ? list.problem : (list.nodes.length ? "" : "No door is running.");
  $("node-list-note").classList.toggle("problem", !!list.problem);
}

// One row of the screen as runs of cells of one attribute.
function drawRow(text, attributes, cursorCol) {
  const row = element("span", { class: "row" });
  const cells = Array.from(text);
  let start = 0;
  const attributeAt = (col) => parseInt(attributes.substr(col * 2, 2), 16);
  const classOf = (attribute, col) => "f" + (attribute & 15) + " b" + ((attribute >> 4) & 7) +
      ((attribute & 128) ? " blink" : "") + (col === cursorCol ? " cursor" : "");
  for (let col = 1; col <= cells.length; col++) {
    const same = col < cells.length && attributeAt(col) === attributeAt(start) && col !== cursorCol && start !== cursorCol;
    if (same) continue;
    row.append(element("span", { class: classOf(attributeAt(start), start) }, cells.slice(start, col).join("")));
    start = col;
  }
  return row;
}

function showScreen(screen) {
  const box = $("screen");
  if (box.children.length !== screen.text.length) box.replaceChildren(...screen.text.map(() => element("span", { class: "row" })));
  for (let r = 0; r < screen.text.length; r++) {
    const cursorCol = screen.cursor.visible && screen.cursor.row === r + 1 ? screen.cursor.col - 1 : -1;
    const key = screen.text[r] + screen.attr[r] + cursorCol;
    if (Console.rows[r] === key) continue;  // only the rows that changed are drawn again
    Console.rows[r] = key;
    box.children[r].replaceWith(drawRow(screen.text[r], screen.attr[r], cursorCol));
  }
  if (Console.lastBell !== null && screen.bell !== Console.lastBell) {
    box.classList.add("bell");
    setTimeout(() => box.classList.remove("bell"), 300);
  }
  Console.lastBell = screen.bell;
  box.dataset.updated = String(Date.now());
}

function openFeed() {
  if (Console.feed) Console.feed.close();
  const node = Console.node;
  Console.rows = [];
  Console.lastBell = null;
  const feed = new EventSource("/api/events" + (node ? "?node=" + encodeURIComponent(node) : ""));
  Console.feed = feed;
  feed.addEventListener("nodes", (event) => showNodes(JSON.parse(event.data)));
  feed.addEventListener("attached", () => { $("node-note").textContent = "Attached: the keys below act on this node."; });
  feed.addEventListener("screen", (event) => showScreen(JSON.parse(event.data)));
  feed.addEventListener("gone", (event) => {
    const gone = JSON.parse(event.data);
    // The feed goes on: the node list still comes.
    Console.gone = true;
    showEnded(true);
    $("node-note").textContent = "Node " + gone.id + " is gone: " + gone.problem;
  });
  feed.onopen = () => {
    $("status").textContent = "live";
    Console.retryMs = 0;
    showProblem("");
  };
  feed.onerror = () => {
    if (feed.readyState !== EventSource.CLOSED) {
      $("status").textContent = "connection lost; trying again";
      return;
    }
    // Refused outright: ask why, and try again later, waiting longer each time.
    feed.close();
    Console.retryMs = Math.min(30000, Console.retryMs ? Console.retryMs * 2 : 1000);
    const again = Math.round(Console.retryMs / 1000);
    api("/api/session").then((session) => {
      const full = session.pages >= session.mostPages;
      const why = full ? "too many pages are open on this console (" + session.pages + "); close one"
                       : "the live feed was refused";
      $("status").textContent = why + "; trying again in " + again + " s";
      if (full) showProblem("Not live: too many pages are open on this console; close one. Trying again in " + again + " s.");
    }, () => {});
    clearTimeout(Console.retry);
    Console.retry = setTimeout(() => { if (Console.feed === feed) openFeed(); }, Console.retryMs);
  };
}

// A node whose door has ended keeps its last screen, greyed, and no key acts.
function showEnded(ended) {
  $("node-view").classList.toggle("ended", ended);
  for (const button of document.querySelectorAll("#keys button")) button.disabled = ended;
}

// Ending the call cannot be taken back: the sysop says so first.
function confirmEnding(name) {
  if (!ENDING_KEYS.includes(name)) return true;
  const caller = Console.callers[Console.node] || "the caller";
  return window.confirm("End " + caller + "'s call?");
}

async function sendKey(body) {
  if (!Console.node || Console.gone) return;
  if (body.key && !confirmEnding(body.key)) return;
  try {
    await api("/api/nodes/" + encodeURIComponent(Console.node) + "/keys", body);
    $("node-note").textContent = "";
  } catch (error) {
    $("node-note").textContent = error.message;
  }
}

// The door's keys as the sysop's keyboard gives them; F5 stays with the
// terminal monitor, and F5 here must not reload the page either.
const KEYBOARD = {
  ArrowUp: "time-up", ArrowDown: "time-down", ArrowRight: "level-up", ArrowLeft: "level-down", Home: "help",
  F3: "printer", F4: "page-bell", F7: "alarm", F8: "farewell", F9: "display", F10: "chat",
  Escape: "escape", Enter: "enter", Backspace: "backspace",
};

function onScreenKey(event) {
  let name = KEYBOARD[event.key];
  if (event.altKey && (event.key === "n" || event.key === "N")) name = "next";
  if (event.altKey && (event.key === "x" || event.key === "X")) name = "exit";
  if (event.key === "F5") {
    event.preventDefault();
    $("node-note").textContent = "F5, the sysop's shell, is only in hourhoard-monitor: a browser never gets a shell.";
    return;
  }
  if (name) {
    event.preventDefault();
    sendKey({ key: name });
  } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
    event.preventDefault();
    sendKey({ text: event.key });
  }
}

function showKeys() {
  const box = $("keys");
  const keep = element("div", { class: "key-group" });
  const ending = element("div", { class: "key-group ending" });
  for (const key of Console.keys) {
    const button = element("button", { type: "button", "data-key": key.name }, key.label);
    button.addEventListener("click", () => sendKey({ key: key.name }));
    (ENDING_KEYS.includes(key.name) ? ending : keep).append(button);
  }
  box.replaceChildren(keep, ending);
}

// The 80 x 25 screen as large as the room beside or below it allows, in
// whole pixels so the text stays crisp; rows are whole pixels high, so
// coloured boxes have no seams.
function fitScreen() {
  const box = $("screen");
  const view = $("node-view");
  if (view.hidden) return;
  const probe = element("span", { class: "probe" }, "0".repeat(80));
  box.append(probe);
  const widthPerPixel = probe.getBoundingClientRect().width / 100;  // 80 columns' width per pixel of font size
  probe.remove();
  if (!widthPerPixel) return;
  const wide = window.innerWidth >= 900;
  view.classList.toggle("side-by-side", wide);
  const keysWidth = wide ? $("node-side").getBoundingClientRect().width + 16 : 0;
  const roomWide = view.getBoundingClientRect().width - keysWidth - 12;
  const top = box.getBoundingClientRect().top + window.scrollY;
  const below = wide ? 16 : $("node-side").getBoundingClientRect().height + 16;
  const roomHigh = window.innerHeight - top - below - 12;
  let size = Math.floor(roomWide / widthPerPixel);
  const rowsFit = Math.floor(roomHigh / 25 / 1.2);
  if (rowsFit >= 10) size = Math.min(size, rowsFit);
  size = Math.max(6, Math.min(40, size));
  document.documentElement.style.setProperty("--cell", size + "px");
  document.documentElement.style.setProperty("--row", Math.round(size * 1.2) + "px");
}

function showTab(which) {
  $("nodes-view").hidden = which !== "nodes";
  $("books-view").hidden = which !== "books";
  $("tab-nodes").setAttribute("aria-pressed", String(which === "nodes"));
  $("tab-books").setAttribute("aria-pressed", String(which === "books"));
  if (which === "books" && window.Books) window.Books.load();
}

function followAddress(again) {
  const match = /^#node=(\d+)$/.exec(location.hash);
  const node = match ? match[1] : "";
  const books = location.hash === "#books";
  showTab(books ? "books" : "nodes");
  if (node === Console.node && Console.feed && !(again === true && Console.gone)) return;
  Console.node = node;
  Console.gone = false;
  showEnded(false);
  $("node-view").hidden = !node;
  requestAnimationFrame(fitScreen);
  $("node-title").textContent = node ? "Node " + node : "";
  $("node-note").textContent = node ? "Attaching..." : "";
  openFeed();
}

async function start() {
  const login = /^#login=([0-9a-f]+)$/.exec(location.hash);
  if (login) {
    // The secret leaves the address bar and history at once.
    history.replaceState(null, "", "/");
    try { await api("/api/login", { secret: login[1] }); } catch (error) { showProblem(error.message); }
  }
  let session;
  try { session = await api("/api/session"); } catch (error) {
    if (error.status !== 401) showProblem(error.message);
    return;
  }
  Console.csrf = session.csrfToken;
  Console.keys = session.keys;
  $("login").hidden = true;
  $("logout").hidden = false;
  showKeys();
  followAddress();
}

window.addEventListener("DOMContentLoaded", () => {
  $("tab-nodes").addEventListener("click", () => { location.hash = Console.node ? "#node=" + Console.node : ""; followAddress(); });
  $("tab-books").addEventListener("click", () => { location.hash = "#books"; });
  $("leave").addEventListener("click", () => { location.hash = ""; });
  $("screen").addEventListener("keydown", onScreenKey);
  $("smaller").addEventListener("click", () => resize(-1));
  $("larger").addEventListener("click", () => resize(1));
  window.addEventListener("resize", fitScreen);
  $("logout").addEventListener("click", async () => { try { await api("/api/logout", {}); } finally { showLogin(); } });
  $("chat-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const text = $("chat-text").value;
    $("chat-text").value = "";
    sendKey({ text: text + "\r" });
  });
  window.addEventListener("hashchange", () => followAddress(false));
  start();
});

function resize(step) {
  const now = parseInt(getComputedStyle(document.documentElement).getPropertyValue("--cell"), 10) || 16;
  const size = Math.min(40, Math.max(6, now + step));
  document.documentElement.style.setProperty("--cell", size + "px");
  document.documentElement.style.setProperty("--row", Math.round(size * 1.2) + "px");
}

// Dates as the sysop's browser shows them: a journal time (ISO 8601) or a
// door date (mm-dd-yyyy); a date that is none (00-00-0000) as "".
function localTime(iso) {
  const when = new Date(iso);
  return isNaN(when) ? iso : when.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}
function localDate(doorDate) {
  const match = /^(\d\d)-(\d\d)-(\d{4})$/.exec(doorDate || "");
  if (!match || match[1] === "00" || match[3] === "0000") return "";
  const when = new Date(Number(match[3]), Number(match[1]) - 1, Number(match[2]));
  return isNaN(when) ? doorDate : when.toLocaleDateString(undefined, { dateStyle: "medium" });
}

window.HourhoardConsole = { api, element, $, showProblem, localTime, localDate };
