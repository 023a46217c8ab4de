-- Posts one url-encoded form body on every request: wrk -s post_form.lua URL -- "func=Next"
-- The session cookie comes from wrk's -H option.
function init(args)
  wrk.method = "POST"
  wrk.body = args[1]
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end
