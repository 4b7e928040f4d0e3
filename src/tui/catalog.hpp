#pragma once
// The menu catalogue of the terminal UI: every screen is a menu (a title
// and its items), made from one fixed table. The router asks the catalogue
// for the menu of a state and for the state behind a navigation item; every
// other item goes, with the state of its menu, to the action executor.
#include <memory>
#include <string>
#include <vector>

namespace kov::tui {

// The name of a menu: main, dashboard, work, repository, delivery, more,
// pr, issue, repo, release, ci, gist, label, org, sshkey, board, auth,
// auth_advanced, config.
using State = std::string;

struct MenuItem {
  std::string ID;        // unique in its menu; a navigation item's target state
  std::string Label;     // shown behind the shortcut
  std::string Desc;      // carried with the item, not shown by the main loop
  std::string Action;    // "navigate", "back", "exit" or an operation name
  std::string Shortcut;  // "1".."9", "r", "q" or "0"
};

struct Menu {
  tui::State State;
  std::string Title;
  std::vector<MenuItem> Items;
  // The menu this one was entered from (set by the router).
  std::shared_ptr<Menu> Parent;
};

using MenuPtr = std::shared_ptr<Menu>;

class MenuCatalog {
 public:
  virtual ~MenuCatalog() = default;
  // A newly made menu for the state; none for a state without a menu.
  virtual MenuPtr Build(const State& state) const = 0;
  // The state a navigation item leads to; "main" for any other ID.
  virtual State StateForItemID(const std::string& id) const = 0;
};

using MenuCatalogPtr = std::shared_ptr<const MenuCatalog>;

// The fixed catalogue.
class staticMenuCatalog : public MenuCatalog {
 public:
  MenuPtr Build(const State& state) const override;
  State StateForItemID(const std::string& id) const override;
};

// The catalogue used when none is given.
MenuCatalogPtr DefaultCatalog();

// The states of all menus, in the order of the table.
std::vector<State> AllStates();

}  // namespace kov::tui
