import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000


def inc(n):
    return n + 1

n = 0
for _ in range(size):
    n = inc(n)
print(n)
