// resolve_links.js CORPUS REPORT BASEURL: resolves every href of the
// report's two lists as a browser would, against the report's own address,
// and fails on any that leaves the site (search terms) or is no http,
// https or ftp page with a host (failed files), or on a "link" case left
// unlinked.
const fs = require("fs");
const [corpusFile, reportFile, base] = process.argv.slice(2);
const reportUrl = "http://report.example/stats/report.html";
// A base without a scheme takes the report's, as the browser gives it.
const siteOrigin = new URL(base || reportUrl, reportUrl).origin;

const cases = fs.readFileSync(corpusFile, "latin1").split("\n").filter((l) => l && !l.startsWith("#"))
  .map((l, i) => { const [list, expect, value] = l.split("\t"); return { n: i + 1, list, expect, value }; });

// The attribute value as the browser reads it.
const decode = (text) => text.replace(/&(amp|quot|lt|gt|#39);/g, (_, name) =>
  ({ amp: "&", quot: "\"", lt: "<", gt: ">", "#39": "'" })[name]);

const hrefs = new Map();  // item -> href
for (const line of fs.readFileSync(reportFile, "latin1").split("\n")) {
  const link = line.match(/^ +1: <a href="([^"]*)">(.*)<\/a>$/);
  if (link) hrefs.set(link[2], decode(link[1]));
}

let failures = 0;
const fail = (c, why) => { console.log(`${c.list} case ${c.n} (${JSON.stringify(c.value)}): ${why}`); failures++; };
for (const c of cases) {
  const item = c.list === "search" ? `term ${c.n}` : `/failed/${c.n}.html`;
  const href = hrefs.get(item);
  if (href === undefined) {
    if (c.expect === "link") fail(c, "not linked");
    continue;
  }
  let url;
  try {
    url = new URL(href, reportUrl);
  } catch (e) {
    fail(c, `href ${JSON.stringify(href)} does not parse`);
    continue;
  }
  if (c.list === "search" && url.origin !== siteOrigin) fail(c, `href ${JSON.stringify(href)} leaves for ${url.origin}`);
  if (c.list === "failure" && (!["http:", "https:", "ftp:"].includes(url.protocol) || url.hostname === ""))
    fail(c, `href ${JSON.stringify(href)} is no http, https or ftp page`);
}
process.exit(failures === 0 ? 0 : 1);
