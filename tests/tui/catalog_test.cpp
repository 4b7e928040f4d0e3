/*
 * Pins the default menu catalog to a hand-written table of every menu, its title and its items.
 * The tests build each state and compare items in display order. They check that navigation items
 * lead to a state with the same ID and that every menu but main ends with a Back item whose
 * description names the menu it was reached from. They also cover refusal of unknown states and
 * the fallback for IDs that are not navigation items. The last test checks that each Build returns
 * an independent menu, so callers may change it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tui/catalog.hpp"

namespace kov::tui {
namespace {

// One expected item, as plain strings so table rows can be brace-initialised; each field is
// compared with the built item field of the same name.
struct ItemRow {
  const char* id;
  const char* label;
  const char* shortcut;
  const char* action;
};

// One expected menu: its state key, title and items in the order they appear on screen.
struct MenuRow {
  const char* state;
  const char* title;
  std::vector<ItemRow> items;
};

// Every menu as the user sees it: state, title, and each item's ID, label,
// shortcut and action, in display order.
const std::vector<MenuRow> kMenus = {
    {"main", "KOV",
     {{"dashboard", "Dashboard", "1", "navigate"},
      {"work", "Work", "2", "navigate"},
      {"repository", "Repository", "3", "navigate"},
      {"delivery", "Delivery", "4", "navigate"},
      {"auth", "Account & Auth", "5", "navigate"},
      {"more", "More", "6", "navigate"},
      {"exit", "Exit", "q", "exit"}}},
    {"dashboard", "Dashboard",
     {{"status", "Status", "1", "status"},
      {"auth_home", "Auth Summary", "2", "auth_home"},
      {"repo_view", "Current Repository", "3", "repo_view"},
      {"browse", "Browse Repository", "4", "browse"},
      {"back", "Back", "0", "back"}}},
    {"work", "Work",
     {{"pr", "Pull Requests", "1", "navigate"},
      {"issue", "Issues", "2", "navigate"},
      {"board", "Boards", "3", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"pr", "Pull Requests",
     {{"list", "List PRs", "1", "list"},
      {"view", "View PR", "2", "view"},
      {"create", "Create PR", "3", "create"},
      {"close", "Close PR", "4", "close"},
      {"reopen", "Reopen PR", "5", "reopen"},
      {"merge", "Merge PR", "6", "merge"},
      {"diff", "View PR Diff", "7", "diff"},
      {"comments", "View PR Comments", "8", "comments"},
      {"comment", "Add Comment", "9", "comment"},
      {"review", "Request Review", "r", "review"},
      {"back", "Back", "0", "back"}}},
    {"issue", "Issues",
     {{"list", "List Issues", "1", "list"},
      {"view", "View Issue", "2", "view"},
      {"create", "Create Issue", "3", "create"},
      {"close", "Close Issue", "4", "close"},
      {"reopen", "Reopen Issue", "5", "reopen"},
      {"comments", "View Comments", "6", "comments"},
      {"comment", "Add Comment", "7", "comment"},
      {"labels", "Set Labels", "8", "labels"},
      {"assign", "Set Assignees", "9", "assign"},
      {"back", "Back", "0", "back"}}},
    {"board", "Boards",
     {{"list", "List Boards", "1", "list"},
      {"view", "View Board", "2", "view"},
      {"items", "List Board Items", "3", "items"},
      {"add_issue", "Add Issue To Board", "4", "add_issue"},
      {"move", "Move Board Item", "5", "move"},
      {"next", "Select Next Item", "6", "next"},
      {"worker", "Run Worker", "7", "worker"},
      {"back", "Back", "0", "back"}}},
    {"repository", "Repository",
     {{"repo", "Repository Actions", "1", "navigate"},
      {"browse", "Browse Repository", "2", "browse"},
      {"label", "Labels", "3", "navigate"},
      {"org", "Organizations", "4", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"repo", "Repository Actions",
     {{"view", "View Repo", "1", "view"},
      {"list", "List Repos", "2", "list"},
      {"create", "Create Repo", "3", "create"},
      {"mirror_list", "List Push Mirrors", "4", "mirror_list"},
      {"mirror_add", "Add Push Mirror", "5", "mirror_add"},
      {"mirror_remove", "Remove Push Mirror", "6", "mirror_remove"},
      {"mirror_sync", "Sync Push Mirrors", "7", "mirror_sync"},
      {"back", "Back", "0", "back"}}},
    {"label", "Labels",
     {{"list", "List Labels", "1", "list"},
      {"create", "Create Label", "2", "create"},
      {"delete", "Delete Label", "3", "delete"},
      {"back", "Back", "0", "back"}}},
    {"org", "Organizations",
     {{"list", "List Orgs", "1", "list"},
      {"view", "View Org", "2", "view"},
      {"back", "Back", "0", "back"}}},
    {"delivery", "Delivery",
     {{"ci", "CI/CD", "1", "navigate"},
      {"release", "Releases", "2", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"ci", "CI/CD Pipelines",
     {{"status", "CI Status", "1", "status"},
      {"list", "List Pipelines", "2", "list"},
      {"view", "View Pipeline", "3", "view"},
      {"trigger", "Trigger Pipeline", "4", "trigger"},
      {"cancel", "Cancel Pipeline", "5", "cancel"},
      {"retry", "Retry Pipeline", "6", "retry"},
      {"logs", "View Logs", "7", "logs"},
      {"back", "Back", "0", "back"}}},
    {"release", "Releases",
     {{"list", "List Releases", "1", "list"},
      {"view", "View Release", "2", "view"},
      {"create", "Create Release", "3", "create"},
      {"delete", "Delete Release", "4", "delete"},
      {"download", "Download Asset", "5", "download"},
      {"back", "Back", "0", "back"}}},
    {"auth", "Account & Auth",
     {{"auth_home", "Auth Health", "1", "auth_home"},
      {"setup", "Setup Auth", "2", "setup"},
      {"doctor", "Fix Auth", "3", "doctor"},
      {"switch", "Switch Account", "4", "switch"},
      {"login", "Add Account", "5", "login"},
      {"logout", "Remove Account", "6", "logout"},
      {"auth_advanced", "Advanced Auth", "7", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"auth_advanced", "Advanced Auth",
     {{"accounts", "List Accounts", "1", "accounts"},
      {"setup_git", "Set Up Git HTTPS", "2", "setup_git"},
      {"sync_git", "Refresh Git Credentials", "3", "sync_git"},
      {"storage_status", "Credential Storage", "4", "storage_status"},
      {"storage_setup", "Change Storage", "5", "storage_setup"},
      {"sshkey", "SSH Keys", "6", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"sshkey", "SSH Keys",
     {{"list", "List SSH Keys", "1", "list"},
      {"add", "Add SSH Key", "2", "add"},
      {"delete", "Delete SSH Key", "3", "delete"},
      {"back", "Back", "0", "back"}}},
    {"more", "More",
     {{"gist", "Gists", "1", "navigate"},
      {"config", "Settings", "2", "navigate"},
      {"back", "Back", "0", "back"}}},
    {"gist", "Gists",
     {{"list", "List Gists", "1", "list"},
      {"view", "View Gist", "2", "view"},
      {"create", "Create Gist", "3", "create"},
      {"delete", "Delete Gist", "4", "delete"},
      {"back", "Back", "0", "back"}}},
    {"config", "Settings",
     {{"get", "Get Config", "1", "get"},
      {"set", "Set Config", "2", "set"},
      {"list", "List Config", "3", "list"},
      {"validate", "Validate Config", "4", "validate"},
      {"back", "Back", "0", "back"}}},
};

// Walks the whole table, so any added, removed, renamed or reordered item fails here; the counts
// at the end also have to change when a menu or item is added.
TEST(Catalog, EveryMenuHasItsTitleAndItemsInOrder) {
  const auto& catalog = *DefaultCatalog();
  std::size_t total = 0;
  for (const auto& row : kMenus) {
    auto menu = catalog.Build(row.state);
    ASSERT_TRUE(menu) << row.state;
    EXPECT_EQ(menu->State, row.state);
    EXPECT_EQ(menu->Title, row.title) << row.state;
    // Build leaves Parent unset; linking a menu to the one above it is left to the caller, as the
    // last test does by hand.
    EXPECT_FALSE(menu->Parent) << row.state;
    ASSERT_EQ(menu->Items.size(), row.items.size()) << row.state;
    for (std::size_t i = 0; i < row.items.size(); ++i) {
      const auto& got = menu->Items[i];
      const auto& want = row.items[i];
      EXPECT_EQ(got.ID, want.id) << row.state << " #" << i;
      EXPECT_EQ(got.Label, want.label) << row.state << " " << want.id;
      EXPECT_EQ(got.Shortcut, want.shortcut) << row.state << " " << want.id;
      EXPECT_EQ(got.Action, want.action) << row.state << " " << want.id;
      // Every item must have a description, though its text is not pinned here except for Back
      // items.
      EXPECT_FALSE(got.Desc.empty()) << row.state << " " << want.id;
    }
    total += row.items.size();
  }
  // 19 menus holding 114 items: 7 in main, 11 in pr, 10 in issue and so on; AllStates must list
  // exactly the same number of states as the table.
  EXPECT_EQ(kMenus.size(), 19u);
  EXPECT_EQ(total, 114u);
  EXPECT_EQ(AllStates().size(), 19u);
}

// Collects, for each state, the title of the menu whose navigate item leads to it, then checks
// each menu's last item against that.
TEST(Catalog, NavigationLeadsToTheStateNamedByTheItemAndBackNamesTheParent) {
  const auto& catalog = *DefaultCatalog();
  std::map<std::string, std::string> parentTitle;  // state -> title of the menu leading to it
  std::set<std::string> navIDs;
  for (const auto& row : kMenus) {
    for (const auto& item : row.items) {
      if (std::string(item.action) != "navigate") continue;
      navIDs.insert(item.id);
      // A navigate item's ID is the state it opens, so StateForItemID must give back the same
      // string and Build must accept it.
      EXPECT_EQ(catalog.StateForItemID(item.id), item.id);
      ASSERT_TRUE(catalog.Build(item.id)) << item.id;
      // No state may be reached from two menus, otherwise Back would have no single parent to
      // name.
      EXPECT_EQ(parentTitle.count(item.id), 0u) << item.id << " is reached from two menus";
      // main's title is "KOV", but Back items that lead to it say "main menu", so main is
      // special-cased.
      parentTitle[item.id] = std::string(row.state) == "main" ? "main menu" : row.title;
    }
  }
  // 18 navigate items for 19 menus: every menu except main is reached from exactly one item.
  EXPECT_EQ(navIDs.size(), 18u);
  for (const auto& row : kMenus) {
    auto menu = catalog.Build(row.state);
    // main ends with Exit on "q" instead of Back, since it has no parent.
    const auto& last = menu->Items.back();
    if (std::string(row.state) == "main") {
      EXPECT_EQ(last.Action, "exit");
      EXPECT_EQ(last.Shortcut, "q");
      continue;
    }
    EXPECT_EQ(last.ID, "back") << row.state;
    // For example, pr is reached from Work, so its Back description must be "Return to Work.".
    EXPECT_EQ(last.Desc, "Return to " + parentTitle.at(row.state) + ".") << row.state;
  }
}

// Build is case-sensitive ("Main" fails), and "exit" is an action, not a state. StateForItemID
// returns "main" for any ID that is not a navigate item, including action IDs, "back" and the
// empty string.
TEST(Catalog, UnknownStatesAndNonNavigationIDs) {
  const auto& catalog = *DefaultCatalog();
  for (const char* state : {"", "exit", "Main", "unknown"}) EXPECT_FALSE(catalog.Build(state)) << state;
  for (const char* id : {"back", "exit", "main", "", "list", "mirror_add", "auth_home"}) {
    EXPECT_EQ(catalog.StateForItemID(id), "main") << id;
  }
}

// The two builds must be different pointers.
TEST(Catalog, EveryBuildIsAFreshMenu) {
  const auto& catalog = *DefaultCatalog();
  auto a = catalog.Build("pr");
  auto b = catalog.Build("pr");
  ASSERT_NE(a, b);
  // Clearing one copy's items and giving it a parent must change neither a later build nor the
  // other copy, which keeps all 11 pr items and no parent.
  a->Items.clear();
  a->Parent = catalog.Build("work");
  EXPECT_EQ(catalog.Build("pr")->Items.size(), 11u);
  EXPECT_EQ(b->Items.size(), 11u);
  EXPECT_FALSE(b->Parent);
}

}  // namespace
}  // namespace kov::tui
