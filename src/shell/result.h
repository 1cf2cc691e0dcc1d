#pragma once

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace velm {

// The one error value of the native side: a text ready to hand to the page.
struct Error {
  std::string message;

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<Error>(Error{fmt::format(format, std::forward<Args>(args)...)});
}

inline Status ok() { return {}; }

}  // namespace velm
