import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 5000000

b = []
for _ in range(size):
    b.append([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
print(len(b))
