// Subcommands registered by name and built on first use: a tree built that
// way answers every command line exactly as the tree with every command
// added, and builds only the subcommands the line names unless it has to
// look at the whole list.
#include <gtest/gtest.h>

#include <set>

#include "cmdtree/args.hpp"
#include "cmdtree/command.hpp"

namespace kov::cmdtree {
namespace {

// `app` with a persistent --verbose/-v and --host, the group `item` (alias
// `items`) with `list` (alias `ls`) and `show <id>`, a `get` leaf with a
// required --name/-n, and a hidden `secret`; its groups are added or
// registered by name.
struct Program {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::shared_ptr<core::StringWriter> out = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> err = std::make_shared<core::StringWriter>();
  std::string ran;
  std::set<std::string> built;
  bool verbose = false;
  std::string host;

  explicit Program(bool lazy) {
    root->Use = "app";
    root->Short = "An app";
    root->SetOut(out);
    root->SetErr(err);
    root->PersistentFlags().BoolVarP(&verbose, "verbose", "v", false, "verbose output");
    root->PersistentFlags().StringVarP(&host, "host", "", "", "host to use");
    struct Group {
      std::string name;
      std::vector<std::string> aliases;
      CommandFactory build;
    };
    const Group groups[] = {
        {"item", {"items"}, [this] { return item(); }},
        {"get", {}, [this] { return get(); }},
        {"secret", {}, [this] {
           auto c = leaf("secret", "Hidden thing");
           c->Hidden = true;
           return c;
         }},
    };
    for (const auto& g : groups) {
      CommandFactory counted = [this, g] {
        built.insert(g.name);
        return g.build();
      };
      if (lazy) {
        root->AddLazyCommand(g.name, g.aliases, counted);
      } else {
        root->AddCommand(counted());
      }
    }
  }

  std::unique_ptr<Command> leaf(const std::string& use, const std::string& shortText, bool runnable = true) {
    auto c = std::make_unique<Command>();
    c->Use = use;
    c->Short = shortText;
    if (runnable) {
      c->RunE = [this](Command& cmd, const std::vector<std::string>& args) -> core::Error {
        ran = cmd.CommandPath();
        for (const auto& a : args) ran += " <" + a + ">";
        return {};
      };
    }
    return c;
  }

  std::unique_ptr<Command> item() {
    auto item = leaf("item", "Manage items", false);
    item->Aliases = {"items"};
    auto list = leaf("list", "List items");
    list->Aliases = {"ls"};
    item->AddCommand(std::move(list));
    auto show = leaf("show <id>", "Show an item");
    show->Args = ExactArgs(1);
    item->AddCommand(std::move(show));
    return item;
  }

  std::unique_ptr<Command> get() {
    auto get = leaf("get", "Get a thing");
    get->Flags().StringP("name", "n", "", "the name");
    (void)get->MarkFlagRequired("name");
    return get;
  }

  // Everything the command line shows: its error, what ran, both streams.
  std::string run(const std::vector<std::string>& args) {
    root->SetArgs(args);
    auto e = root->Execute();
    return "error=" + (e ? e.what() : std::string()) + "\nran=" + ran + "\nout=" + out->str() +
           "\nerr=" + err->str();
  }
};

TEST(LazyCommands, AnswerAsTheWholeTreeAndBuildOnlyWhatTheLineNames) {
  const std::set<std::string> all = {"item", "get", "secret"};
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> built;
  };
  const Case cases[] = {
      {{"item", "list"}, {"item"}},
      {{"items", "ls", "x"}, {"item"}},
      {{"-v", "item", "--host", "h", "show", "7"}, {"item"}},
      {{"--host", "get", "get", "-n", "x"}, {"get"}},
      {{"get"}, {"get"}},
      {{"item", "show"}, {"item"}},
      {{"item", "--help"}, {"item"}},
      {{"help", "item"}, {"item"}},
      {{"__complete", "item", "l"}, {"item"}},
      {{"__completeNoDesc", "items", ""}, {"item"}},
      // What looks at the whole list builds every subcommand.
      {{}, all},
      {{"--help"}, all},
      {{"help"}, all},
      {{"help", "nothing"}, all},
      {{"iten"}, all},
      {{"zzzzzz"}, all},
      {{"__complete", ""}, all},
      {{"__complete", "-"}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    Program eager(false), lazy(true);
    EXPECT_EQ(lazy.run(c.args), eager.run(c.args)) << line;
    EXPECT_EQ(lazy.built, c.built) << line;
  }
}

TEST(LazyCommands, RegisteredOnesComeFirstInTheRawOrder) {
  Program p(true);
  p.root->AddCommand(p.leaf("zeta", "Added directly"));
  core::Error err;
  (void)p.root->Find({"get", "-n", "x"}, err);
  EXPECT_EQ(p.built, (std::set<std::string>{"get"}));
  std::vector<std::string> names;
  for (auto* c : p.root->RawCommands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"item", "get", "secret", "zeta"}));
  names.clear();
  for (auto* c : p.root->Commands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"get", "item", "secret", "zeta"}));
}

TEST(LazyCommands, RemovingABuiltOneForgetsItsRegistration) {
  Program p(true);
  core::Error err;
  auto [get, rest] = p.root->Find({"get"}, err);
  ASSERT_EQ(get->Name(), "get");
  auto removed = p.root->RemoveCommand(get);
  ASSERT_EQ(removed.get(), get);
  auto [found, left] = p.root->Find({"get"}, err);
  EXPECT_EQ(found, p.root.get());
  std::vector<std::string> names;
  for (auto* c : p.root->RawCommands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"item", "secret"}));
}

}  // namespace
}  // namespace kov::cmdtree
