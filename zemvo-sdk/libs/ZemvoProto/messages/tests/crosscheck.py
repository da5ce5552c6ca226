"""Independent side of the wire cross-check: Debian's python3-protobuf in its
pure-Python implementation reads and writes the same schemas.

usage: crosscheck.py <generated-dir> <module> <message> <check|build> <text-file>
  check: parse stdin, compare its known fields with the text form, write it
         re-serialised (unknown fields included)
  build: write the message given in text form, serialised
"""
import os
import sys

os.environ["PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"] = "python"


def main():
    gen_dir, module_name, message_name, mode, text_file = sys.argv[1:6]
    sys.path.insert(0, gen_dir)
    from google.protobuf import text_format
    from google.protobuf.internal import api_implementation

    if api_implementation.Type() != "python":
        sys.exit("not the pure-Python implementation: " + api_implementation.Type())
    module = __import__(module_name)
    cls = getattr(module, message_name)
    with open(text_file, encoding="utf-8") as f:
        expected = text_format.Parse(f.read(), cls())
    if mode == "build":
        sys.stdout.buffer.write(expected.SerializeToString())
        return
    parsed = cls()
    parsed.ParseFromString(sys.stdin.buffer.read())
    known = cls()
    known.CopyFrom(parsed)
    known.DiscardUnknownFields()  # the text form names known fields only
    if known != expected:
        sys.exit("mismatch:\n" + text_format.MessageToString(parsed) + "---\n"
                 + text_format.MessageToString(expected))
    sys.stdout.buffer.write(parsed.SerializeToString())


main()
