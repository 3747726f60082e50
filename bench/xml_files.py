#!/usr/bin/env python3
"""Judges XPath rules on real XML files: gathers the well-formed XML files under the given folders,
corrects copies of them with the batch run, and counts how many come back byte for byte (a rule
that changes nothing) and how many differ only inside the texts a rule changed (a rule that does).
With --memory it measures instead the peak memory of 1, 2, 4 and 8 XPath rules whose query is made
of names on a large document, and of as many whose query needs the whole document.

  bench/xml_files.py TEXTMASON [FOLDER...]          (default folder: /usr/share)
  bench/xml_files.py TEXTMASON --memory [MEGABYTES]  (default: 100)

The originals are only read; every run works on copies in a temporary folder."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.parsers.expat

SUFFIXES = (".xml", ".svg", ".xsd", ".xsl", ".xslt", ".xhtml", ".xbel", ".ui", ".policy",
            ".gschema.xml", ".page", ".docbook", ".rng", ".metainfo.xml")


def rules_list(rules):
    """The program's replace list file: (find, replace, query) in order, case counted."""
    def escape(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    items = "".join(
        "<Item><Find>%s</Find><Replace>%s</Replace><Checked>1</Checked><xPath>%s</xPath></Item>"
        % (escape(find), escape(replace), escape(query)) for find, replace, query in rules)
    return ('<?xml version="1.0" encoding="windows-1251"?>\n<List xml:space="preserve">'
            "<IgnoreCase>False</IgnoreCase><ReplaceIfContains/><ReplaceIfAbsent/>"
            "<DontReplaceIfContains/><DontReplaceIfAbsent/>" + items + "</List>")


def is_well_formed(data):
    parser = xml.parsers.expat.ParserCreate()
    parser.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    try:
        parser.Parse(data, True)
        return True
    except (xml.parsers.expat.ExpatError, ValueError):
        return False


def gather(folders):
    files = []
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                if not name.endswith(SUFFIXES) or os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if data and is_well_formed(data):
                    files.append((path, data))
    return files


def pieces(data):
    """The document cut into markup and texts (character data, CDATA content, attribute values):
    a list of (is_text, bytes). A coarse scanner for well-formed documents."""
    out = []
    i, n = 0, len(data)

    def markup(end):
        out.append((False, data[i:end]))
        return end

    while i < n:
        if data.startswith(b"<!--", i):
            i = markup(data.index(b"-->", i) + 3)
        elif data.startswith(b"<![CDATA[", i):
            close = data.index(b"]]>", i)
            i = markup(i + 9)
            out.append((True, data[i:close]))
            i = close
            i = markup(i + 3)
        elif data.startswith(b"<?", i):
            i = markup(data.index(b"?>", i) + 2)
        elif data.startswith(b"<!", i):
            j, depth = i + 2, 0
            while True:
                c = data[j:j + 1]
                if data.startswith(b"<!--", j):
                    j = data.index(b"-->", j) + 2
                elif data.startswith(b"<?", j):
                    j = data.index(b"?>", j) + 1
                elif c in (b'"', b"'"):
                    j = data.index(c, j + 1)
                elif c == b"[":
                    depth += 1
                elif c == b"]":
                    depth -= 1
                elif c == b">" and depth == 0:
                    break
                j += 1
            i = markup(j + 1)
        elif data.startswith(b"<", i):
            j = i + 1
            while data[j:j + 1] != b">":
                c = data[j:j + 1]
                if c in (b'"', b"'"):
                    i = markup(j + 1)
                    j = data.index(c, i)
                    out.append((True, data[i:j]))
                    i = j
                j += 1
            i = markup(j + 1)
        else:
            j = data.find(b"<", i)
            j = n if j < 0 else j
            out.append((True, data[i:j]))
            i = j
    return out


def differs_only_in_texts(before, after):
    try:
        a, b = pieces(before), pieces(after)
    except ValueError:
        return False
    return len(a) == len(b) and all(
        x[0] == y[0] and (x[0] or x[1] == y[1]) for x, y in zip(a, b))


def batch(textmason, work, names, rules):
    with open(os.path.join(work, "files.txt"), "w") as f:
        f.write("".join(name + "\n" for name in names))
    with open(os.path.join(work, "rules.lst"), "w", encoding="cp1251") as f:
        f.write(rules_list(rules))
    run = subprocess.run([textmason, os.path.join(work, "files.txt"),
                          os.path.join(work, "rules.lst")], capture_output=True, text=True)
    return run.returncode, run.stderr.strip()


def judge(textmason, folders):
    files = gather(folders)
    print("%d well-formed XML files under %s" % (len(files), " ".join(folders)))
    cases = [("a rule on //* that changes nothing", [("\u0436no such text\u0436", "x", "//*")]),
             ("w by W on //*", [("w", "W", "//*")])]
    for title, rules in cases:
        work = tempfile.mkdtemp(prefix="textmason-xml-")
        try:
            names = []
            for index, (path, data) in enumerate(files):
                name = os.path.join(work, "%05d-%s" % (index, os.path.basename(path)))
                with open(name, "wb") as f:
                    f.write(data)
                names.append(name)
            status, errors = batch(textmason, work, names, rules)
            same = only_texts = 0
            others = []
            for name, (path, data) in zip(names, files):
                with open(name, "rb") as f:
                    result = f.read()
                if result == data:
                    same += 1
                elif differs_only_in_texts(data, result):
                    only_texts += 1
                else:
                    others.append(path)
            print("%s: exit status %d%s" % (title, status, ": " + errors if errors else ""))
            print("  byte for byte:            %5d" % same)
            print("  differ only inside texts: %5d" % only_texts)
            print("  differ elsewhere:         %5d" % len(others))
            for path in others[:20]:
                print("    " + path)
        finally:
            shutil.rmtree(work)


def big_document(path, megabytes):
    line = ('  <item id="%07d" kind="word">a text with w and more words, twice w</item>\n')
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<list>\n')
        size, i = 0, 0
        while size < megabytes << 20:
            chunk = "".join(line % (i + k) for k in range(1000))
            f.write(chunk)
            size += len(chunk)
            i += 1000
        f.write("</list>\n")


def peak_memory(textmason, work, document, rules):
    """Peak memory in MB and wall time of one batch run of `rules` on a copy of `document`."""
    shutil.copy(document, document + ".work")
    with open(os.path.join(work, "files.txt"), "w") as f:
        f.write(document + ".work\n")
    with open(os.path.join(work, "rules.lst"), "w", encoding="cp1251") as f:
        f.write(rules_list(rules))
    run = subprocess.run(["/usr/bin/time", "-v", textmason, os.path.join(work, "files.txt"),
                          os.path.join(work, "rules.lst")], capture_output=True, text=True)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    seconds = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", run.stderr).group(1)
    return peak >> 10, seconds, run.returncode


def memory(textmason, megabytes):
    work = tempfile.mkdtemp(prefix="textmason-memory-")
    try:
        document = os.path.join(work, "big.xml")
        big_document(document, megabytes)
        original = os.path.getsize(document) >> 20
        # Queries made of names are answered piece by piece ("//item" as long as the root element
        # is no item); "//*/item" selects the same elements but needs the whole document.
        for query in ("//list/item", "//item", "//*/item"):
            print("a document of %d MB, w by W and back in turn on %s" % (original, query))
            for count in (1, 2, 4, 8):
                rules = [("w", "W", query) if k % 2 == 0 else ("W", "w", query)
                         for k in range(count)]
                peak, seconds, status = peak_memory(textmason, work, document, rules)
                print("  %d XPath rule(s): peak %5d MB (%.1f x the file), %s, exit status %d"
                      % (count, peak, peak / original, seconds, status))
    finally:
        shutil.rmtree(work)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    textmason = os.path.abspath(argv[1])
    if len(argv) > 2 and argv[2] == "--memory":
        memory(textmason, int(argv[3]) if len(argv) > 3 else 100)
    else:
        judge(textmason, argv[2:] or ["/usr/share"])


if __name__ == "__main__":
    main(sys.argv)
