local size = tonumber(arg[1]) or 10000000
local i = 0
local s = 0
while i < size do
  i = i + 1
  s = s + i
end
-- Vek's sum overflows its 32-bit integers into a float, printed as "N.0".
print(s > 2147483647 and string.format("%.1f", s) or s)
