// A value, or the description of why there is none: how the core reports failures
// upward to the one place (main) that decides what the user sees.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace nimbra {

struct Error {
  std::string description;
};

// The part of C++23's std::expected that the host needs.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  const std::string& error() const { return std::get<1>(state_).description; }

 private:
  std::variant<T, Error> state_;
};

}  // namespace nimbra
