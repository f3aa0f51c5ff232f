// The books: the safe, the league (on a board in one), the bank check, the plots from the journal, the
// accounts with search and sort, and one account's history and change.
"use strict";

(function () {
  const { api, element, $, localTime, localDate } = window.HourhoardConsole;
  const SVG = "http://www.w3.org/2000/svg";
  const PAGE = 100;
  const HISTORY_PAGE = 50;
  const state = { sort: "record", order: "asc", offset: 0, search: "", record: 0, historyOffset: 0 };

  function svg(tag, attributes, text) {
    const made = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function minutes(value) { return value === null || value === undefined ? "(not a number)" : String(value); }

  function note(id, text, problem) {
    $(id).textContent = text || "";
    $(id).classList.toggle("problem", !!problem);
  }

  // A plot is drawn at the size it is shown, so its labels keep their size
  // on a phone as on a desktop.
  let W = 800, H = 220;
  const LEFT = 50, RIGHT = 10, TOP = 24, BOTTOM = 30;
  function measure(plot) {
    const shown = plot.getBoundingClientRect();
    W = Math.max(280, Math.round(shown.width) || 800);
    H = Math.max(150, Math.round(shown.height) || 220);
  }

  // The legend above the plot's area, never on its lines.
  function legend(plot, names) {
    names.forEach((name, index) => plot.append(svg("text", { x: LEFT + index * 100, y: 14, class: name }, "\u25A0 " + name)));
  }

  function axes(plot, yMost, xFirst, xLast) {
    plot.setAttribute("viewBox", "0 0 " + W + " " + H);
    plot.append(svg("line", { class: "axis", x1: LEFT, y1: H - BOTTOM, x2: W - RIGHT, y2: H - BOTTOM }),
                svg("line", { class: "axis", x1: LEFT, y1: TOP, x2: LEFT, y2: H - BOTTOM }),
                svg("text", { x: LEFT - 6, y: TOP + 10, "text-anchor": "end" }, String(yMost)),
                svg("text", { x: LEFT - 6, y: H - BOTTOM, "text-anchor": "end" }, "0"),
                svg("text", { x: LEFT, y: H - 8 }, xFirst),
                svg("text", { x: W - RIGHT, y: H - 8, "text-anchor": "end" }, xLast));
  }

  function empty(plot, text) {
    measure(plot);
    plot.setAttribute("viewBox", "0 0 " + W + " " + H);
    plot.append(svg("text", { x: W / 2, y: H / 2, "text-anchor": "middle" }, text));
  }

  // Lines over time, one per series, with a dot at each point while they are few.
  function timePlot(plot, points, series, nothing) {
    plot.replaceChildren();
    if (!points || !points.length) return empty(plot, nothing);
    measure(plot);
    const times = points.map((p) => Date.parse(p.t));
    const first = Math.min(...times), last = Math.max(...times);
    const most = Math.max(1, ...points.flatMap((p) => series.map((s) => p[s])));
    const x = (t) => LEFT + (last === first ? (W - LEFT - RIGHT) / 2 : (t - first) / (last - first) * (W - LEFT - RIGHT));
    const y = (v) => H - BOTTOM - v / most * (H - TOP - BOTTOM);
    axes(plot, most, localTime(points[0].t), localTime(points[points.length - 1].t));
    series.forEach((name, index) => {
      plot.append(svg("polyline", { class: "line " + name, points: points.map((p, i) => x(times[i]) + "," + y(p[name])).join(" ") }));
      if (points.length <= 200) {
        points.forEach((p, i) => {
          const dot = svg("circle", { class: "point " + name, cx: x(times[i]), cy: y(p[name]), r: 3,
                                      "data-series": name, "data-value": p[name], "data-time": p.t });
          dot.append(svg("title", {}, p.t + ": " + name + " " + p[name]));
          plot.append(dot);
        });
      }
    });
    legend(plot, series);
  }

  // Bars per day, week or month, as the server grouped them to fit.
  function dayPlot(plot, days, grouping) {
    plot.replaceChildren();
    if (!days || !days.length) return empty(plot, "no deposits or withdrawals yet");
    measure(plot);
    const most = Math.max(1, ...days.map((d) => Math.max(d.deposits, d.withdrawals)));
    const width = Math.min(60, (W - LEFT - RIGHT) / days.length);
    const bar = Math.max(1, width / 2 - 1);
    const label = (day) => { const [y, m, d] = day.split("-"); return localDate(m + "-" + d + "-" + y) || day; };
    axes(plot, most, label(days[0].day), label(days[days.length - 1].day));
    days.forEach((d, i) => {
      for (const [name, value, shift] of [["deposits", d.deposits, 0], ["withdrawals", d.withdrawals, bar]]) {
        const height = value / most * (H - TOP - BOTTOM);
        const rect = svg("rect", { class: name, x: LEFT + i * width + shift, y: H - BOTTOM - height, width: bar, height: height,
                                   "data-series": name, "data-value": value, "data-day": d.day });
        rect.append(svg("title", {}, (grouping === "day" ? "" : grouping + " from ") + label(d.day) + ": " + name + " " + value));
        plot.append(rect);
      }
    });
    legend(plot, ["deposits", "withdrawals"]);
  }

  function showTotals(totals) {
    const list = $("totals");
    list.replaceChildren();
    const items = [["Minutes saved", totals.savings], ["Minutes on loan", totals.loan],
                   ["Deposited today", totals.deposits], ["Withdrawn today", totals.withdrawals]];
    for (const [term, value] of items) {
      const item = element("div");
      item.append(element("dt", {}, term), element("dd", { "data-total": term }, value === undefined ? "?" : String(value)));
      list.append(item);
    }
  }

  async function loadPlots() {
    try {
      const plots = await api("/api/books/plots");
      showTotals(plots.totals || {});
      const nothing = plots.lines === 0 || !plots.exists ? "no journal lines" : null;
      timePlot($("plot-balances"), plots.balances, ["savings", "loan"], nothing || "no account has changed in the journal yet");
      timePlot($("plot-jackpot"), plots.jackpot, ["jackpot"], nothing || "the safe has not changed in the journal yet");
      $("plot-days-caption").textContent = "Deposits and withdrawals per " + (plots.grouping || "day");
      dayPlot($("plot-days"), plots.flows, plots.grouping || "day");
      note("plot-note", !plots.exists ? "There is no journal yet at " + plots.journal + ": no journal lines." :
           plots.lines === 0 ? "The journal " + plots.journal + " has no journal lines (a new or rotated journal); the balances above are user.dat's." :
           plots.skipped ? plots.journal + ": " + plots.skipped + " lines are not journal lines and were skipped." : "", plots.skipped > 0);
    } catch (error) { note("plot-note", error.message, true); }
  }

  async function loadSafe() {
    const list = $("safe");
    list.replaceChildren();
    try {
      const safe = await api("/api/books/safe");
      // The door writes NOBODY on 00-00-0000 into a safe never cracked.
      const never = !localDate(safe.winDate) || !safe.winner || safe.winner.toUpperCase() === "NOBODY";
      const rows = safe.exists
        ? [["Jackpot", minutes(safe.jackpot) + " minutes"], ["Last winner", never ? "never cracked" : safe.winner + " on " + localDate(safe.winDate)],
           ["Combination", safe.combinationSet ? "set" : "damaged: the next visitor opens a new safe"]]
        : [["Safe", safe.note]];
      rows.push(["Visits today", String(safe.visitsToday)]);
      for (const [term, value] of rows) list.append(element("dt", {}, term), element("dd", {}, value));
    } catch (error) { list.append(element("dt", {}, "Problem"), element("dd", { class: "problem" }, error.message)); }
  }

  function row(cells) {
    const made = element("tr");
    for (const [text, kind] of cells) made.append(element("td", kind ? { class: kind } : {}, text));
    return made;
  }
  function emptyRow(columns, text) {
    const made = element("tr");
    made.append(element("td", { colspan: columns }, text));
    return made;
  }
  const dateOf = (date) => localDate(date) || date;

  // What the league's files hold is set as text, never as markup: other
  // boards' callers chose those names.
  async function loadLeague() {
    const panel = $("league-panel"), list = $("league");
    list.replaceChildren();
    for (const id of ["league-wins", "league-boards", "league-pending"]) document.querySelector("#" + id + " tbody").replaceChildren();
    note("league-pending-note", "");
    let league;
    try {
      league = await api("/api/books/league");
    } catch (error) {
      // A board in no league has no league files to be damaged.
      panel.hidden = error.status !== 503;
      $("league-title").textContent = "League";
      note("league-note", error.message, true);
      return;
    }
    panel.hidden = !league.league;
    if (!league.league) return;
    $("league-title").textContent = "League: " + league.name;
    const facts = [["This board", league.address + (league.isHub ? " (the hub)" : ""), "address"]];
    if (!league.isHub) facts.push(["Hub", league.hubAddress, "hub"]);
    if (!league.heard) {
      facts.push(["Round", "none heard yet: the safe opens once the hub's round arrives", "round"]);
    } else {
      facts.push(["Round", String(league.round) + (league.open ? "" : " (cracked here; waiting for the hub's next round)"), "round"],
                 ["Jackpot", minutes(league.jackpot) + " minutes", "jackpot"]);
    }
    const last = league.wins.find((win) => !win.alsoCracked);
    facts.push(["Last winner", last ? last.name + " of " + last.board + " on " + dateOf(last.date) + " (round " + last.round + ")" : "none yet", "winner"]);
    if (league.hubBook) facts.push(["Hub's book", "round " + league.hubBook.round + ", jackpot " + minutes(league.hubBook.jackpot) + " minutes", "hub-book"]);
    facts.push(["Not yet counted", league.pendingCount + " event(s) of this board", "pending"]);
    for (const [term, value, key] of facts) list.append(element("dt", {}, term), element("dd", { "data-league": key }, value));
    note("league-note", league.note || "", false);

    const wins = document.querySelector("#league-wins tbody");
    for (const win of league.wins) {
      wins.append(row([[String(win.round)], [win.name], [win.board], [dateOf(win.date)], [minutes(win.jackpot), "num"],
                       [win.alsoCracked ? "also cracked" : "closed the round"]]));
    }
    if (!league.wins.length) wins.append(emptyRow(6, "no winner yet"));

    const boards = document.querySelector("#league-boards tbody");
    $("league-boards").classList.toggle("hub", league.isHub);
    for (const board of league.boards) {
      boards.append(row([[board.address + (board.self ? " (this board)" : "")], [board.lastHeard ? dateOf(board.lastHeard) : "never"],
                         [String(board.failed), "num"], [String(board.won), "num"],
                         [board.counted === undefined ? "" : String(board.counted), "num hub-only"]]));
    }
    if (!league.boards.length) boards.append(emptyRow(5, league.isHub ? "no board has sent a file yet" : "the hub has named no board yet"));

    const pending = document.querySelector("#league-pending tbody");
    for (const event of league.pending) {
      const won = event.kind === "won";
      pending.append(row([[String(event.sequence)], [String(event.round)], [won ? "cracked" : "failed visit"], [dateOf(event.date)],
                          [won ? event.name : ""], [won ? minutes(event.jackpot) : "", "num"]]));
    }
    if (!league.pending.length) pending.append(emptyRow(6, "none: the hub has counted every event"));
    if (league.pendingCount > league.pending.length) {
      note("league-pending-note", "The newest " + league.pending.length + " of " + league.pendingCount + ".", false);
    }
  }

  async function loadCheck() {
    try {
      const check = await api("/api/books/check");
      $("check").textContent = check.text;
      $("check").classList.toggle("damaged", check.damaged);
    } catch (error) { $("check").textContent = error.message; $("check").classList.add("damaged"); }
  }

  async function loadAccounts() {
    const query = new URLSearchParams({ search: state.search, sort: state.sort, order: state.order, offset: state.offset, limit: PAGE });
    const body = document.querySelector("#accounts tbody");
    try {
      const answer = await api("/api/books/accounts?" + query);
      body.replaceChildren();
      for (const a of answer.accounts) {
        const row = element("tr", { "data-record": a.record });
        row.append(element("td", { class: "num" }, a.record), element("td", {}, a.name), element("td", { class: "num" }, minutes(a.savings)),
                   element("td", { class: "num" }, minutes(a.loan)), element("td", {}, localDate(a.opened)),
                   element("td", {}, localDate(a.lastSafe)));
        if (a.record === state.record) row.classList.add("chosen");
        row.addEventListener("click", () => loadAccount(a.record));
        body.append(row);
      }
      const shown = answer.accounts.length ? (answer.offset + 1) + "-" + (answer.offset + answer.accounts.length) : "none";
      $("account-count").textContent = shown + " of " + answer.matched + (state.search ? " matching" : "") + " (" + answer.total + " accounts)";
      $("page-back").disabled = answer.offset === 0;
      $("page-on").disabled = answer.offset + answer.accounts.length >= answer.matched;
      note("accounts-note", answer.warning, false);
    } catch (error) { body.replaceChildren(); note("accounts-note", error.message, true); }
    for (const th of document.querySelectorAll("#accounts th")) {
      th.classList.toggle("sorted-asc", th.dataset.sort === state.sort && state.order === "asc");
      th.classList.toggle("sorted-desc", th.dataset.sort === state.sort && state.order === "desc");
    }
  }

  async function loadAccount(record, offset) {
    if (record !== state.record) state.historyOffset = 0;
    if (offset !== undefined) state.historyOffset = offset;
    state.record = record;
    $("account-panel").hidden = false;
    const body = document.querySelector("#history tbody");
    const query = new URLSearchParams({ offset: state.historyOffset, limit: HISTORY_PAGE });
    for (const [name, id] of [["event", "history-event"], ["from", "history-from"], ["to", "history-to"]]) {
      if ($(id).value) query.set(name, $(id).value);
    }
    try {
      const answer = await api("/api/books/accounts/" + record + "?" + query);
      const a = answer.account;
      $("account-title").textContent = "Record " + a.record + ": " + a.name + " (savings " + minutes(a.savings) + ", loan " + minutes(a.loan) + ")";
      $("set-savings").value = a.savings === null ? "" : a.savings;
      $("set-loan").value = a.loan === null ? "" : a.loan;
      body.replaceChildren();
      for (const line of answer.lines) {
        const row = element("tr");
        const detail = element("td", { title: line.detail }, line.words);
        row.append(element("td", { title: line.time }, localTime(line.time)), element("td", {}, line.node), element("td", {}, line.event),
                   element("td", { class: "num" }, minutes(line.amount)), element("td", { class: "num" }, minutes(line.savings)),
                   element("td", { class: "num" }, minutes(line.loan)), detail);
        body.append(row);
      }
      if (!answer.lines.length) {
        const row = element("tr");
        row.append(element("td", { colspan: 7 }, answer.offset > 0 ? "No older journal lines." : "no journal lines"));
        body.append(row);
      }
      $("history-newer").disabled = answer.offset === 0;
      $("history-older").disabled = !answer.more;
      $("history-count").textContent = answer.lines.length
        ? "newest first: " + (answer.offset + 1) + "-" + (answer.offset + answer.lines.length) : "";
      note("account-note", answer.warning, false);
    } catch (error) { body.replaceChildren(); note("account-note", error.message, true); }
  }

  async function changeAccount(event) {
    event.preventDefault();
    const change = {};
    for (const [field, id] of [["savings", "set-savings"], ["loan", "set-loan"]]) {
      if ($(id).value !== "") change[field] = Number($(id).value);
    }
    try {
      const answer = await api("/api/books/accounts/" + state.record, change);
      await load();
      await loadAccount(state.record);
      note("account-note", answer.text, false);
    } catch (error) { note("account-note", error.message, true); }
  }

  async function load() {
    await Promise.all([loadSafe(), loadLeague(), loadCheck(), loadPlots(), loadAccounts()]);
    if (state.record) await loadAccount(state.record);
  }

  window.addEventListener("DOMContentLoaded", () => {
    let typing = null;
    $("account-search").addEventListener("input", () => {
      clearTimeout(typing);
      typing = setTimeout(() => { state.search = $("account-search").value; state.offset = 0; loadAccounts(); }, 200);
    });
    for (const th of document.querySelectorAll("#accounts th[data-sort]")) {
      th.addEventListener("click", () => {
        state.order = state.sort === th.dataset.sort && state.order === "asc" ? "desc" : "asc";
        state.sort = th.dataset.sort;
        state.offset = 0;
        loadAccounts();
      });
    }
    $("page-back").addEventListener("click", () => { state.offset = Math.max(0, state.offset - PAGE); loadAccounts(); });
    $("page-on").addEventListener("click", () => { state.offset += PAGE; loadAccounts(); });
    $("books-refresh").addEventListener("click", load);
    $("account-form").addEventListener("submit", changeAccount);
    $("history-filter").addEventListener("submit", (event) => { event.preventDefault(); loadAccount(state.record, 0); });
    $("history-newer").addEventListener("click", () => loadAccount(state.record, Math.max(0, state.historyOffset - HISTORY_PAGE)));
    $("history-older").addEventListener("click", () => loadAccount(state.record, state.historyOffset + HISTORY_PAGE));
  });

  window.Books = { load };
})();
