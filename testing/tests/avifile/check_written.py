#!/usr/bin/env python3
"""Checks the AVI files the write tests made: ffprobe must see the streams
with their sizes, frame counts and rate, and ffmpeg's decode of each stream
must give back the pixels the test wrote (saved next to the file, top row
first)."""
import json
import os
import subprocess
import sys

# name: [(pix_fmt, width, height, frames) per video stream]
EXPECTED = {
    "gray31x17": [("pal8", 31, 17, 3)],
    "gray32x8": [("pal8", 32, 8, 2)],
    "rgb31x17": [("bgr24", 31, 17, 3)],
    "rgb32x8": [("bgr24", 32, 8, 2)],
    "hsl30x10": [("bgr24", 30, 10, 2)],
    "twostreams": [("bgr24", 16, 12, 0), ("pal8", 10, 6, 3)],
}


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path],
        check=True, capture_output=True).stdout
    return [s for s in json.loads(out)["streams"] if s["codec_type"] == "video"]


def decode(path, index, pix_fmt):
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:%d" % index,
         "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"],
        check=True, capture_output=True).stdout


def check(folder, name, streams):
    errors = []
    path = os.path.join(folder, name + ".avi")
    found = probe(path)
    if len(found) != len(streams):
        return ["%s: %d video streams, expected %d" % (name, len(found), len(streams))]
    for index, ((pix_fmt, width, height, frames), info) in enumerate(zip(streams, found)):
        where = "%s stream %d" % (name, index)
        got = (info["codec_name"], info["width"], info["height"], int(info.get("nb_read_frames", 0)),
               info["r_frame_rate"], info["pix_fmt"])
        want = ("rawvideo", width, height, frames, "20/1", pix_fmt)
        if got != want:
            errors.append("%s: ffprobe gives %s, expected %s" % (where, got, want))
            continue
        if frames == 0:
            continue
        expected = open(os.path.join(folder, "%s.s%d.raw" % (name, index)), "rb").read()
        data = decode(path, index, pix_fmt)
        pixels = width * height
        if pix_fmt == "pal8":
            # Each decoded frame is its indices followed by its palette,
            # which must be the gray ramp.
            frame = pixels + 1024
            if len(data) != frame * frames:
                errors.append("%s: %d decoded bytes, expected %d" % (where, len(data), frame * frames))
                continue
            indices = b"".join(data[f * frame:f * frame + pixels] for f in range(frames))
            for f in range(frames):
                palette = data[f * frame + pixels:(f + 1) * frame]
                for i in range(256):
                    b, g, r = palette[4 * i:4 * i + 3]
                    if (b, g, r) != (i, i, i):
                        errors.append("%s frame %d: palette entry %d is %s" % (where, f, i, (r, g, b)))
                        break
            data = indices
        if data != expected:
            diff = next((i for i in range(min(len(data), len(expected))) if data[i] != expected[i]), None)
            errors.append("%s: decoded pixels differ from the written ones (%d vs %d bytes, first at %s)"
                          % (where, len(data), len(expected), diff))
    return errors


def main():
    folder = sys.argv[1]
    errors = []
    for name, streams in EXPECTED.items():
        try:
            errors += check(folder, name, streams)
        except (OSError, subprocess.CalledProcessError, KeyError, ValueError) as e:
            errors.append("%s: %s" % (name, e))
    for e in errors:
        print(e)
    print("%d files checked, %d problems" % (len(EXPECTED), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
