// The books: the safe, the bank check, the plots from the journal, the
// accounts with search and sort, and one account's history and change.
"use strict";

(function () {
  const { api, element, $ } = window.HourhoardConsole;
  const SVG = "http://www.w3.org/2000/svg";
  const PAGE = 100;
  const state = { sort: "record", order: "asc", offset: 0, search: "", record: 0 };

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

  const W = 800, H = 220, LEFT = 50, RIGHT = 10, TOP = 10, BOTTOM = 30;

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
    plot.setAttribute("viewBox", "0 0 " + W + " " + H);
    plot.append(svg("text", { x: W / 2, y: H / 2, "text-anchor": "middle" }, text));
  }

  // Lines over time, one per series, with a dot at each point while they are few.
  function timePlot(plot, points, series, nothing) {
    plot.replaceChildren();
    if (!points.length) return empty(plot, nothing);
    const times = points.map((p) => Date.parse(p.t));
    const first = Math.min(...times), last = Math.max(...times);
    const most = Math.max(1, ...points.flatMap((p) => series.map((s) => p[s])));
    const x = (t) => LEFT + (last === first ? (W - LEFT - RIGHT) / 2 : (t - first) / (last - first) * (W - LEFT - RIGHT));
    const y = (v) => H - BOTTOM - v / most * (H - TOP - BOTTOM);
    axes(plot, most, points[0].t.substr(0, 16).replace("T", " "), points[points.length - 1].t.substr(0, 16).replace("T", " "));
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
      plot.append(svg("text", { x: W - RIGHT - 170 + index * 80, y: TOP + 12, class: name }, name));
    });
  }

  function dayPlot(plot, days) {
    plot.replaceChildren();
    if (!days.length) return empty(plot, "no deposits or withdrawals yet");
    const most = Math.max(1, ...days.map((d) => Math.max(d.deposits, d.withdrawals)));
    const width = Math.min(60, (W - LEFT - RIGHT) / days.length);
    const bar = Math.max(1, width / 2 - 1);
    axes(plot, most, days[0].day, days[days.length - 1].day);
    days.forEach((d, i) => {
      for (const [name, value, shift] of [["deposits", d.deposits, 0], ["withdrawals", d.withdrawals, bar]]) {
        const height = value / most * (H - TOP - BOTTOM);
        const rect = svg("rect", { class: name, x: LEFT + i * width + shift, y: H - BOTTOM - height, width: bar, height: height,
                                   "data-series": name, "data-value": value, "data-day": d.day });
        rect.append(svg("title", {}, d.day + ": " + name + " " + value));
        plot.append(rect);
      }
    });
    plot.append(svg("text", { x: W - RIGHT - 170, y: TOP + 12, class: "deposits" }, "deposits"),
                svg("text", { x: W - RIGHT - 90, y: TOP + 12, class: "withdrawals" }, "withdrawals"));
  }

  async function loadPlots() {
    try {
      const plots = await api("/api/books/plots");
      timePlot($("plot-balances"), plots.balances, ["savings", "loan"], "no account has changed in the journal yet");
      timePlot($("plot-jackpot"), plots.jackpot, ["jackpot"], "the safe has not changed in the journal yet");
      dayPlot($("plot-days"), plots.days);
      note("plot-note", !plots.exists ? "There is no journal yet at " + plots.journal + "." :
           plots.skipped ? plots.journal + ": " + plots.skipped + " lines are not journal lines and were skipped." : "", plots.skipped > 0);
    } catch (error) { note("plot-note", error.message, true); }
  }

  async function loadSafe() {
    const list = $("safe");
    list.replaceChildren();
    try {
      const safe = await api("/api/books/safe");
      const rows = safe.exists
        ? [["Jackpot", minutes(safe.jackpot) + " minutes"], ["Last winner", safe.winner + (safe.winDate ? " on " + safe.winDate : "")],
           ["Combination", safe.combinationSet ? "set" : "damaged: the next visitor opens a new safe"]]
        : [["Safe", safe.note]];
      rows.push(["Visits today", String(safe.visitsToday)]);
      for (const [term, value] of rows) list.append(element("dt", {}, term), element("dd", {}, value));
    } catch (error) { list.append(element("dt", {}, "Problem"), element("dd", { class: "problem" }, error.message)); }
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
                   element("td", { class: "num" }, minutes(a.loan)), element("td", {}, a.opened), element("td", {}, a.lastSafe));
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

  async function loadAccount(record) {
    state.record = record;
    $("account-panel").hidden = false;
    const body = document.querySelector("#history tbody");
    try {
      const answer = await api("/api/books/accounts/" + record);
      const a = answer.account;
      $("account-title").textContent = "Record " + a.record + ": " + a.name + " (savings " + minutes(a.savings) + ", loan " + minutes(a.loan) + ")";
      $("set-savings").value = a.savings === null ? "" : a.savings;
      $("set-loan").value = a.loan === null ? "" : a.loan;
      body.replaceChildren();
      for (const line of answer.lines) {
        const row = element("tr");
        row.append(element("td", {}, line.time), element("td", {}, line.node), element("td", {}, line.event),
                   element("td", { class: "num" }, minutes(line.amount)), element("td", { class: "num" }, minutes(line.savings)),
                   element("td", { class: "num" }, minutes(line.loan)), element("td", {}, line.detail));
        body.append(row);
      }
      if (!answer.lines.length) body.append(element("tr", {}, "")).append(element("td", { colspan: 7 }, "No journal lines for this account."));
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
    await Promise.all([loadSafe(), loadCheck(), loadPlots(), loadAccounts()]);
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
  });

  window.Books = { load };
})();
