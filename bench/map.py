import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000


# In a function, as the loops of the other benchmarks: module-level names
# are dictionary look-ups of their own.
def run():
    m = {}
    for i in range(1, size + 1):
        m[str(i)] = i
    n = 0
    for i in range(1, size + 1):
        if m.get(str(i)) == i:
            n += 1
    return len(m), n

print(*run())
