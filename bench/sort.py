import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000

b = []
x = 1
for i in range(size):
    x = (x * 1105 + 12345) % 1048576
    b.append(x)
b.sort()
print(len(b), b[0], b[size // 2 - 1], b[size - 1])
