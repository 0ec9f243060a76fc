local size = tonumber(arg[1]) or 5000000
local b = {}
for _ = 1, size do b[#b + 1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10} end
print(#b)
