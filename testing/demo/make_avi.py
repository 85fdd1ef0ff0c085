#!/usr/bin/env python3
"""Sample media of the AVI plug-in for the demonstration: an MS Video 1 AVI
made by ffmpeg and the settings file (AviSettingsFile) that names it."""
import os
import struct
import subprocess
import sys


def main(out):
    path = os.path.join(out, "sample.avi")
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                        "-frames:v", "25", "-c:v", "msvideo1", path], check=True)
    # The settings stream: tag, version, the file's path as Wine sees it.
    win_path = "Z:" + os.path.abspath(path).replace("/", "\\")
    settings = struct.pack("<100si260s", b"AVI File", 1, win_path.encode("ascii"))
    assert len(settings) == 364
    with open(os.path.join(out, "KvaviPlugin.KvaviPluginImpl.settings"), "wb") as f:
        f.write(settings)
    print("sample .avi:", path)


if __name__ == "__main__":
    main(sys.argv[1])
