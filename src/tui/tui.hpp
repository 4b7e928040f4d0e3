#pragma once
// The terminal UI: a loop of menus, each one single-choice prompt. Choosing
// an item moves between menus, leaves, or runs the item's action and prints
// its result (standard output) or error (standard error) before the menu is
// asked again.
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/writer.hpp"
#include "prompt/prompt.hpp"
#include "tui/catalog.hpp"
#include "tui/deps.hpp"

namespace kov::tui {

// The navigation state: the menu on screen and the stack of menus to go
// back to.
class Router {
 public:
  explicit Router(MenuCatalogPtr catalog);
  MenuPtr CurrentMenu() const { return currentMenu_; }
  // Shows the menu of a state, remembering the current one; nothing
  // changes for a state without a menu.
  void NavigateTo(const State& state);
  // Returns to the menu that was left (the same object); false at the top.
  bool GoBack();
  const std::vector<MenuPtr>& History() const { return history_; }
  const MenuCatalog& Catalog() const { return *catalog_; }

 private:
  MenuPtr currentMenu_;
  std::vector<MenuPtr> history_;
  MenuCatalogPtr catalog_;
};

// A router over the catalogue (the default one when none is given),
// showing main.
std::unique_ptr<Router> NewRouterWithCatalog(MenuCatalogPtr catalog = nullptr);

// The text an item shows: "[<shortcut>] <label>", or the label alone when
// it has no shortcut or is the back item.
std::string optionText(const MenuItem& item);
std::vector<std::string> buildMenuOptions(const Menu& menu);
// The first item whose option text is exactly the text.
std::optional<MenuItem> findMenuItemByLabel(const std::vector<MenuItem>& items, const std::string& text);

// The interrupt key or the end of input, anywhere in the chain.
bool isPromptInterrupt(const core::Error& err);

// Whether the platform refused the credential: an authentication error,
// an error of the authentication category or an HTTP 401, told by the
// error's kind and never by words or digits in its text; never for an
// error marked as coming after the change was made.
bool isAuthError(const core::Error& err);

// Where the loop writes (standard output and error by default).
struct Streams {
  std::shared_ptr<core::Writer> Out;
  std::shared_ptr<core::Writer> Err;
};

// Runs the menus until the user leaves: Exit, or the interrupt key or the
// end of input at the main menu (no error). Fails only when there is no
// menu to show or the menu prompt itself fails ("tui prompt failed: ...").
// a may be null: then no action connects. deps is what the menus and the
// actions reach outside the UI through (a default-built Deps: the real
// operations).
core::Error Run(const core::Context& ctx, app::App* a, const Deps& deps, Streams io = {});

}  // namespace kov::tui
