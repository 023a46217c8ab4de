// The remote-call dispatcher behind "/json": a table of operations registered by name, each with its
// parameters and the thread it runs on, and the call that finds one by the field "func", turns the
// other fields into its arguments, runs it under the service's request lock and answers JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/main_thread.h"
#include "base/request.h"
#include "web/typed_value.h"

namespace temberlo {

class TpptServObj;

enum class ParamType { kInteger, kFlag, kText };

// Where an operation runs: on the connection thread that dispatches it, or handed to the main thread
// (the operations that touch the presentation application).
enum class RunsOn { kConnectionThread, kMainThread };

struct ParamSpec {
  std::string name;  // the form field that carries the argument
  ParamType type;
};

// The arguments of one call, one per parameter, in parameter order.
using Arguments = std::vector<TypedValue>;

struct RemoteOperation {
  std::string name;
  std::vector<ParamSpec> params;
  RunsOn runs_on = RunsOn::kConnectionThread;
  std::function<TypedValue(const Arguments&)> run;
};

// The callable operations, in registration order; names are matched without regard to letter case.
class OperationTable {
 public:
  void Add(RemoteOperation operation) { operations_.push_back(std::move(operation)); }
  // The first operation of that name, or nullptr.
  const RemoteOperation* Find(std::string_view name) const;
  const std::vector<RemoteOperation>& Operations() const { return operations_; }

 private:
  std::vector<RemoteOperation> operations_;
};

namespace dispatch_internal {

template <typename T>
struct Param;

template <>
struct Param<std::int32_t> {
  static constexpr ParamType kType = ParamType::kInteger;
  static std::int32_t From(const TypedValue& value);
};

template <>
struct Param<bool> {
  static constexpr ParamType kType = ParamType::kFlag;
  static bool From(const TypedValue& value);
};

template <>
struct Param<std::string> {
  static constexpr ParamType kType = ParamType::kText;
  static const std::string& From(const TypedValue& value);
};

template <typename Object, typename R, typename... Args, std::size_t... I>
TypedValue Invoke(Object& object, R (Object::*method)(Args...), const Arguments& La,
                  std::index_sequence<I...>) {
  return ToTypedValue((object.*method)(Param<std::decay_t<Args>>::From(La[I])...));
}

}  // namespace dispatch_internal

// Registers the member function `method` of `object` as a remote operation. The parameter types
// (std::int32_t, bool, const std::string&) give the conversions; `param_names` the form fields that
// carry the arguments, in parameter order. The result type must have a ToTypedValue overload.
template <typename Object, typename R, typename... Args>
RemoteOperation BindOperation(std::string name, RunsOn runs_on, Object& object, R (Object::*method)(Args...),
                              const std::array<std::string_view, sizeof...(Args)>& param_names) {
  RemoteOperation operation;
  operation.name = std::move(name);
  operation.runs_on = runs_on;
  [[maybe_unused]] std::size_t index = 0;
  (operation.params.push_back(
       {std::string(param_names[index++]), dispatch_internal::Param<std::decay_t<Args>>::kType}),
   ...);
  operation.run = [&object, method](const Arguments& La) {
    if (La.size() != sizeof...(Args)) throw std::runtime_error("Parameter count mismatch");
    return dispatch_internal::Invoke(object, method, La, std::index_sequence_for<Args...>{});
  };
  return operation;
}

// What the dispatcher does around an operation, apart from running it.
struct DispatchHooks {
  std::function<bool(RequestInfo&)> authenticate;  // the authentication rule on the request's session
  std::function<void(RequestInfo&)> lock;          // waits for the request lock and takes it
  std::function<void(const RequestInfo&)> unlock;  // gives it back if this request holds it
};

class Dispatcher {
 public:
  // The service's remote operations, locked with the service's request lock. `authenticate` applies
  // the authentication rule to the request's session.
  Dispatcher(TpptServObj& SO, MainThreadQueue& main_thread, std::function<bool(RequestInfo&)> authenticate);
  // Any table of operations with its own hooks.
  Dispatcher(OperationTable operations, MainThreadQueue& main_thread, DispatchHooks hooks);

  // The answer bytes, or nullopt when "func" names no callable operation (then no answer is sent, with
  // status 200). An operation's failure is answered with its message as plain UTF-8 text, never thrown;
  // a session that fails the authentication rule gets the failure text "not Ok". An error raised by the
  // authentication rule itself is passed on to the caller.
  std::optional<std::string> Dispatch(RequestInfo& request) const;

  const OperationTable& Operations() const { return operations_; }

 private:
  TypedValue Run(const RemoteOperation& operation, RequestInfo& request) const;

  const OperationTable operations_;
  MainThreadQueue& main_thread_;
  const DispatchHooks hooks_;
};

// The service's remote operations, in the service's declaration order.
OperationTable ServiceOperations(TpptServObj& SO);

}  // namespace temberlo
