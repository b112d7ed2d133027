#!/usr/bin/env python3
"""Every relative link and image of the project's Markdown documents points
at a file that exists, and a link with an anchor at a heading of that file
(named as GitHub names it). Links in code are not links; links to the web
are not followed.

    tests/docs/check_links.py [ROOT]    (default: this repository)

Exit code 0 when every link resolves, 1 with one line per broken link.
Before the documents it checks itself on a small fixture, so that a checker
that finds nothing cannot pass."""

import os
import re
import sys
import tempfile

# The documents: the front pages, the change history and everything in docs/.
TOP = ("README.md", "README.ja.md", "CHANGELOG.md", os.path.join("tests", "e2e", "README.md"))

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def documents(root):
    found = [os.path.join(root, p) for p in TOP if os.path.isfile(os.path.join(root, p))]
    for folder, _, files in os.walk(os.path.join(root, "docs")):
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".md")]
    return found


def prose_lines(text):
    """(line number, line with its inline code removed, line) of the text
    outside fenced and indented code."""
    fence = None
    prev_blank = True
    in_indented = False
    for n, line in enumerate(text.split("\n"), 1):
        m = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            continue
        if m:
            fence = m.group(1)
            continue
        blank = not line.strip()
        # An indented block starts after a blank line and goes on while lines
        # stay indented or blank.
        if line.startswith("    ") and (prev_blank or in_indented):
            in_indented = True
            prev_blank = blank
            continue
        if not blank:
            in_indented = False
        prev_blank = blank
        yield n, re.sub(r"(`+).*?\1", "", line), line


def slug(heading):
    """The anchor GitHub gives a heading: the text as shown, lower case,
    without punctuation, blanks as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)   # links keep their text
    text = text.replace("`", "").replace("*", "")
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen, names = {}, set()
        with open(path, encoding="utf-8") as f:
            for _, _, line in prose_lines(f.read()):
                m = HEADING.match(line)
                if not m:
                    continue
                base = slug(m.group(2))
                k = seen.get(base, 0)
                seen[base] = k + 1
                names.add(base if k == 0 else "%s-%d" % (base, k))
        cache[path] = names
    return cache[path]


def broken_links(root):
    """[(document, line number, target, why)] for every link that does not
    resolve."""
    out = []
    for doc in documents(root):
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for n, line, _ in prose_lines(text):
            for m in LINK.finditer(line):
                target = m.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                    continue   # the web, mail: not followed
                where, _, anchor = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(doc), where)) if where else doc
                rel = os.path.relpath(doc, root)
                if not os.path.exists(path):
                    out.append((rel, n, target, "no such file"))
                elif not os.path.realpath(path).startswith(os.path.realpath(root) + os.sep):
                    out.append((rel, n, target, "outside the repository"))
                elif anchor and path.endswith(".md") and anchor not in anchors(path):
                    out.append((rel, n, target, "no heading with that anchor"))
    return out


# A fixture with one link of each kind and what the checker must say of it.
FIXTURE = {
    "README.md": "# Top\n\n## Two words: `code` here\n\n[ok](docs/a.md) [ok](#top)"
                 " [ok](#two-words-code-here) ![ok](docs/p.png)\n"
                 "[bad](docs/none.md) [bad](docs/a.md#nowhere) [bad](#nowhere)\n"
                 "`[not a link](none.md)` [web](https://example.com/x)\n\n"
                 "    [in code](none.md)\n\n```\n[in a fence](none.md)\n```\n",
    "docs/a.md": "# A\n\n## Same\n\n## Same\n\n[ok](../README.md#top) [ok](#same-1) [bad](../../outside.md)\n",
    "docs/p.png": "",
}
FIXTURE_BROKEN = {("README.md", "docs/none.md"), ("README.md", "docs/a.md#nowhere"),
                  ("README.md", "#nowhere"), ("docs/a.md", "../../outside.md")}


def self_check():
    with tempfile.TemporaryDirectory(prefix="rolvik-links-") as tmp:
        root = os.path.join(tmp, "repo")
        for name, text in FIXTURE.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(tmp, "outside.md"), "w") as f:
            f.write("# Outside\n")
        found = {(doc.replace(os.sep, "/"), target) for doc, _, target, _ in broken_links(root)}
    if found != FIXTURE_BROKEN:
        return "the checker's own fixture: expected broken %s, found %s" % (
            sorted(FIXTURE_BROKEN), sorted(found))
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    fault = self_check()
    if fault:
        print("FAIL  " + fault)
        return 1
    docs = documents(root)
    bad = broken_links(root)
    for doc, n, target, why in bad:
        print("%s:%d: %s: %s" % (doc, n, target, why))
    print("links: %d documents, %d broken" % (len(docs), len(bad)))
    return 1 if bad or not docs else 0


if __name__ == "__main__":
    sys.exit(main())
