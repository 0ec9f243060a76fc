import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000


# Appending to a string in place needs a local variable: at module level
# every += copies the whole string.
def build():
    s = ""
    for i in range(1, size + 1):
        s += "x"
    return s

print(len(build()))
