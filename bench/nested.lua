local size = tonumber(arg[1]) or 2000
local n = 0
for i = 1, size do
  for j = 1, 1000 do n = n + 1 end
end
print(n)
