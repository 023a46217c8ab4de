-- Posts one url-encoded form body, taking the session cookie of each request from a file in turn
-- (one "TEMBERLO_SESSION=..." per line): wrk -s session_cycle.lua URL -- COOKIES BODY THREADS
-- With more cookies than requests every request runs in a session that has not been checked yet.
local threads = {}

function setup(thread)
  thread:set("id", #threads)
  table.insert(threads, thread)
end

function init(args)
  cookies = {}
  for line in io.lines(args[1]) do cookies[#cookies + 1] = line end
  body = args[2]
  step = tonumber(args[3])
  next_cookie = id + 1
end

function request()
  local cookie = cookies[next_cookie]
  next_cookie = next_cookie + step
  if next_cookie > #cookies then next_cookie = id + 1 end
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded", ["Cookie"] = cookie}, body)
end
