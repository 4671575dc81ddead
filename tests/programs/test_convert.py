#!/usr/bin/python3
"""gspec_convert: an edge list with any index base rewritten as a coordinate list
numbered from 1, the size line "(i20,i20,i20)" n, n, e and one entry line
"(i20,i20,F20.3)" i + 1 - base, j + 1 - base, 1.000 per edge record in file
order.  A serial program: run directly, no launcher.  Outputs are compared byte
for byte with lines built here; a failed run must leave an existing output as
it was and no temporary file behind."""
import os
import resource
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = pr.PROGRAMS["gspec_convert"]
OLD = "an older output, longer than the new one\n" * 40


def size_line(n, e):
    return "%20d%20d%20d\n" % (n, n, e)


def entry_line(i, j):
    return "%20d%20d%20s\n" % (i, j, "1.000")


def coo(n, e, pairs):
    return size_line(n, e) + "".join(entry_line(i, j) for i, j in pairs)


def convert(cwd, stdin, preexec=None):
    proc = subprocess.run([PROG], cwd=cwd, input=stdin.encode(), capture_output=True,
                          timeout=pr.TIMEOUT, preexec_fn=preexec)
    return proc


def describe(proc, stdin):
    return "stdin:\n%s\nexit status: %s\n--- stdout ---\n%s--- stderr ---\n%s" % (
        stdin, proc.returncode, proc.stdout.decode(errors="replace"),
        proc.stderr.decode(errors="replace"))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def leftovers(path):
    """Temporary files a conversion may have left in a directory."""
    return sorted(f for f in os.listdir(path) if f.startswith(".") and ".coo." in f)


class ConvertTest(unittest.TestCase):

    def check_success(self, wd, stdin, output, want, preexec=None):
        proc = convert(wd.path, stdin, preexec)
        self.assertEqual(proc.returncode, 0, describe(proc, stdin))
        self.assertEqual(proc.stdout, b"", describe(proc, stdin))
        self.assertEqual(proc.stderr, b"", describe(proc, stdin))
        self.assertEqual(read_bytes(wd.file(output)).decode(), want)
        self.assertEqual(leftovers(os.path.dirname(wd.file(output))), [])
        return proc

    def test_conversions(self):
        """Shift by 1 - base, counts copied, records kept in file order with repeats
        and loops, nothing read after the e-th record, free-form records, values
        beyond 32 bits after the shift written as they come."""
        big, small = 2147483647, -2147483648
        # label, input text, index base, expected output
        cases = [
            ("base 0", "3 2\n0 1\n1 2\n", 0, coo(3, 2, [(1, 2), (2, 3)])),
            ("base 1: zero written as it comes", "3 2\n0 1\n1 2\n", 1,
             coo(3, 2, [(0, 1), (1, 2)])),
            ("edge count 0, later lines unread", "5 0\n1 2\n", 1, size_line(5, 0)),
            ("negative edge count", "5 -3\n1 2\n", 1, size_line(5, -3)),
            ("negative node count copied", "-2 1\n1 1\n", 1, coo(-2, 1, [(1, 1)])),
            ("repeats and loops in file order", "4 5\n1 2\n3 3\n1 2\n2 1\n1 2\n", 1,
             coo(4, 5, [(1, 2), (3, 3), (1, 2), (2, 1), (1, 2)])),
            ("third value not read", "3 1\n1 2 0.5\n", 1, coo(3, 1, [(1, 2)])),
            ("lines after the last record never read", "3 1\n1 2\n2 3\nnot a record\n\0\n",
             1, coo(3, 1, [(1, 2)])),
            ("comma, tab, blank line, record over two lines",
             "3 3\n1,2\n\n2\t3\n3\n1 tail\n", 1, coo(3, 3, [(1, 2), (2, 3), (3, 1)])),
            ("header over two lines, signs", "3\n2\n+1 -1\n2 +3\n", 1,
             coo(3, 2, [(1, -1), (2, 3)])),
            ("CRLF line ends, no final line end", "3 2\r\n1 2\r\n2 3", 1,
             coo(3, 2, [(1, 2), (2, 3)])),
            ("nodes beyond n and below 1 not checked", "2 2\n7 -4\n0 0\n", 0,
             coo(2, 2, [(8, -3), (1, 1)])),
            ("base -5 beyond 32 bits", "2 1\n%d %d\n" % (big, small), -5,
             coo(2, 1, [(big + 6, small + 6)])),
            ("largest base", "2 1\n%d %d\n" % (big, small), big,
             coo(2, 1, [(1, small + 1 - big)])),
            ("smallest base", "2 1\n%d %d\n" % (big, small), small,
             coo(2, 1, [(big + 1 - small, 1)])),
        ]
        # Every digit count on both sides of each power of ten, both signs.
        widths = [0] + [v for k in range(1, 10) for v in (10 ** k - 1, 10 ** k)] + [big]
        values = widths + [-v for v in widths[1:]] + [small]
        pairs = list(zip(values, values[1:] + values[:1]))
        text = "9 %d\n" % len(pairs) + "".join("%d %d\n" % p for p in pairs)
        for base in (1, 0, 2):
            cases.append(("digit counts, base %d" % base, text, base,
                          coo(9, len(pairs), [(i + 1 - base, j + 1 - base) for i, j in pairs])))
        for label, text, base, want in cases:
            with self.subTest(case=label), pr.Workdir() as wd:
                wd.write("g.adj", text)
                self.check_success(wd, pr.params("g.adj", "g.coo", base), "g.coo", want)

    def test_karate(self):
        """The 156 records of the karate-club graph, numbered from 1."""
        with open(pr.data_file("karate.adj")) as f:
            tokens = [int(t) for t in f.read().split()]
        n, e = tokens[0], tokens[1]
        pairs = [(tokens[2 + 2 * k] + 1, tokens[3 + 2 * k] + 1) for k in range(e)]
        with pr.Workdir("karate.adj") as wd:
            self.check_success(wd, pr.params("karate.adj", "karate.coo", 0), "karate.coo",
                               coo(n, e, pairs))

    def test_output_replaced(self):
        """A longer existing output is replaced whole and keeps its permission bits;
        a new output gets 0666 less the umask; through a symbolic link (dangling or
        not) the file it leads to is written and the link stays."""
        want = coo(3, 2, [(1, 2), (2, 3)])
        stdin = pr.params("g.adj", "g.coo", 0)
        with pr.Workdir() as wd:
            wd.write("g.adj", "3 2\n0 1\n1 2\n")
            wd.write("g.coo", OLD)
            os.chmod(wd.file("g.coo"), 0o640)
            self.check_success(wd, stdin, "g.coo", want)
            self.assertEqual(stat.S_IMODE(os.stat(wd.file("g.coo")).st_mode), 0o640)

            os.remove(wd.file("g.coo"))
            self.check_success(wd, stdin, "g.coo", want, preexec=lambda: os.umask(0o027))
            self.assertEqual(stat.S_IMODE(os.stat(wd.file("g.coo")).st_mode), 0o640)

            for link, target in (("live.coo", "g.coo"), ("dangling.coo", "new.coo")):
                os.symlink(target, wd.file(link))
                self.check_success(wd, pr.params("g.adj", link, 0), target, want)
                self.assertTrue(os.path.islink(wd.file(link)), link)
                self.assertEqual(os.readlink(wd.file(link)), target)

    def test_names(self):
        """A name with a slash or a blank is taken whole when quoted; unquoted it ends
        at the slash.  A name is cut to its first 40 characters."""
        want = coo(3, 1, [(1, 2)])
        with pr.Workdir() as wd:
            os.mkdir(wd.file("my graphs"))
            wd.write("my graphs/g.adj", "3 1\n1 2\n")
            self.check_success(wd, pr.params("'my graphs/g.adj'", '"my graphs/g.coo"', 1),
                               "my graphs/g.coo", want)
            long_name = "n" * 40
            wd.write(long_name, "3 1\n1 2\n")
            self.check_success(wd, pr.params(long_name + ".adj", "x" * 40 + "yyyyy", 1),
                               "x" * 40, want)
            os.mkdir(wd.file("sub"))
            wd.write("sub/g.adj", "3 1\n1 2\n")
            proc = convert(wd.path, pr.params("sub/g.adj", "g.coo", 1))
            self.assertNotEqual(proc.returncode, 0, describe(proc, ""))
            self.assertIn("sub: cannot open the edge-list file", proc.stderr.decode())
            self.assertFalse(wd.exists("g.coo"))

    def test_failures(self):
        """Every failure: a non-zero exit, one message naming the file and line and
        what was expected, nothing on standard output, the existing output byte for
        byte as it was, no temporary file left."""
        good = "3 2\n0 1\n1 2\n"

        def fsize_limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)  # the program sets its own
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        # label, input text, stdin, output name, message parts, status, preexec
        cases = [
            ("no index base line", good, pr.params("g.adj", "g.coo"),
             "g.coo", ["standard input", "index_base", "integer"], 2, None),
            ("index base not an integer", good, pr.params("g.adj", "g.coo", "1.5"),
             "g.coo", ["standard input, line 3", "index_base", '"1.5"'], 2, None),
            ("empty output name", good, pr.params("g.adj", "''", 0),
             "g.coo", ["standard input, line 2", "output_file", "file name"], 2, None),
            ("missing input", None, pr.params("none.adj", "g.coo", 0),
             "g.coo", ["none.adj", "cannot open"], 2, None),
            ("empty input", "", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj", "header"], 2, None),
            ("comment line for a header", "% graph\n3 2\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj, line 1", "header", '"% graph"'], 2, None),
            ("edge count missing", "3\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj", "edge count"], 2, None),
            ("too few records", "3 4\n0 1\n1 2\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj", "2 of 4 edge records"], 2, None),
            ("malformed record", "3 3\n0 1\n1 x\n2 0\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj, line 3", "edge record 2", '"1 x"'], 2, None),
            ("value beyond 32 bits", "3 1\n1 2147483648\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj, line 2", "32-bit"], 2, None),
            ("decimal point", "3 1\n1.0 2\n", pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.adj, line 2", "edge record 1"], 2, None),
            ("output is the input", good, pr.params("g.adj", "g.adj", 0),
             "g.adj", ["standard input, line 2", "output_file", "input file"], 2, None),
            ("output is a directory", good, pr.params("g.adj", "outdir", 0),
             "outdir/keep.coo", ["outdir", "Is a directory"], 1, None),
            ("output directory missing", good, pr.params("g.adj", "'nodir/g.coo'", 0),
             "g.coo", ["nodir/g.coo", "No such file"], 1, None),
            ("write error: file size limit", good, pr.params("g.adj", "g.coo", 0),
             "g.coo", ["g.coo", "write error", "left as it was"], 1, fsize_limit),
        ]
        for label, text, stdin, output, parts, status, preexec in cases:
            with self.subTest(case=label), pr.Workdir() as wd:
                if text is not None:
                    wd.write("g.adj", text)
                os.mkdir(wd.file("outdir"))
                wd.write("outdir/keep.coo", OLD)
                if not wd.exists(output):
                    wd.write(output, OLD)
                before = {f: read_bytes(wd.file(f)) for f in ("g.adj", output) if wd.exists(f)}
                proc = convert(wd.path, stdin, preexec)
                info = describe(proc, stdin)
                self.assertEqual(proc.returncode, status, info)
                self.assertEqual(proc.stdout, b"", info)
                message = proc.stderr.decode().splitlines()
                self.assertEqual(len(message), 1, info)
                self.assertTrue(message[0].startswith("gspec_convert: "), info)
                for part in parts:
                    self.assertIn(part, message[0], info)
                for f, data in before.items():
                    self.assertEqual(read_bytes(wd.file(f)), data, "%s changed\n%s" % (f, info))
                self.assertEqual(leftovers(wd.path), [], info)
                self.assertEqual(sorted(os.listdir(wd.file("outdir"))), ["keep.coo"], info)

    def test_device_output(self):
        """An output that is a device is written as it is: /dev/null takes a complete
        conversion, /dev/full ends with a write error."""
        with pr.Workdir() as wd:
            wd.write("g.adj", "3 2\n0 1\n1 2\n")
            proc = convert(wd.path, pr.params("g.adj", "'/dev/null'", 0))
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
            proc = convert(wd.path, pr.params("g.adj", "'/dev/full'", 0))
            self.assertEqual(proc.returncode, 1, describe(proc, ""))
            self.assertIn("/dev/full: write error", proc.stderr.decode())

    def test_terminated(self):
        """A conversion ended by SIGTERM part-way removes its temporary file and leaves
        the existing output as it was (the input is a pipe that stops after one record)."""
        with pr.Workdir() as wd:
            os.mkfifo(wd.file("g.adj"))
            wd.write("g.coo", OLD)
            proc = subprocess.Popen([PROG], cwd=wd.path, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            proc.stdin.write(pr.params("g.adj", "g.coo", 1).encode())
            proc.stdin.close()
            try:
                with open(wd.file("g.adj"), "w") as pipe:
                    pipe.write("3 5\n1 2\n")
                    pipe.flush()
                    for _ in range(1000):  # until the temporary file exists
                        if leftovers(wd.path) or proc.poll() is not None:
                            break
                        time.sleep(0.01)
                    self.assertEqual(len(leftovers(wd.path)), 1, os.listdir(wd.path))
                    proc.send_signal(signal.SIGTERM)
                    proc.wait(timeout=pr.TIMEOUT)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                proc.stdout.close()
                proc.stderr.close()
            self.assertEqual(proc.returncode, -signal.SIGTERM)
            self.assertEqual(leftovers(wd.path), [])
            self.assertEqual(wd.read("g.coo"), OLD)

    @unittest.skipIf(os.geteuid() == 0, "the superuser may write any file")
    def test_unwritable_output(self):
        """An existing output that the caller may not write is not replaced, even in a
        writable directory."""
        with pr.Workdir() as wd:
            wd.write("g.adj", "3 2\n0 1\n1 2\n")
            wd.write("g.coo", OLD)
            os.chmod(wd.file("g.coo"), 0o444)
            proc = convert(wd.path, pr.params("g.adj", "g.coo", 0))
            self.assertEqual(proc.returncode, 1, describe(proc, ""))
            self.assertIn("g.coo: cannot open the output file: Permission denied",
                          proc.stderr.decode())
            self.assertEqual(wd.read("g.coo"), OLD)
            self.assertEqual(leftovers(wd.path), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
