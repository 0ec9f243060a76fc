local size = tonumber(arg[1]) or 10000000
local i = 0
while i < size do i = i + 1 end
print(i)
