#!/usr/bin/python3
"""Has GNOME's thumbnail factory draw the thumbnail of a file, the way the file manager does: the
content type from shared-mime-info, the installed .thumbnailer entry, the program inside GNOME's
bubblewrap sandbox. Prints the content type and the thumbnail's size; exits 1 when the factory
cannot thumbnail the file or its thumbnail differs from what was expected.

usage: desktop-thumbnail.py FILE CONTENT-TYPE WIDTHxHEIGHT
"""
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GnomeDesktop  # noqa: E402


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    path, expected_type, expected_size = sys.argv[1:]
    file = Gio.File.new_for_path(path)
    content_type = file.query_info("standard::content-type", 0, None).get_content_type()
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    try:
        picture = factory.generate_thumbnail(file.get_uri(), content_type)
    except Exception as error:  # the factory reports a failed thumbnailer as a GLib error
        print(f"{path}: {content_type}: no thumbnail: {error}", file=sys.stderr)
        return 1
    size = f"{picture.get_width()}x{picture.get_height()}"
    print(f"{path}: {content_type}, thumbnail {size}")
    return 0 if (content_type, size) == (expected_type, expected_size) else 1


if __name__ == "__main__":
    sys.exit(main())
