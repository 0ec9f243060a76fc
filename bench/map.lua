local size = tonumber(arg[1]) or 1000000
-- A table has no count of its keys: the puts count them as they add.
local m, keys = {}, 0
for i = 1, size do
  local key = tostring(i)
  if m[key] == nil then keys = keys + 1 end
  m[key] = i
end
local n = 0
for i = 1, size do
  if m[tostring(i)] == i then n = n + 1 end
end
print(keys .. " " .. n)
