#!/usr/bin/env python3
"""UTF-8 text with case ignored: textmason against the tools a user would try.

    bench/utf8_peers.py UTF8_BATCH DATA [--text-mb 100] [--files 2000] [--runs 3] [--cases ...]

UTF8_BATCH is this build's bench/utf8_batch (the batch run's own path for a list of UTF-8 rules);
DATA is where the corpus is made when missing: text.txt, some 100 MB of mixed Cyrillic, Latin with
accents and Greek (LF line breaks, some sentences in capitals or title case), and files/, small
UTF-8 pages of 1 to 20 KB. Cases: u1i and u20i (the text, one rule and twenty), uf20i (the files,
twenty rules). Peers: perl -CSD with /i and \\Q...\\E, GNU sed with the I flag in C.UTF-8, sd with
case-insensitive fixed strings (one call a rule), and Python's re with re.IGNORECASE.

Every tool's output is first checked against a reference model (each rule in turn, every
character compared by its simple case fold); the timed runs then go round the tools in turn, each
on a fresh copy on a tmpfs, and the table gives the median wall time, the least, the peak memory
of one run (`/usr/bin/time`) and whether the output was right.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUSSIAN = (
    "который были этот человек время жизнь город работа сегодня вопрос правительство школа "
    "история всегда проблема большой новый первый последний хороший говорить знать видеть "
    "думать сказать земля вода страна ребёнок лицо рука дорога книга окно слово решение "
    "программа развитие общество мнение мир главный ещё уже теперь здесь между через после"
).split()
LATIN = (
    "école élève déjà été très français garçon façade naïve crème brûlée Über müde schön "
    "Höhe Mädchen Übung señor niño mañana corazón pequeño acción información São "
    "coração não através Dvořák Žluťoučký příliš kůň čeština Łódź żółw źdźbło Ålesund smørbrød "
    "kærlighed café résumé fiancée déjà-vu"
).split()
GREEK = (
    "άνθρωπος ημέρα καλημέρα ευχαριστώ θάλασσα ιστορία φιλοσοφία δημοκρατία ελευθερία "
    "πόλη χρόνος γλώσσα μουσική επιστήμη ουρανός Αθήνα Ελλάδα νερό φως ψυχή"
).split()
ENGLISH = (
    "the of and to in is that for it as was with be by on not he this are or his from at which "
    "but have an they you were her all she there would their we him been has when who will"
).split()

# Twenty finds, each occurring throughout the text in every case form, none holding a character
# whose case folds differ between the tools (sigma, sharp s, dotted and dotless i).
RULES20 = [
    ("который", "каковой"), ("правительство", "власть"), ("école", "ÉCOLE"),
    ("français", "francais"), ("θάλασσα", "ΠΕΛΑΓΟΣ"), ("ημέρα", "μέρα"), ("история", "летопись"),
    ("Mädchen", "Maedchen"), ("mañana", "MAÑANA"), ("čeština", "cestina"), ("żółw", "zolw"),
    ("smørbrød", "smorrebrod"), ("φιλοσοφία", "φ."), ("ребёнок", "дитя"), ("дорога", "путь"),
    ("coração", "coracao"), ("müde", "MÜDE"), ("Ålesund", "Aalesund"), ("where", "WHERE"),
    ("общество", "социум"),
]
RULES1 = [("общество", "социум")]


def sentence(rng):
    pools = [RUSSIAN] * 4 + [LATIN] * 3 + [GREEK] * 2 + [ENGLISH] * 2
    words = []
    for _ in range(rng.randint(5, 16)):
        pool = pools[int(rng.random() * len(pools))]
        words.append(pool[int(rng.random() * len(pool))])
    text = " ".join(words)
    style = rng.random()
    if style < 0.05:
        text = text.upper()
    elif style < 0.12:
        text = " ".join(w[:1].upper() + w[1:] for w in words)
    else:
        text = text[:1].upper() + text[1:]
    return text + rng.choice([". ", ", ", "! ", "? ", "; "])


def paragraph(rng, size):
    out, line, total = [], "", 0
    while total < size:
        s = sentence(rng)
        for word in s.split(" "):
            if len(line) + len(word) > 80:
                out.append(line.rstrip() + "\n")
                total += len(out[-1].encode())
                line = ""
            line += word + " "
    out.append(line.rstrip() + "\n\n")
    return "".join(out)


def make_corpus(data, text_mb, files):
    os.makedirs(data, exist_ok=True)
    rng = random.Random(1)
    text_path = os.path.join(data, "text.txt")
    if not os.path.exists(text_path):
        target = text_mb * 1000 * 1000
        with open(text_path + ".part", "w", encoding="utf-8", newline="") as f:
            written = 0
            while written < target:
                p = paragraph(rng, rng.randint(300, 3000))
                f.write(p)
                written += len(p.encode())
        os.replace(text_path + ".part", text_path)
    folder = os.path.join(data, "files")
    if not os.path.exists(os.path.join(data, "files.lst")):
        os.makedirs(folder, exist_ok=True)
        names = []
        for n in range(files):
            name = "d%03d/page%05d.html" % (n // 100, n)
            os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
            body = paragraph(rng, rng.randint(1000, 20000))
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
                f.write('<html><head><meta charset="utf-8"></head><body>\n<p>' + body + "</p>\n")
            names.append(name)
        with open(os.path.join(data, "files.lst"), "w") as f:
            f.write("\n".join(names) + "\n")


def check_alphabet(texts, rules):
    """The reference folds each character by str.casefold, which is Unicode's simple case folding
    for every character whose full folding is one character: make sure no other is met."""
    chars = set()
    for t in texts:
        chars.update(t)
    for find, repl in rules:
        chars.update(find)
        chars.update(repl)
    odd = [c for c in chars if len(c.casefold()) != 1]
    if odd:
        sys.exit("characters beyond the reference's simple folding: %r" % odd)


def reference(text, rules):
    chars = set(text)
    for find, replacement in rules:
        chars.update(find + replacement)
    table = str.maketrans({c: c.casefold() for c in chars if c.casefold() != c})
    for find, replacement in rules:
        folded, pattern = text.translate(table), find.translate(table)
        out, position = [], 0
        while True:
            hit = folded.find(pattern, position)
            if hit < 0:
                break
            out.append(text[position:hit])
            out.append(replacement)
            position = hit + len(pattern)
        out.append(text[position:])
        text = "".join(out)
    return text


def write_rule_files(work, rules):
    tsv = os.path.join(work, "rules.tsv")
    with open(tsv, "w", encoding="utf-8", newline="") as f:
        for find, repl in rules:
            f.write(find + "\t" + repl + "\n")
    py = os.path.join(work, "replace.py")
    with open(py, "w", encoding="utf-8") as f:
        f.write(
            "import re, sys\n"
            "RULES = %r\n"
            "COMPILED = [(re.compile(re.escape(a), re.IGNORECASE), (lambda m, b=b: b))"
            " for a, b in RULES]\n"
            "for path in open(sys.argv[1], encoding='utf-8').read().split('\\n'):\n"
            "    if not path: continue\n"
            "    with open(path, encoding='utf-8', newline='') as f: text = f.read()\n"
            "    for pattern, repl in COMPILED: text = pattern.sub(repl, text)\n"
            "    with open(path, 'w', encoding='utf-8', newline='') as f: f.write(text)\n" % rules
        )
    perl = os.path.join(work, "replace.pl")
    with open(perl, "w", encoding="utf-8") as f:
        f.write("use utf8;\n")
        for find, repl in rules:
            f.write("s/\\Q%s\\E/%s/gi;\n" % (find, repl))
    sed = os.path.join(work, "replace.sed")
    with open(sed, "w", encoding="utf-8") as f:
        for find, repl in rules:
            f.write("s/%s/%s/gI\n" % (find, repl))
    return tsv, py, perl, sed


def commands(tool, utf8_batch, work, rules, list_path, paths):
    tsv, py, perl, sed = (os.path.join(work, "rules.tsv"), os.path.join(work, "replace.py"),
                          os.path.join(work, "replace.pl"), os.path.join(work, "replace.sed"))
    if tool == "textmason":
        return [[utf8_batch, list_path, tsv]]
    if tool == "perl":
        return [["perl", "-CSD", "-i", "-p", perl] + paths]
    if tool == "sed":
        return [["sed", "-i", "-f", sed] + paths]
    if tool == "sd":
        return [["sd", "-s", "-f", "i", find, repl] + paths for find, repl in rules]
    if tool == "python":
        return [[sys.executable, py, list_path]]
    raise ValueError(tool)


def run_once(cmds, env):
    start = time.perf_counter()
    peak = 0
    for cmd in cmds:
        out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        if out.returncode != 0:
            raise RuntimeError("%s failed: %s" % (cmd[0], out.stderr[-500:]))
        peak = max(peak, int(out.stderr.strip().splitlines()[-1]))
    return time.perf_counter() - start, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("utf8_batch")
    parser.add_argument("data")
    parser.add_argument("--text-mb", type=int, default=100)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cases", default="u1i u20i uf20i")
    parser.add_argument("--tools", default="textmason perl sed sd python")
    args = parser.parse_args()
    make_corpus(args.data, args.text_mb, args.files)
    tools = [t for t in args.tools.split() if t != "sd" or shutil.which("sd")]
    if "sd" in args.tools.split() and "sd" not in tools:
        print("sd is not installed: its rows are left out")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    utf8_batch = os.path.realpath(args.utf8_batch)
    data = os.path.realpath(args.data)
    with open(os.path.join(data, "files.lst")) as f:
        file_names = [line for line in f.read().split("\n") if line]
    print("| case | tool | median s | least s | peak MB | output |")
    print("|---|---|---|---|---|---|")
    for case in args.cases.split():
        rules = RULES1 if case == "u1i" else RULES20
        work = tempfile.mkdtemp(prefix="textmason-utf8-", dir="/dev/shm")
        try:
            write_rule_files(work, rules)
            if case.startswith("uf"):
                sources = [os.path.join(data, "files", n) for n in file_names]
            else:
                sources = [os.path.join(data, "text.txt")]
            originals = []
            for s in sources:
                with open(s, encoding="utf-8", newline="") as f:
                    originals.append(f.read())
            check_alphabet(originals, rules)
            expected = [reference(t, rules) for t in originals]
            copy = os.path.join(work, "copy")

            def prepare():
                shutil.rmtree(copy, ignore_errors=True)
                paths = []
                for n, s in enumerate(sources):
                    target = os.path.join(copy, "%05d" % n)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(s, target)
                    paths.append(target)
                list_path = os.path.join(work, "list")
                with open(list_path, "w") as f:
                    f.write("\n".join(paths) + "\n")
                return list_path, paths

            verdict, times, peaks = {}, {t: [] for t in tools}, {t: 0 for t in tools}
            for tool in tools:
                list_path, paths = prepare()
                run_once(commands(tool, utf8_batch, work, rules, list_path, paths), env)
                right = True
                for path, want in zip(paths, expected):
                    with open(path, encoding="utf-8", newline="") as f:
                        right = right and f.read() == want
                verdict[tool] = "ok" if right else "differs"
            for _ in range(args.runs):
                for tool in tools:
                    list_path, paths = prepare()
                    seconds, peak = run_once(
                        commands(tool, utf8_batch, work, rules, list_path, paths), env)
                    times[tool].append(seconds)
                    peaks[tool] = max(peaks[tool], peak)
            for tool in tools:
                print("| %s | %s | %.3f | %.3f | %.1f | %s |" % (
                    case, tool, statistics.median(times[tool]), min(times[tool]),
                    peaks[tool] / 1024, verdict[tool]), flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
