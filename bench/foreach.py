import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000

b = [1] * size
n = 0
for _ in range(3):
    for x in b:
        n = n + x
print(n)
