/*
 * Turns a "/json" request into a call. Dispatch applies the authentication hook and finds the
 * operation named by the field "func". Run converts the other fields, by each parameter's type,
 * into Arguments, takes the request lock through RequestLockHold, and runs the operation either
 * here or through the main-thread queue. Param<T>::From pulls the converted values back out for
 * the bound member function, and any std::exception from conversion or the call becomes the answer
 * text.
 */
#include "web/dispatcher.h"

#include <exception>

#include "base/text.h"
#include "service/ppt_serv_obj.h"
#include "web/field_conversion.h"

namespace temberlo {

namespace dispatch_internal {

namespace {

[[noreturn]] void WrongArgumentType() { throw std::runtime_error("Invalid class typecast"); }

}  // namespace

// ConvertField fills each argument from the ParamType that Param<T>::kType gave its spec, so the
// held type matches; a mismatch throws "Invalid class typecast", which Dispatch sends back as
// text.
std::int32_t Param<std::int32_t>::From(const TypedValue& value) {
  if (const auto* held = value.As<std::int32_t>()) return *held;
  WrongArgumentType();
}

bool Param<bool>::From(const TypedValue& value) {
  if (const auto* held = value.As<bool>()) return *held;
  WrongArgumentType();
}

// The reference points into the Arguments vector, which Run keeps alive for the whole call.
const std::string& Param<std::string>::From(const TypedValue& value) {
  if (const auto* held = value.As<std::string>()) return *held;
  WrongArgumentType();
}

}  // namespace dispatch_internal

const RemoteOperation* OperationTable::Find(std::string_view name) const {
  for (const auto& operation : operations_) {
    // A linear scan in registration order, so of two names that differ only in case, the first one
    // added wins.
    if (EqualsIgnoreCase(operation.name, name)) return &operation;
  }
  return nullptr;
}

namespace {

constexpr std::string_view kNotAuthenticated = "not Ok";

TypedValue ConvertField(ParamType type, std::string_view field) {
  switch (type) {
    case ParamType::kInteger:
      return TypedValue::Int32(IntegerField(field));
    case ParamType::kFlag:
      return TypedValue::Flag(FlagField(field));
    case ParamType::kText:
      return TypedValue::Text(FormText(field));
  }
  // Reached only for a ParamType value outside the three listed.
  throw std::logic_error("unknown parameter type");
}

// Holds the request lock for one request and gives it back however the operation ends.
class RequestLockHold {
 public:
  RequestLockHold(const DispatchHooks& hooks, RequestInfo& request) : hooks_(hooks), request_(request) {
    hooks_.lock(request_);
  }
  ~RequestLockHold() { hooks_.unlock(request_); }
  RequestLockHold(const RequestLockHold&) = delete;
  RequestLockHold& operator=(const RequestLockHold&) = delete;

 private:
  const DispatchHooks& hooks_;
  RequestInfo& request_;
};

}  // namespace

// The lock hooks capture SO by reference, so SO must outlive the dispatcher.
Dispatcher::Dispatcher(TpptServObj& SO, MainThreadQueue& main_thread,
                       std::function<bool(RequestInfo&)> authenticate)
    : Dispatcher(ServiceOperations(SO), main_thread,
                 DispatchHooks{.authenticate = std::move(authenticate),
                               .lock = [&SO](RequestInfo& request) { SO.Lock(request); },
                               .unlock = [&SO](const RequestInfo& request) { SO.Unlock(request); }}) {}

Dispatcher::Dispatcher(OperationTable operations, MainThreadQueue& main_thread, DispatchHooks hooks)
    : operations_(std::move(operations)), main_thread_(main_thread), hooks_(std::move(hooks)) {}

std::optional<std::string> Dispatcher::Dispatch(RequestInfo& request) const {
  // Authentication comes before the lookup, so an unauthenticated caller gets "not Ok" even for an
  // unknown "func".
  if (!hooks_.authenticate(request)) return std::string(kNotAuthenticated);
  const RemoteOperation* operation = operations_.Find(request.Field("func"));
  if (operation == nullptr) return std::nullopt;
  try {
    return ValueToJSON(Run(*operation, request));
  } catch (const std::exception& failure) {
    // Failure texts go out as UTF-8, the text encoding of this system; they are not JSON.
    return SanitizeUtf8(failure.what());
  } catch (...) {
    return std::string("Unknown failure");
  }
}

TypedValue Dispatcher::Run(const RemoteOperation& operation, RequestInfo& request) const {
  // Every field but "func" counts, also one that names no parameter.
  if (request.fields.size() - 1 != operation.params.size()) {
    throw std::runtime_error("Parameter count mismatch");
  }
  // Arguments are built before the lock is taken, so building them never waits on the lock.
  Arguments La;
  La.reserve(operation.params.size());
  for (const ParamSpec& param : operation.params)
    La.push_back(ConvertField(param.type, request.Field(param.name)));

  TypedValue V;
  // The hold lives until Run returns, so the lock also covers the main-thread wait, and it is
  // given back when the operation throws.
  const RequestLockHold hold(hooks_, request);
  if (operation.runs_on == RunsOn::kMainThread) {
    // The lambda captures V by reference and writes the result there.
    main_thread_.Synchronize([&] { V = operation.run(La); });
  } else {
    V = operation.run(La);
  }
  return V;
}

OperationTable ServiceOperations(TpptServObj& SO) {
  using S = TpptServObj;
  constexpr RunsOn kHere = RunsOn::kConnectionThread;
  constexpr RunsOn kMain = RunsOn::kMainThread;
  OperationTable table;
  // Each name list gives form fields in the method's parameter order; the std::array size is fixed
  // at the method's parameter count, so extra names do not compile.
  table.Add(BindOperation("proc1", kHere, SO, &S::proc1, {"count"}));
  table.Add(BindOperation("proc2", kHere, SO, &S::proc2, {}));
  table.Add(BindOperation("GetFileUploadProgress", kHere, SO, &S::GetFileUploadProgress, {"dl_id"}));
  table.Add(BindOperation("getFileList", kHere, SO, &S::getFileList, {}));
  table.Add(BindOperation("getLastFile", kHere, SO, &S::getLastFile, {}));
  table.Add(BindOperation("DeleteFiles", kHere, SO, &S::DeleteFiles, {"files"}));
  table.Add(BindOperation("StartPresent", kMain, SO, &S::StartPresent, {"pfile"}));
  table.Add(BindOperation("GetCurrPresRec", kMain, SO, &S::GetCurrPresRec, {}));
  table.Add(BindOperation("GetCurrPresRecEx", kMain, SO, &S::GetCurrPresRecEx, {}));
  table.Add(BindOperation("MakeImg", kMain, SO, &S::MakeImg, {"Idx"}));
  table.Add(BindOperation("GoSlide", kMain, SO, &S::GoSlide, {"Idx"}));
  table.Add(BindOperation("Next", kMain, SO, &S::Next, {}));
  table.Add(BindOperation("SkipAnimation", kMain, SO, &S::SkipAnimation, {}));
  table.Add(BindOperation("StopPresent", kMain, SO, &S::StopPresent, {}));
  table.Add(BindOperation("UpdateUser", kMain, SO, &S::UpdateUser, {"User", "Password", "isAdmin"}));
  table.Add(BindOperation("DelUser", kMain, SO, &S::DelUser, {"User"}));
  table.Add(BindOperation("getUserList", kHere, SO, &S::getUserList, {}));
  table.Add(BindOperation("GetConfig", kHere, SO, &S::GetConfig, {}));
  table.Add(BindOperation("SetConfig", kHere, SO, &S::SetConfig, {"AllowWinAuth", "ServerPort"}));
  return table;
}

}  // namespace temberlo
