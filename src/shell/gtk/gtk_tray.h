#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/tray.h"

namespace velm::shell::gtk {

// Trays as GtkStatusIcon: tooltip, clicks and geometry from the icon itself; hover from its
// tooltip query and leave from a short pointer poll. Best effort: without a tray host on the
// desktop the icon exists but is not shown. Main thread only.
class GtkTrayHost final : public TrayHost {
 public:
  GtkTrayHost();
  GtkTrayHost(const GtkTrayHost&) = delete;
  GtkTrayHost& operator=(const GtkTrayHost&) = delete;
  ~GtkTrayHost() override;

  Result<std::shared_ptr<Tray>> create(TraySpec spec) override;
  std::shared_ptr<Tray> find(std::string_view id) const override;

 private:
  std::map<std::string, std::shared_ptr<Tray>, std::less<>> trays_;
};

}  // namespace velm::shell::gtk
