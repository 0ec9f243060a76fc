import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 2000

n = 0
for i in range(1, size + 1):
    for j in range(1, 1001):
        n = n + 1
print(n)
