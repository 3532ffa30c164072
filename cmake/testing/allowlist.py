"""The allow-lists of the application's code checks (class, count or file, count per line;
"#" starts a comment), read by app_class_sizes.py and app_message_numbers.py."""
import os


def read_allowed(path):
    allowed = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    name, count = line.rsplit(None, 1)
                    allowed[name] = int(count)
    return allowed
