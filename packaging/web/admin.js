// The views of main.htm. Each gets its data from a ".txt" page whose marker writes one line an item,
// with tabs between the fields, so names reach the document as text and never as markup.
"use strict";

const byId = (id) => document.getElementById(id);
const all = (selector) => [...document.querySelectorAll(selector)];
const search = byId("search");

function element(tag, properties, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

const cell = (className, ...children) => element("td", { className }, ...children);
const button = (text, onclick, className = "") => element("button", { onclick, className }, text);

function fill(id, items, makeCells) {
  const rows = document.createDocumentFragment();
  items.forEach((item) => rows.append(element("tr", {}, ...makeCells(item))));
  byId(id).replaceChildren(rows);
  byId(id).closest(".list").classList.toggle("is-empty", items.length === 0);
}

let noticeTimer;
function notify(text) {
  Object.assign(byId("notice"), { textContent: text, hidden: false });
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => (byId("notice").hidden = true), 5000);
}

// The server wants GBK. Only a link escapes its query in the document's encoding.
function escapeGbk(text) {
  return element("a", { href: "?" + text.replace(/[\0-\x7f]/g, encodeURIComponent) }).search.slice(1);
}

async function load(page, query) {
  let text;
  try {
    const reply = await fetch(query ? `/${page}?${query}` : `/${page}`);
    text = new TextDecoder("gbk").decode(await reply.arrayBuffer());
  } catch (error) {
    notify("无法连接服务器，请稍后重试。");
    throw error;
  }
  if (text.startsWith("<!DOCTYPE")) {
    location.replace("/");
    throw new Error("the session has ended");
  }
  return text.split(/\r?\n/).filter(Boolean).map((line) => line.split("\t"));
}

async function showStatus() {
  const names = "uploaded downloaded upSpeed downSpeed upLimit npLimit srcLimit registered tasks".split(" ");
  const [values] = await load("status.txt");
  for (const figure of all("[data-figure]")) {
    figure.textContent = Number(values[names.indexOf(figure.dataset.figure)]).toLocaleString("zh-CN");
  }
}

async function showFolders() {
  const act = (type, escapedPath, done) => async () => {
    await load("folders.txt", `type=${type}&path=${escapedPath}`);
    notify(done);
  };
  fill("folder-rows", await load("folders.txt"), ([name, path, escapedPath]) => [
    cell("name", name),
    cell("path", path),
    cell(
      "actions",
      button("发布", act(1, escapedPath, `“${name}”已加入发布队列。`), "primary"),
      button("取消发布", act(0, escapedPath, `“${name}”已取消发布。`)),
    ),
  ]);
}

function sizeText(bytes) {
  const power = Math.min(3, Math.floor(Math.log2(Math.max(bytes, 1)) / 10));
  return `${(bytes / 1024 ** power).toFixed(power ? 1 : 0)} ${["B", "KB", "MB", "GB"][power]}`;
}

function linkCells([link]) {
  const http = link.match(/^(http:\/\/[^/]*\/(\d+)\/\w{40}\/)(.*)$/);
  if (!http) {
    const [size, , name] = link.slice("ZELK://".length).split("|");
    return [cell("name", name), cell("number", sizeText(size)), cell("link", link)];
  }
  const [, start, size, name] = http;
  const anchor = element("a", { href: start + encodeURIComponent(name), target: "_blank" }, link);
  return [cell("name", name), cell("number", sizeText(size)), cell("link", anchor)];
}

let latestSearch = 0;
async function findLinks() {
  const thisSearch = ++latestSearch;
  // The folders come escaped from the server.
  const pairs = [...new FormData(search)].map(([key, value]) => `${key}=${key === "nkey" ? escapeGbk(value) : value}`);
  const links = await load("links.txt", pairs.join("&"));
  if (thisSearch !== latestSearch) {
    return;
  }
  byId("no-address").hidden = !links.some(([link]) => /^http:\/\/:|^ZELK:\/\/\d+\|\|/.test(link));
  fill("link-rows", links, linkCells);
}

function showSearchFields() {
  all("[data-case]").forEach((label) => (label.hidden = label.dataset.case !== search.ncase.value));
}

async function showLinks() {
  const folders = await load("choices.txt");
  search.npaths.replaceChildren(...folders.map(([escapedPath, path]) => new Option(path, escapedPath)));
  await findLinks();
}

async function showUploads(query) {
  const names = (await load("uploads.txt", query)).map(([name]) => name);
  const move = (name) => async () => {
    const left = await showUploads(`filename=${escapeGbk(name)}`);
    notify(left.includes(name) ? `无法移入“${name}”，发布目录中可能已有同名文件。` : `“${name}”已移入发布目录。`);
  };
  fill("upload-rows", names, (name) => [cell("name", name), cell("actions", button("移入并发布", move(name), "primary"))]);
  byId("move-all").disabled = names.length === 0;
  return names;
}

async function moveAllUploads() {
  const left = await showUploads("type=1");
  notify(left.length ? `有 ${left.length} 个文件未能移入。` : "全部文件已移入发布目录。");
}

const views = new Map(Object.entries({ status: showStatus, folders: showFolders, links: showLinks, uploads: showUploads }));

// Nothing refreshes by itself: a page left open must not keep its session alive.
function showView() {
  const view = views.has(location.hash.slice(1)) ? location.hash.slice(1) : "status";
  all("tbody").forEach((rows) => rows.replaceChildren());
  all("[data-view]").forEach((section) => (section.hidden = section.dataset.view !== view));
  all("nav a").forEach((link) => link.classList.toggle("current", link.hash === `#${view}`));
  views.get(view)();
}

const today = new Date(Date.now() - new Date().getTimezoneOffset() * 60000).toISOString().slice(0, 10);
search.starttime.value = search.endtime.value = today;
search.ncase.onchange = showSearchFields;
search.onsubmit = (event) => {
  event.preventDefault();
  findLinks();
};
byId("move-all").onclick = moveAllUploads;
all("nav a").forEach((link) => (link.onclick = () => void (link.hash && link.hash === location.hash && showView())));
window.onhashchange = showView;
showSearchFields();
showView();
