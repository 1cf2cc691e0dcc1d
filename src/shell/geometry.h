/*
 * Plain value types for points, sizes and monitors, kept apart by unit so that logical and
 * physical pixels cannot be mixed by accident. The Position and Size variants hold either unit;
 * default-constructed, they hold zeroes in logical pixels, their first alternative.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace velm::shell {

struct PhysicalPosition {
  // Signed, unlike a size: a point may lie left of or above the origin.
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

using Position = std::variant<LogicalPosition, PhysicalPosition>;
using Size = std::variant<LogicalSize, PhysicalSize>;

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalRect bounds;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

}  // namespace velm::shell
