#!/usr/bin/env python3
"""Long rule lists on the benchmark kit's 100 MB text, timed against the kit's own cases.

Usage: bench/long_lists.py KIT DATA [--out DIR] [--runs N] [--binary NAME=PATH ...]
                           [--cases CASE,...] [--perl] [--min-word N]

KIT holds the kit's gen_corpus.py and rulesets.py; DATA is its corpus (made when missing). The
lists are written to DIR/lists (default DATA/long-lists) once and reused.

A list "NkP" has N rules of which P per cent have a find that occurs in the text (a word of it,
at least --min-word letters long, replaced by the word with its first two letters swapped); the
finds of the others are words of the text with one letter doubled or one added (two such changes
for some, in lists too long for one), chosen so that
they occur neither in the text nor in anything the replacing rules make of it. The matching rules
are spread evenly through the list.

Cases: t1i, t20i, f20i (the kit's, ignoring case: its r1/r20 lists on text.txt and on the first
2000 small files) and 1k1, 10k1, 100k1, 1k10, 1m1 (text.txt with such a list). Every run works on
a fresh copy on a tmpfs when one is mounted. The table gives the median wall time of the runs,
min-max, that median over the median of t20i of the same binary, the peak resident memory, and
for the long lists the limit of the memory target (2.5 times the file plus 300 bytes a rule).
Peak memory is measured with /usr/bin/time (Debian package "time").
With --perl the 1k1 list also runs once through perl (one s///gi a rule, in a Windows-1251
locale) for the speed ratio. Outputs of all binaries are compared with each other.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENC = "cp1251"
LETTERS = re.compile(rb"[A-Za-z\xA8\xB8\xC0-\xFF]+")
LIST_CASES = {"1k1": (1000, 1), "10k1": (10000, 1), "100k1": (100000, 1), "1k10": (1000, 10),
              "1m1": (1000000, 1)}
KIT_CASES = {"t1i": ("text", "r1"), "t20i": ("text", "r20"), "f20i": ("files", "r20")}


def upper_table():
    """The program's case rule for Windows-1251: a byte's upper-case character when the code
    page holds it as one byte, else the byte itself."""
    table = bytearray(range(256))
    for b in range(256):
        try:
            up = bytes([b]).decode(ENC).upper().encode(ENC)
        except (UnicodeDecodeError, UnicodeEncodeError):
            continue
        if len(up) == 1:
            table[b] = up[0]
    return bytes(table)


UPPER = upper_table()


def substrings(word):
    return {word[i:j] for i in range(len(word)) for j in range(i + 1, len(word) + 1)}


def letter_runs(path):
    """Every distinct run of letters of the text, as it is written."""
    with open(path, "rb") as f:
        return set(LETTERS.findall(f.read()))


def build_list(runs, count, percent, min_word, seed=1):
    """(find, replacement) pairs as bytes: `percent` per cent matching, spread evenly."""
    rng = random.Random(seed)
    words = sorted({r.lower() for r in runs if len(r) >= min_word}, key=lambda w: w.translate(UPPER))
    rng.shuffle(words)
    matching = max(1, count * percent // 100)
    pairs_matching = []
    for i in range(matching):
        w = words[i % len(words)]
        pairs_matching.append((w, w[1:2] + w[0:1] + w[2:]))
    # What the matching rules can make of the text: every run after each rule that changes it,
    # compared in upper case (a find of letters only can occur only inside a run of letters).
    folded_rules = [(f.translate(UPPER), r.translate(UPPER)) for f, r in pairs_matching]
    forbidden = set()
    for form in {run.translate(UPPER) for run in runs}:
        forbidden |= substrings(form)
        for find, repl in folded_rules:
            if find in form:
                form = form.replace(find, repl)
                forbidden |= substrings(form)
    alphabet_latin = b"abcdefghijklmnopqrstuvwxyz"
    alphabet_cyr = bytes(range(0xE0, 0x100))
    others, seen = [], set()
    while len(others) < count - matching:
        w = bytearray(rng.choice(words))
        # one change, or two once long lists have used up most words changed once
        for _ in range(1 if len(others) < 20000 or rng.random() < 0.5 else 2):
            at = rng.randrange(len(w) + 1)
            if rng.random() < 0.5 and at < len(w):
                w.insert(at, w[at])  # a letter doubled
            else:
                w.insert(at, rng.choice(alphabet_cyr if w[0] >= 0xC0 else alphabet_latin))
        key = bytes(w).translate(UPPER)
        if key in forbidden or key in seen:
            continue
        seen.add(key)
        others.append((bytes(w), bytes(w[:-1])))
    rules, step = [], count / matching
    nexts = [int(i * step) for i in range(matching)]
    mi = oi = 0
    for i in range(count):
        if mi < matching and nexts[mi] == i:
            rules.append(pairs_matching[mi])
            mi += 1
        else:
            rules.append(others[oi])
            oi += 1
    return rules


def write_lst(path, rules):
    items = b"".join(b"<Item><Find>%s</Find><Replace>%s</Replace><Checked>1</Checked><xPath/></Item>"
                     % (f, r) for f, r in rules)
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="windows-1251"?>\r\n<List xml:space="preserve">'
                b"<IgnoreCase>True</IgnoreCase><ReplaceIfContains/><ReplaceIfAbsent/>"
                b"<DontReplaceIfContains/><DontReplaceIfAbsent/>" + items + b"</List>\r\n")


def write_perl(path, rules):
    def lit(b):
        return b"".join(bytes([c]) if (48 <= c <= 57 or 65 <= c <= 90 or 97 <= c <= 122 or c >= 128)
                        else b"\\x{%02x}" % c for c in b)
    init = (b"BEGIN { @f = (" + b", ".join(b'"' + lit(f) + b'"' for f, _ in rules) + b"); @r = ("
            + b", ".join(b'"' + lit(r) + b'"' for _, r in rules) + b"); }\n")
    body = b"\n".join(b"s/\\Q$f[%d]\\E/$r[%d]/gi;" % (i, i) for i in range(len(rules)))
    with open(path, "wb") as f:
        f.write(init + body + b"\n")


def scratch_root():
    for m in ("/dev/shm", "/run/shm"):
        if os.path.isdir(m) and os.access(m, os.W_OK) and shutil.disk_usage(m).free > 2 << 30:
            return m
    return None


def timed(argv, env=None):
    """Wall time and peak resident memory (KB) of one run. The peak is taken by /usr/bin/time:
    a child's own figure would start from this script's size, which it has until it execs."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, env=env,
                                 stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        if status != 0:
            raise RuntimeError("%s ended with status %d" % (argv[0], status))
        return wall, int(peak.read().split()[-1])


def digest(paths):
    h = hashlib.md5()
    for p in paths:
        with open(p, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


class Case:
    def __init__(self, name, kind, lst, rule_count):
        self.name, self.kind, self.lst, self.rule_count = name, kind, lst, rule_count


def prepare(args):
    data = os.path.abspath(args.data)
    if not os.path.exists(os.path.join(data, "MANIFEST")):
        subprocess.check_call([sys.executable, os.path.join(args.kit, "gen_corpus.py"), data])
    out = os.path.abspath(args.out or os.path.join(data, "long-lists"))
    lists = os.path.join(out, "lists")
    os.makedirs(lists, exist_ok=True)
    subprocess.check_call([sys.executable, os.path.join(args.kit, "rulesets.py"), lists],
                          stdout=subprocess.DEVNULL)
    cases, runs = [], None
    for name in args.cases:
        if name in KIT_CASES:
            kind, rs = KIT_CASES[name]
            cases.append(Case(name, kind, os.path.join(lists, rs + ".lst"), 20 if rs == "r20" else 1))
            continue
        count, percent = LIST_CASES[name]
        lst = os.path.join(lists, "%s-min%d.lst" % (name, args.min_word))
        if not os.path.exists(lst):
            if runs is None:
                print("reading the words of the text ...", file=sys.stderr)
                runs = letter_runs(os.path.join(data, "text.txt"))
            print("building list %s ..." % name, file=sys.stderr)
            rules = build_list(runs, count, percent, args.min_word)
            write_lst(lst, rules)
            write_perl(lst[:-4] + ".pl", rules)
        cases.append(Case(name, "text", lst, count))
    return data, out, cases


def run_case(case, binary, data, work, runs):
    """Times `runs` runs of one binary on one case; returns times, peak KB and output digest."""
    with open(os.path.join(data, "files.lst"), "rb") as f:
        small = [line.decode() for line in f.read().splitlines()[:2000]]
    times, peak = [], 0
    for _ in range(runs):
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        if case.kind == "text":
            shutil.copyfile(os.path.join(data, "text.txt"), os.path.join(work, "text.txt"))
            targets = [os.path.join(work, "text.txt")]
        else:
            targets = []
            for path in small:
                dest = os.path.join(work, os.path.relpath(path, os.path.join(data, "files")))
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                shutil.copyfile(path, dest)
                targets.append(dest)
        listing = os.path.join(work, "files.txt")
        with open(listing, "w") as f:
            f.write("".join(t + "\n" for t in targets))
        subprocess.check_call(["sync"])
        wall, kb = timed([binary, listing, case.lst])
        times.append(wall)
        peak = max(peak, kb)
    return times, peak, digest(targets)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("kit")
    parser.add_argument("data")
    parser.add_argument("--out")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--binary", action="append", default=[],
                        help="NAME=PATH of a textmason executable (default: build/textmason)")
    parser.add_argument("--cases", default="t1i,t20i,f20i,1k1,10k1,100k1,1k10")
    parser.add_argument("--perl", action="store_true")
    parser.add_argument("--min-word", type=int, default=3)
    args = parser.parse_args()
    args.cases = args.cases.split(",")
    # t20i first: every other case is given as a multiple of it
    args.cases = ["t20i"] + [c for c in args.cases if c != "t20i"]
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    binaries = [b.split("=", 1) for b in args.binary] or [["textmason", os.path.join(here, "build", "textmason")]]

    data, out, cases = prepare(args)
    work_root = tempfile.mkdtemp(prefix="long-lists-", dir=scratch_root() or out)
    work = os.path.join(work_root, "w")
    file_mb = os.path.getsize(os.path.join(data, "text.txt")) / 1e6
    rows, digests = [], {}
    try:
        for bname, path in binaries:
            t20 = None
            for case in cases:
                times, peak, dig = run_case(case, os.path.abspath(path), data, work, args.runs)
                med = statistics.median(times)
                if case.name == "t20i":
                    t20 = med
                digests.setdefault(case.name, {})[bname] = dig
                rows.append((bname, case, med, min(times), max(times), peak, t20))
                print("%-10s %-6s %7.3f s  peak %7.1f MB" % (bname, case.name, med, peak / 1024),
                      file=sys.stderr)
        perl_time = None
        if args.perl and "1k1" in args.cases:
            case = next(c for c in cases if c.name == "1k1")
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            target = os.path.join(work, "text.txt")
            shutil.copyfile(os.path.join(data, "text.txt"), target)
            env = dict(os.environ, LC_ALL="ru_RU.cp1251")
            perl_time, _ = timed(["perl", "-Mlocale", "-pi", case.lst[:-4] + ".pl", target], env)
    finally:
        shutil.rmtree(work_root, ignore_errors=True)

    print("| binary | case | rules | median s | min-max s | x t20i | peak MB | memory limit MB |")
    print("|---|---|---|---|---|---|---|---|")
    for bname, case, med, lo, hi, peak, t20 in rows:
        limit = "%.0f" % (2.5 * file_mb + 300 * case.rule_count / 1e6) if case.name in LIST_CASES else ""
        print("| %s | %s | %d | %.3f | %.3f-%.3f | %.2f | %.1f | %s |"
              % (bname, case.name, case.rule_count, med, lo, hi, med / t20, peak / 1024, limit))
    if perl_time is not None:
        print("\nperl, 1k1 list, one run: %.1f s" % perl_time)
    for name, by_binary in digests.items():
        if len(set(by_binary.values())) > 1:
            print("outputs differ for %s: %s" % (name, by_binary))


if __name__ == "__main__":
    main()
