#!/usr/bin/env python3
"""kvtana --report end to end, checked against oracles of its own:

- frame byte totals against the frame index read straight from the file
  (the container layout, parsed here), and the parts adding up to them;
- block types of a frame that repeats the one before: only copies;
- PSNR against the source clip recomputed here from orvoconv's decoded
  pixels and the clip's frames as PNG stills (read with Pillow);
- damaged movies, bad clips and bad command lines: a message and the
  designed exit code, never a crash.

Usage: kvtana_report_test.py BIN_DIR
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
from html.parser import HTMLParser

from PIL import Image

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("FW_BIN_DIR", "build/bin")
W, H = 96, 64


def write_y4m(path, frames, moving=True):
    """A textured background with a bright square; the square moves by 3
    pixels a frame unless `moving` is off (then every frame is the same)."""
    bg = [[(x * 3 + y * 2 + (x * y) % 17) % 256 for x in range(W)] for y in range(H)]
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F15:1 Ip A1:1 C420jpeg\n" % (W, H))
        for k in range(frames):
            f.write(b"FRAME\n")
            shift = 3 * k if moving else 0
            luma = bytearray()
            for y in range(H):
                for x in range(W):
                    inside = 10 + shift <= x < 30 + shift and 20 <= y < 40
                    luma.append(230 if inside else bg[y][x])
            f.write(bytes(luma))
            f.write(bytes([100 + (k * 5 if moving else 0)] * ((W // 2) * (H // 2))))
            f.write(bytes([140] * ((W // 2) * (H // 2))))


def write_wav(path, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        n = int(22050 * seconds)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.05))) for i in range(n)))


def run(*args):
    return subprocess.run([os.path.join(BIN, args[0]), *args[1:]], capture_output=True, text=True,
                          timeout=300)


def index_of(path, offset=0):
    """(packet sizes, key flags) straight from the file's header and index."""
    with open(path, "rb") as f:
        f.seek(offset)
        head = f.read(44)
        frames, tracks = struct.unpack_from("<I", head, 8)[0], struct.unpack_from("<I", head, 40)[0]
        f.seek(offset + 44 + 12 * tracks)
        idx = struct.unpack("<%dI" % (frames + 1), f.read(4 * (frames + 1)))
    sizes = [(idx[k + 1] & ~1) - (idx[k] & ~1) for k in range(frames)]
    keys = [bool(idx[k] & 1) for k in range(frames)]
    return sizes, keys


class FrameTable(HTMLParser):
    """The rows of <table id="frames">, as dicts keyed by the cells' data-key."""

    def __init__(self):
        super().__init__()
        self.rows, self.in_table, self.key, self.row = [], False, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and a.get("id") == "frames":
            self.in_table = True
        elif self.in_table and tag == "tr":
            self.row = {}
        elif self.in_table and tag == "td":
            self.key = a.get("data-key")

    def handle_endtag(self, tag):
        if tag == "table":
            self.in_table = False
        elif tag == "tr" and self.row:
            self.rows.append(self.row)
            self.row = None
        elif tag == "td":
            self.key = None

    def handle_data(self, data):
        if self.key and self.row is not None:
            self.row[self.key] = self.row.get(self.key, "") + data


def report_rows(path):
    p = FrameTable()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    return p.rows


def psnr(a, b):
    if a == b:
        return math.inf
    return 10 * math.log10(255 * 255 / (sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)))


class KvtanaReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = cls.tmp.name
        write_y4m(os.path.join(d, "clip.y4m"), 12)
        write_y4m(os.path.join(d, "still.y4m"), 3, moving=False)
        write_wav(os.path.join(d, "tone.wav"), 1.5)
        for args in (("orvo", "clip.y4m", "clip.orv", "/k6", "/o"),
                     ("orvo", "still.y4m", "still.orv", "/o"),
                     ("orvomix", "clip.orv", "tone.wav", "sound.orv", "/o")):
            r = run(args[0], *[os.path.join(d, a) if "." in a else a for a in args[1:]])
            assert r.returncode == 0, r.stderr

    def path(self, name):
        return os.path.join(self.dir, name)

    def report(self, movie, *extra):
        out = self.path("report.html")
        if os.path.exists(out):
            os.remove(out)
        r = run("kvtana", movie, "--report", out, *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        return report_rows(out)

    def test_frame_bytes_equal_the_index(self):
        program = self.path("program.bin")
        with open(program, "wb") as f:
            f.write(b"\x7fELF" + bytes(4092))
            with open(self.path("sound.orv"), "rb") as m:
                f.write(m.read())
        cases = [("clip.orv", self.path("clip.orv"), 0),
                 ("with sound", self.path("sound.orv"), 0),
                 ("plain file as name|0", self.path("sound.orv") + "|0", 0),
                 ("inside a program", program + "|4096", 4096)]
        for name, movie, offset in cases:
            with self.subTest(name):
                sizes, keys = index_of(movie.split("|")[0], offset)
                rows = self.report(movie)
                self.assertEqual([int(r["bytes"]) for r in rows], sizes)
                self.assertEqual([r["key"] == "yes" for r in rows], keys)
                for r in rows:
                    parts = sum(int(r[k]) for k in ("sound", "alpha", "y", "cr", "cb"))
                    self.assertEqual(parts, int(r["bytes"]))
                has_sound = any(int(r["sound"]) > 0 for r in rows)
                self.assertEqual(has_sound, name != "clip.orv")

    def test_a_repeated_frame_is_only_copies(self):
        rows = self.report(self.path("still.orv"))
        blocks = (W // 8) * (H // 8)
        self.assertEqual(rows[0]["key"], "yes")
        for r in rows[1:]:
            copies = int(r["SKIP"]) + int(r["MOTION"])
            self.assertEqual(copies, blocks, r)
        # The key frame has no block that reads a reference.
        for t in ("SKIP", "MOTION", "RESIDUE", "INTER"):
            self.assertEqual(rows[0][t], "0")

    def test_psnr_matches_decoded_pixels(self):
        rows = self.report(self.path("clip.orv"), "--source", self.path("clip.y4m"))
        r = run("orvoconv", self.path("clip.orv"), self.path("decoded.bgra"), "/o")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run("orvoconv", self.path("clip.y4m"), self.path("src.png"), "/o")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("decoded.bgra"), "rb") as f:
            decoded = f.read()
        frame_bytes = W * H * 4
        self.assertEqual(len(decoded), frame_bytes * len(rows))
        for k, row in enumerate(rows):
            with self.subTest(frame=k + 1):
                src = Image.open(self.path("src%02d.png" % k)).convert("RGB").tobytes()
                dec = decoded[k * frame_bytes:(k + 1) * frame_bytes]
                rgb_dec = bytes(v for i in range(0, len(dec), 4) for v in (dec[i + 2], dec[i + 1], dec[i]))
                luma = lambda px: [0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2]
                                   for i in range(0, len(px), 3)]
                want_y = psnr(luma(rgb_dec), luma(src))
                want = psnr(list(rgb_dec), list(src))
                self.assertAlmostEqual(float(row["psnr_y"]), want_y, delta=0.0006)
                self.assertAlmostEqual(float(row["psnr"]), want, delta=0.0006)

    def test_damaged_movies_fail_with_a_message(self):
        with open(self.path("clip.orv"), "rb") as f:
            good = bytearray(f.read())
        sizes, _ = index_of(self.path("clip.orv"))
        first = 44 + 4 * (len(sizes) + 1)

        def patched(offset, value):
            b = bytearray(good)
            struct.pack_into("<I", b, offset, value)
            return bytes(b)

        garbage = bytearray(good)
        for i in range(first + sizes[0] + 8, first + sizes[0] + 200):
            garbage[i] ^= 0x5A
        cases = [
            ("not an Orvo file", b"RIFF" + bytes(200), "Not a Orvo file"),
            ("no frames", patched(8, 0), "compressed frames"),
            ("cut inside the header", bytes(good[:30]), "Not a Orvo file"),
            ("cut inside the last frame", bytes(good[:-100]), "damaged"),
            ("index past the end", patched(44 + 4 * 3, len(good) + 64), "damaged"),
            ("huge picture", patched(20, 0x7FFFFFFF), "damaged"),
            ("Y length past the packet", patched(first, 0x7FFFFFF0), "Frame 1"),
            ("scrambled second frame", bytes(garbage), "Frame 2"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                movie = self.path("damaged.orv")
                with open(movie, "wb") as f:
                    f.write(data)
                r = run("kvtana", movie, "--report", self.path("damaged.html"))
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(message, r.stderr)

    def test_random_damage_never_crashes(self):
        """Bytes flipped anywhere in a movie with sound: a page or a message,
        exit code 0 or 1, never a signal."""
        import random
        with open(self.path("sound.orv"), "rb") as f:
            good = f.read()
        rng = random.Random(7)
        for case in range(24):
            data = bytearray(good)
            for _ in range(rng.choice((1, 4, 32))):
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            with self.subTest(case=case):
                movie = self.path("mutated.orv")
                with open(movie, "wb") as f:
                    f.write(data)
                r = run("kvtana", movie, "--report", self.path("mutated.html"), "--frame", "3")
                self.assertIn(r.returncode, (0, 1), r.stderr)
                if r.returncode == 1:
                    self.assertIn("kvtana: ", r.stderr)

    def test_bad_sources_and_arguments(self):
        cases = [
            ("missing movie", [self.path("none.orv")], 1, "Error opening file"),
            ("offset past the program", [self.path("clip.orv") + "|99999999"], 1, "no movie at offset"),
            ("source of another size", [self.path("clip.orv"), "/s", self.path("small00.png")], 1,
             "no picture quality"),
            ("missing source", [self.path("clip.orv"), "--source", self.path("none.y4m")], 1, "source"),
            ("no movie", ["--report", self.path("x.html")], 2, "No movie"),
            ("two movies", [self.path("clip.orv"), self.path("still.orv")], 2, "one too many"),
            ("unknown switch", [self.path("clip.orv"), "--fast"], 2, "Unknown switch"),
            ("frame 0", [self.path("clip.orv"), "--frame", "0"], 2, "--frame"),
            # An absolute path starting with /s is a movie, not the source switch.
            ("path like a switch", [self.path("clip.orv"), "/srv/none.orv"], 2, "one too many"),
            ("source switch without a name", [self.path("clip.orv"), "/s"], 2, "needs a file name"),
        ]
        Image.new("RGB", (32, 32), (9, 9, 9)).save(self.path("small00.png"))
        for name, args, code, message in cases:
            with self.subTest(name):
                if "--report" not in args:
                    args = args + ["--report", self.path("bad.html")]
                r = run("kvtana", *args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(message, r.stderr)


if __name__ == "__main__":
    unittest.main()
