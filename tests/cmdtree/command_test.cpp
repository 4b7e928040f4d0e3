/*
 * Tests for a command tree: finding commands by name or alias, parsing flags merged from parents,
 * positional-argument rules, help and usage text, unknown-command errors with suggestions, and
 * shell completion. The App fixture builds one small tree whose output and error writers are
 * captured as strings. Its runnable leaves record the path and arguments of whatever ran into App
 * fields. Flags are bound to App fields too, so each case builds a fresh App and no values carry
 * over between runs.
 */
#include <gtest/gtest.h>

#include "cmdtree/args.hpp"
#include "cmdtree/command.hpp"

namespace kov::cmdtree {
namespace {

// A small program: `app` with a persistent --verbose/-v and --host, the
// group `item` (alias `items`) with `list` (alias `ls`), `show <id>`,
// `comments` (alias `comment`) and `comment`, a `get` leaf that hides
// --verbose with a flag of its own, and a hidden `secret`.
struct App {
  // Owns the whole tree; subcommands are moved into their parents, and the tests reach them
  // through raw pointers or Find.
  std::unique_ptr<Command> root;
  // Shared with the root through SetOut, so help and usage text written to standard output land
  // here for the assertions.
  std::shared_ptr<core::StringWriter> out = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> err = std::make_shared<core::StringWriter>();
  // Set by the leaf handler to the command's full path; stays empty when no handler ran, which the
  // help and required-flag tests rely on.
  std::string ran;
  std::vector<std::string> got;
  bool verbose = false;
  bool ownVerbose = false;
  std::string host;
  // Bound to list's --limit, whose default of 30 is what its help text prints.
  std::int64_t limit = 0;

  App() {
    root = std::make_unique<Command>();
    root->Use = "app";
    root->Short = "An app";
    root->Long = "App does things.\n";
    root->SetOut(out);
    root->SetErr(err);
    // Persistent flags are inherited by every descendant and show up under "Global Flags" in their
    // help.
    root->PersistentFlags().BoolVarP(&verbose, "verbose", "v", false, "verbose output");
    root->PersistentFlags().StringVarP(&host, "host", "", "", "host to use");

    // Built without a handler, so running `item` prints its help instead of failing.
    auto item = leaf("item", "Manage items", false);
    item->Aliases = {"items"};
    auto list = leaf("list", "List items");
    list->Aliases = {"ls"};
    list->Flags().IntVarP(&limit, "limit", "l", 30, "maximum number");
    item->AddCommand(std::move(list));
    auto show = leaf("show <id>", "Show an item");
    show->Args = ExactArgs(1);
    item->AddCommand(std::move(show));
    auto comments = leaf("comments <id>", "List comments");
    comments->Aliases = {"comment", "cmts"};
    item->AddCommand(std::move(comments));
    item->AddCommand(leaf("comment <id>", "Add a comment"));
    root->AddCommand(std::move(item));

    auto get = leaf("get", "Get a thing");
    // No shorthand on purpose: this local --verbose hides the root's --verbose and its -v, so `get
    // -v` becomes an unknown shorthand.
    get->Flags().BoolVarP(&ownVerbose, "verbose", "", false, "get's own verbose");
    get->Flags().StringP("name", "n", "", "the name");
    (void)get->MarkFlagRequired("name");
    root->AddCommand(std::move(get));

    auto secret = leaf("secret", "Hidden thing");
    secret->Hidden = true;
    root->AddCommand(std::move(secret));
  }

  std::unique_ptr<Command> leaf(const std::string& use, const std::string& shortText, bool runnable = true) {
    auto c = std::make_unique<Command>();
    c->Use = use;
    c->Short = shortText;
    if (runnable) {
      // Captures this, so the App must stay where it is while its commands run.
      c->RunE = [this](Command& cmd, const std::vector<std::string>& args) -> core::Error {
        ran = cmd.CommandPath();
        got = args;
        return {};
      };
    }
    return c;
  }

  // SetArgs replaces any earlier arguments, so the same App can be run again; an empty Error means
  // success.
  core::Error run(std::vector<std::string> args) {
    root->SetArgs(std::move(args));
    return root->Execute();
  }
};

TEST(Command, FindsCommandsByNameAndAliasWithFlagsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::string ran;
    std::vector<std::string> got;
  };
  // Flags may come before, between or after command words; "--" ends flag parsing so "-3" stays
  // positional, and "-l 5" takes 5 as the value, leaving only "a".
  const Case cases[] = {
      {{"item", "list"}, "app item list", {}},
      {{"items", "ls", "x"}, "app item list", {"x"}},
      {{"-v", "item", "--host", "h", "show", "7"}, "app item show", {"7"}},
      {{"item", "show", "--", "-3"}, "app item show", {"-3"}},
      {{"item", "list", "-l", "5", "a"}, "app item list", {"a"}},
      {{"--host=h", "get", "-n", "x"}, "app get", {}},
  };
  for (const auto& c : cases) {
    App app;
    auto err = app.run(c.args);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(app.ran, c.ran);
    EXPECT_EQ(app.got, c.got);
  }
}

// Resolution follows the children's current order, so the first match on name or alias wins.
TEST(Command, AfterSortingANameWinsOverASiblingsAlias) {
  App app;
  // In the order of adding, `comments` comes first and its alias wins.
  ASSERT_FALSE(app.run({"item", "comment", "1"}));
  EXPECT_EQ(app.ran, "app item comments");

  App sorted;
  // Calling Commands(), unlike RawCommands(), sorts each group's children; afterwards the exact
  // name `comment` comes first and beats the `comments` alias.
  for (auto* c : sorted.root->Commands()) (void)c->Commands();
  ASSERT_FALSE(sorted.run({"item", "comment", "1"}));
  EXPECT_EQ(sorted.ran, "app item comment");
  ASSERT_FALSE(sorted.run({"item", "cmts", "1"}));
  EXPECT_EQ(sorted.ran, "app item comments");
}

TEST(Command, MergedFlagsFollowFlagsDefinedAndMovesMadeLater) {
  App app;
  core::Error err;
  // Find returns the command reached and the words left over, and reports failure through err.
  auto [list, rest] = app.root->Find({"item", "list"}, err);
  ASSERT_EQ(list->CommandPath(), "app item list");
  // The flags are merged at parse time, so a flag the root defines later, or one from a new
  // parent, is still seen on the next parse.
  ASSERT_FALSE(list->ParseFlags({}));
  EXPECT_FALSE(list->Flags().Lookup("late"));
  // A persistent flag defined on the root afterwards reaches the command.
  app.root->PersistentFlags().BoolP("late", "", false, "defined late");
  ASSERT_FALSE(list->ParseFlags({"--late"}));
  EXPECT_TRUE(list->Flags().Changed("late"));
  // Moved under another parent, a command inherits that parent's flags.
  auto [item, more] = app.root->Find({"item"}, err);
  // RemoveCommand hands ownership back, and the object is not destroyed, so the raw `list` pointer
  // stays valid across the move.
  auto moved = item->RemoveCommand(list);
  auto other = app.leaf("other", "Another group", false);
  other->PersistentFlags().StringP("zone", "z", "", "the zone");
  Command* otherPtr = app.root->AddCommand(std::move(other));
  otherPtr->AddCommand(std::move(moved));
  ASSERT_FALSE(list->ParseFlags({"-z", "eu"}));
  EXPECT_EQ(*list->Flags().GetString("zone"), "eu");
}

TEST(Command, LocalFlagHidesInheritedOneWithItsShorthand) {
  App app;
  ASSERT_FALSE(app.run({"get", "--verbose", "-n", "x"}));
  EXPECT_TRUE(app.ownVerbose);
  EXPECT_FALSE(app.verbose);
  App app2;
  auto err = app2.run({"get", "-v", "-n", "x"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "unknown shorthand flag: 'v' in -v");
}

TEST(Command, ErrorsArePrintedWithTheUsage) {
  App app;
  // An argument-rule failure puts the message on the error writer and the usage on standard
  // output.
  auto err = app.run({"item", "show"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "accepts 1 arg(s), received 0");
  EXPECT_EQ(app.err->str(), "Error: accepts 1 arg(s), received 0\n");
  EXPECT_EQ(app.out->str(),
            "Usage:\n"
            "  app item show <id> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for show\n"
            "\n"
            "Global Flags:\n"
            "      --host string   host to use\n"
            "  -v, --verbose       verbose output\n"
            "\n");
}

TEST(Command, RequiredFlagsAreCheckedBeforeTheHandler) {
  App app;
  auto err = app.run({"get"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "required flag(s) \"name\" not set");
  EXPECT_TRUE(app.ran.empty());
}

TEST(Command, UnknownCommandsAtTheRoot) {
  struct Case {
    std::string word;
    std::string err;
  };
  // "iten" is one edit from "item" and "g" is a prefix of "get", so both get a suggestion;
  // "secrets" is one edit from the hidden `secret` but gets none.
  const Case cases[] = {
      {"iten", "unknown command \"iten\" for \"app\"\n\nDid you mean this?\n\titem\n"},
      {"g", "unknown command \"g\" for \"app\"\n\nDid you mean this?\n\tget\n"},
      {"zzzzzz", "unknown command \"zzzzzz\" for \"app\""},
      // Hidden commands are never suggested.
      {"secrets", "unknown command \"secrets\" for \"app\""},
  };
  for (const auto& c : cases) {
    App app;
    auto err = app.run({c.word});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), c.err);
    EXPECT_EQ(app.err->str(), "Error: " + c.err + "\nRun 'app --help' for usage.\n");
    // Unknown commands print only a hint to run --help, not the usage block.
    EXPECT_TRUE(app.out->str().empty());
  }
}

TEST(Command, GroupWithoutHandlerPrintsHelpAndIgnoresStrayWords) {
  App app;
  ASSERT_FALSE(app.run({"item", "nothing"}));
  // Children are listed alphabetically rather than in the order they were added.
  EXPECT_EQ(app.out->str(),
            "Manage items\n"
            "\n"
            "Usage:\n"
            "  app item [command]\n"
            "\n"
            "Aliases:\n"
            "  item, items\n"
            "\n"
            "Available Commands:\n"
            "  comment     Add a comment\n"
            "  comments    List comments\n"
            "  list        List items\n"
            "  show        Show an item\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for item\n"
            "\n"
            "Global Flags:\n"
            "      --host string   host to use\n"
            "  -v, --verbose       verbose output\n"
            "\n"
            "Use \"app item [command] --help\" for more information about a command.\n");
  EXPECT_TRUE(app.err->str().empty());
}

TEST(Command, RejectUnknownSubcommandsMakesAStrayWordAnError) {
  App app;
  // RawCommands keeps the order of adding, so index 0 is `item`.
  Command* item = app.root->RawCommands()[0];
  item->RejectUnknownSubcommands = true;
  // The handler prints help as before; only the flag turns the stray word into an error with a
  // suggestion.
  item->RunE = [](Command& c, const std::vector<std::string>&) { return c.Help(); };
  auto err = app.run({"item", "lst"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "unknown command \"lst\" for \"app item\"\n\nDid you mean this?\n\tlist\n");
  EXPECT_EQ(app.err->str(), "Error: " + err.what() + "\nRun 'app item --help' for usage.\n");
}

TEST(Command, HelpFlagAndHelpCommandShowTheSameHelpOnStandardOutput) {
  App a, b;
  ASSERT_FALSE(a.run({"item", "list", "--help"}));
  ASSERT_FALSE(b.run({"help", "item", "list"}));
  EXPECT_EQ(a.out->str(), b.out->str());
  // A leaf with no subcommands gets no "Available Commands" section and no closing "Use ..." line.
  EXPECT_EQ(a.out->str(),
            "List items\n"
            "\n"
            "Usage:\n"
            "  app item list [flags]\n"
            "\n"
            "Aliases:\n"
            "  list, ls\n"
            "\n"
            "Flags:\n"
            "  -h, --help        help for list\n"
            "  -l, --limit int   maximum number (default 30)\n"
            "\n"
            "Global Flags:\n"
            "      --host string   host to use\n"
            "  -v, --verbose       verbose output\n");
  // Neither --help nor `help` runs the handler.
  EXPECT_TRUE(a.ran.empty());
}

TEST(Command, RootHelpListsVisibleCommandsAndTheHelpCommand) {
  App app;
  ASSERT_FALSE(app.run({"--help"}));
  // The help command is added by Execute; at the root, the persistent flags are listed as the
  // root's own flags.
  EXPECT_EQ(app.out->str(),
            "App does things.\n"
            "\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  get         Get a thing\n"
            "  help        Help about any command\n"
            "  item        Manage items\n"
            "\n"
            "Flags:\n"
            "  -h, --help          help for app\n"
            "      --host string   host to use\n"
            "  -v, --verbose       verbose output\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  // Hidden commands still run.
  App hidden;
  ASSERT_FALSE(hidden.run({"secret"}));
  EXPECT_EQ(hidden.ran, "app secret");
}

TEST(Command, HelpForAnUnknownTopic) {
  App app;
  ASSERT_FALSE(app.run({"help", "nope"}));
  // 35 is the length of the expected text, so only the start of the output is compared.
  EXPECT_EQ(app.out->str().substr(0, 35), "Unknown help topic [`nope`]\nUsage:\n");
}

TEST(Command, SilencedCommandPrintsNothing) {
  App app;
  auto c = app.leaf("quiet", "Quiet");
  // With both set, a failing handler prints nothing, but its error is still returned to the
  // caller.
  c->SilenceErrors = c->SilenceUsage = true;
  c->RunE = [](Command&, const std::vector<std::string>&) { return core::NewError("failed"); };
  app.root->AddCommand(std::move(c));
  auto err = app.run({"quiet"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "failed");
  EXPECT_TRUE(app.out->str().empty());
  EXPECT_TRUE(app.err->str().empty());
}

TEST(Args, RulesAndTheirMessages) {
  Command cmd;
  cmd.Use = "completion";
  // The text after the tab is a description, so "zsh" alone counts as a valid argument.
  cmd.ValidArgs = {"bash", "zsh\tZ shell"};
  struct Case {
    PositionalArgs rule;
    std::vector<std::string> args;
    std::string err;
  };
  // Each rule is called with the command and the arguments and returns an Error whose what() is
  // empty on success; NoArgs words its failure as an unknown command.
  const Case cases[] = {
      {ExactArgs(1), {}, "accepts 1 arg(s), received 0"},
      {ExactArgs(2), {"a"}, "accepts 2 arg(s), received 1"},
      {ExactArgs(1), {"a"}, ""},
      {MinimumNArgs(1), {}, "requires at least 1 arg(s), only received 0"},
      {MinimumNArgs(1), {"a", "b"}, ""},
      {MaximumNArgs(1), {"a", "b"}, "accepts at most 1 arg(s), received 2"},
      {RangeArgs(1, 2), {}, "accepts between 1 and 2 arg(s), received 0"},
      {NoArgs(), {"x"}, "unknown command \"x\" for \"completion\""},
      {ArbitraryArgs(), {"x", "y"}, ""},
      {OnlyValidArgs(), {"zsh"}, ""},
      {OnlyValidArgs(), {"tcsh"}, "invalid argument \"tcsh\" for \"completion\""},
      {MatchAll({ExactArgs(1), OnlyValidArgs()}), {"bash", "zsh"}, "accepts 1 arg(s), received 2"},
  };
  for (const auto& c : cases) {
    auto err = c.rule(cmd, c.args);
    EXPECT_EQ(err.what(), c.err);
  }
}

// GetCompletions returns the command reached and a result holding the candidates and a directive;
// the directive is copied out only when a pointer is given.
std::vector<std::string> complete(App& app, std::vector<std::string> words, int* directive = nullptr) {
  core::Error err;
  auto [cmd, comps] = app.root->GetCompletions(words, err);
  EXPECT_FALSE(err) << err.what();
  if (directive) *directive = comps.directive;
  return comps.candidates;
}

TEST(Completion, CommandsFlagsAliasesAndValidArgs) {
  App app;
  // Completion does not go through Execute, so the help command is added by hand here to appear
  // among the candidates.
  app.root->InitDefaultHelpCmd();
  int d = -1;
  // Candidates take the form "name\tdescription"; command names stop the shell from falling back
  // to file completion.
  EXPECT_EQ(complete(app, {""}, &d),
            (std::vector<std::string>{"get\tGet a thing", "help\tHelp about any command", "item\tManage items"}));
  EXPECT_EQ(d, ShellCompDirectiveNoFileComp);
  EXPECT_EQ(complete(app, {"item", "co"}),
            (std::vector<std::string>{"comment\tAdd a comment", "comments\tList comments"}));
  // Nothing starts with the word, but an alias does.
  EXPECT_EQ(complete(app, {"item", "cm"}), (std::vector<std::string>{"cmts\tList comments"}));
  // The inherited flags are listed before the command's own flags.
  EXPECT_EQ(complete(app, {"item", "list", "--"}, &d),
            (std::vector<std::string>{"--host\thost to use", "--verbose\tverbose output", "--help\thelp for list",
                                      "--limit\tmaximum number"}));
  EXPECT_EQ(d, ShellCompDirectiveNoFileComp);
  EXPECT_EQ(complete(app, {"item", "list", "-l"}), (std::vector<std::string>{"-l\tmaximum number"}));
  // A flag already given is not offered again.
  EXPECT_EQ(complete(app, {"-v", "item", "list", "--v"}), std::vector<std::string>{});
  // Required flags are offered even without a dash.
  EXPECT_EQ(complete(app, {"get", ""}), (std::vector<std::string>{"--name\tthe name", "-n\tthe name"}));
  // A flag's value: nothing to offer, the shell's default applies.
  EXPECT_EQ(complete(app, {"item", "list", "--limit", ""}, &d), std::vector<std::string>{});
  EXPECT_EQ(d, ShellCompDirectiveDefault);

  // Candidates from ValidArgs carry no description.
  auto c = app.leaf("completion [bash|zsh]", "Scripts");
  c->ValidArgs = {"bash", "zsh"};
  app.root->AddCommand(std::move(c));
  EXPECT_EQ(complete(app, {"completion", "z"}, &d), (std::vector<std::string>{"zsh"}));
  EXPECT_EQ(d, ShellCompDirectiveNoFileComp);
  EXPECT_EQ(complete(app, {"help", "it"}), (std::vector<std::string>{"item\tManage items"}));
}

TEST(Completion, HiddenCompleteCommandAnswersWithADirectiveLine) {
  App app;
  ASSERT_FALSE(app.run({"__complete", "item", "l"}));
  // The last output line is ':' and then the directive's number, here the one for NoFileComp, as
  // the message on the error writer confirms.
  EXPECT_EQ(app.out->str(), "list\tList items\n:4\n");
  EXPECT_EQ(app.err->str(), "Completion ended with directive: ShellCompDirectiveNoFileComp\n");
  App noDesc;
  ASSERT_FALSE(noDesc.run({"__completeNoDesc", "item", "l"}));
  EXPECT_EQ(noDesc.out->str(), "list\n:4\n");
  // Outside a completion request the command does not exist.
  App help;
  ASSERT_FALSE(help.run({"--help"}));
  // The hidden completion command does not appear in the help.
  EXPECT_EQ(help.out->str().find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace kov::cmdtree
