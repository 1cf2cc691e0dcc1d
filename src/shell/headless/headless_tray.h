/*
 * Models tray icons in memory so a test can inspect and drive them. HeadlessTrayHost creates each
 * tray and keeps it by id; the app then changes it through the Tray interface, where a setter logs
 * the call, looks for an injected failure and updates its field only on success. In the other
 * direction, choose and fire call the handlers in the spec as a user's action would.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shell/tray.h"

namespace velm::shell::headless {

// A tray that keeps its state in memory and records what was done to it, in order:
// "set_icon(64x64)", "set_icon(none)", "set_title(none)", "set_tooltip(Velm)".
class HeadlessTray final : public Tray {
 public:
  // The title starts unset because it is not taken from the spec.
  explicit HeadlessTray(TraySpec spec) : spec_(std::move(spec)) {
    icon_ = spec_.icon;
    tooltip_ = spec_.tooltip;
  }

  const std::string& id() const override { return spec_.id; }

  Status set_icon(std::optional<RgbaImage> icon) override {
    // The size is read for the log before the image is moved into icon_.
    auto status = record(icon ? fmt::format("set_icon({}x{})", icon->width, icon->height)
                              : std::string("set_icon(none)"),
                         "set_icon");
    if (status) icon_ = std::move(icon);
    return status;
  }
  Status set_title(std::optional<std::string> title) override {
    auto status = record(fmt::format("set_title({})", title.value_or("none")), "set_title");
    if (status) title_ = std::move(title);
    return status;
  }
  Status set_tooltip(std::string tooltip) override {
    auto status = record(fmt::format("set_tooltip({})", tooltip), "set_tooltip");
    if (status) tooltip_ = std::move(tooltip);
    return status;
  }

  bool shown() const override { return shown_; }
  // A desktop whose notification area does not take the icon.
  void set_shown(bool shown) { shown_ = shown; }

  // What the user does: choose a menu item, or click, hover and leave the icon.
  void choose(std::string_view item_id) const {
    // The check matters because calling an empty std::function throws. The id is passed on without
    // looking it up in the menu.
    if (spec_.on_menu_item) spec_.on_menu_item(item_id);
  }
  void fire(const TrayIconEvent& event) const {
    if (spec_.on_icon_event) spec_.on_icon_event(event);
  }

  const TraySpec& spec() const { return spec_; }
  const std::optional<RgbaImage>& icon() const { return icon_; }
  const std::optional<std::string>& title() const { return title_; }
  const std::string& tooltip() const { return tooltip_; }
  const std::vector<std::string>& operations() const { return operations_; }
  void fail_operation(std::string name, std::string message = "injected failure") {
    failures_[std::move(name)] = std::move(message);
  }

 private:
  Status record(std::string op, const std::string& name) {
    operations_.push_back(std::move(op));
    // After fail_operation("set_icon"), later set_icon calls fail while set_title still works.
    if (auto found = failures_.find(name); found != failures_.end()) return fail(found->second);
    return ok();
  }

  TraySpec spec_;
  std::optional<RgbaImage> icon_;
  std::optional<std::string> title_;
  std::string tooltip_;
  bool shown_ = true;
  std::vector<std::string> operations_;
  std::map<std::string, std::string> failures_;
};

class HeadlessTrayHost final : public TrayHost {
 public:
  Result<std::shared_ptr<Tray>> create(TraySpec spec) override {
    if (failure_) return fail(*failure_);
    // Checked before the spec is moved into the tray, since spec.id cannot be relied on after
    // that; the map key is read from tray->id() for the same reason.
    if (trays_.contains(spec.id)) return fail("tray `{}` already exists", spec.id);
    auto tray = std::make_shared<HeadlessTray>(std::move(spec));
    trays_[tray->id()] = tray;
    return std::shared_ptr<Tray>(tray);
  }
  std::shared_ptr<Tray> find(std::string_view id) const override { return tray(id); }

  std::shared_ptr<HeadlessTray> tray(std::string_view id) const {
    // The map's default comparator takes only std::string keys, hence the copy.
    auto found = trays_.find(std::string(id));
    return found == trays_.end() ? nullptr : found->second;
  }
  // Every create fails from now on with the text.
  void fail_creation(std::string message) { failure_ = std::move(message); }

 private:
  // Entries are never removed, so an id stays taken for the host's lifetime.
  std::map<std::string, std::shared_ptr<HeadlessTray>> trays_;
  std::optional<std::string> failure_;
};

}  // namespace velm::shell::headless
