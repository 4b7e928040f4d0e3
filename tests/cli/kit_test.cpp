// The command kit: what a declared command does before it connects (its
// number argument, checks, confirmation), that its options come from its
// own flags, and that its results go to the session's streams.
#include <gtest/gtest.h>

#include "cli/kit.hpp"
#include "core/gofmt.hpp"
#include "core/iostreams.hpp"
#include "logger/logger.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"

namespace kov::cli {
namespace {

using Strings = std::vector<std::string>;

struct PokeOptions : NumberOptions {
  std::string Note;
  bool Yes = false;
};

class Kit : public ::testing::Test {
 protected:
  Kit() : savedAsk_(prompt::AskOne) {
    factory.newApp = [this](const core::Context& ctx, const app::SessionPtr& session) -> core::Result<app::AppPtr> {
      sessions.push_back(session);
      auto a = std::make_shared<app::App>(ctx, app::appDeps{}, session);
      a->SetAdapter(std::make_shared<testing::MockPlatform>());
      a->SetHost("github.com");
      a->SetPlatform(models::PlatformGitHub);
      a->SetOwnerRepo("o", "r");
      return a;
    };
    // The confirmations ask through the prompt facility itself.
    prompt::AskOne = [this](const prompt::Prompt&, prompt::Answer& a, const prompt::AskOptions&) -> core::Error {
      ++questions;
      a.Yes = answerYes;
      return {};
    };
    logger::SetOutput(log);
    logger::SetLevel(logger::LevelDebug);
  }
  ~Kit() override {
    prompt::AskOne = savedAsk_;
    logger::SetOutput(nullptr);
    logger::SetLevel(logger::LevelInfo);
  }

  // `kov thing poke ...` with a command declared on the kit.
  core::Error run(Strings words) {
    auto root = newCommand("kov", "test root");
    auto group = newCommand("thing", "things");
    group->AddCommand(Declare<PokeOptions>(factory, {
        .use = "poke <number>", .shortText = "Poke a thing", .args = cmdtree::ExactArgs(1),
        .flags = [](cmdtree::FlagSet& f, PokeOptions& o) {
          f.StringVarP(&o.Note, "note", "n", "", "a note");
          f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
        },
        .number = "thing",
        .prepare = [](const Asker&, const Args&, PokeOptions& o) -> core::Error {
          if (o.Note == "bad") return core::NewError("--note may not be bad");
          return {};
        },
        .confirm = [](interactive::Interactive& c, const PokeOptions& o) {
          return o.Yes ? core::Result<bool>(true) : c.Confirm("Poke?");
        },
        .work = [this](Connected& r, const PokeOptions& o) -> core::Error {
          worked.push_back(std::to_string(o.Number) + " " + o.Note + (o.Yes ? " yes" : ""));
          r.out("✓ Poked\n");
          return {};
        }}));
    root->AddCommand(std::move(group));
    root->SilenceUsage = true;
    root->SetOut(out);
    root->SetErr(err);
    words.insert(words.begin(), "thing");
    root->SetArgs(std::move(words));
    return root->Execute();
  }

  testing::TempEnv env;
  std::shared_ptr<core::StringWriter> log = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> out = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> err = std::make_shared<core::StringWriter>();
  std::vector<app::SessionPtr> sessions;
  Strings worked;
  int questions = 0;
  bool answerYes = true;
  Factory factory;

 private:
  decltype(prompt::AskOne) savedAsk_;
};

TEST_F(Kit, WhatComesBeforeConnecting) {
  struct Case {
    const char* name;
    Strings args;
    bool answerYes;
    std::string wantErr;  // empty: no error
    Strings wantWorked;
    std::string wantOut;
    int wantQuestions;
  };
  const Case cases[] = {
      {"not a number", {"poke", "x", "-y"}, true,
       "invalid thing number format\nSuggestion: Check the value of 'x'", {}, "", 0},
      {"a check that fails", {"poke", "3", "--note", "bad"}, true, "--note may not be bad", {}, "", 0},
      {"a no", {"poke", "3"}, false, "", {}, "Cancelled.\n", 1},
      {"a yes", {"poke", "3", "-n", "hi"}, true, "", {"3 hi"}, "✓ Poked\n", 1},
      {"--yes asks nothing", {"poke", "--yes", "--", "-4"}, true, "", {"-4  yes"}, "✓ Poked\n", 0},
  };
  for (const auto& c : cases) {
    worked.clear();
    out->clear();
    questions = 0;
    sessions.clear();
    answerYes = c.answerYes;
    auto e = run(c.args);
    EXPECT_EQ(e ? e.what() : "", c.wantErr) << c.name;
    EXPECT_EQ(worked, c.wantWorked) << c.name;
    EXPECT_EQ(out->str(), c.wantOut) << c.name;
    EXPECT_EQ(questions, c.wantQuestions) << c.name;
    // An App is built only for work that runs.
    EXPECT_EQ(sessions.size(), c.wantWorked.size()) << c.name;
  }
}

TEST_F(Kit, TheSessionCarriesTheCommandsStreams) {
  ASSERT_FALSE(run({"poke", "1", "-y"}));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]->Streams()->Out, out);
  EXPECT_EQ(sessions[0]->Streams()->ErrOut, err);
  // --output was not given: the configuration decides.
  EXPECT_EQ(sessions[0]->Output, "");
  // The runner knows the command by its path without the program's name.
  EXPECT_NE(log->str().find("thing poke"), std::string::npos) << log->str();
}

TEST_F(Kit, TheWorkRunsOnAnySessionsStreams) {
  // As the terminal UI calls it: its own options and session, no command.
  auto session = std::make_shared<app::Session>();
  session->IO = core::IOStreams::ForTest();
  PokeOptions o;
  o.Number = 9;
  auto e = RunCommand<PokeOptions>(factory, session, "thing poke", o, [](Connected& r, const PokeOptions& o) -> core::Error {
    r.notice("Using repository: o/r");
    r.out(core::Sprintf("✓ Poked #%d\n", o.Number));
    return {};
  });
  ASSERT_FALSE(e) << e.what();
  EXPECT_EQ(core::IOStreams::Collected(session->IO->Out), "✓ Poked #9\n");
  EXPECT_EQ(core::IOStreams::Collected(session->IO->ErrOut), "Using repository: o/r\n");
}

TEST_F(Kit, WorkThatDoesNotConnectGetsTheSessionOfItsFlags) {
  struct NoteOptions {
    std::string Text;
  };
  // The global flags on the root, a group's own --host and a command's own
  // --verbose: each counts for the command over the one above it.
  auto root = newCommand("kov", "test root");
  registerGlobalFlags(root->PersistentFlags());
  auto group = newCommand("thing", "things");
  group->PersistentFlags().StringP("host", "", "", "the group's host");
  Strings seen;
  group->AddCommand(Declare<NoteOptions>(factory,
      {.use = "note <text>",
       .shortText = "Note a thing",
       .args = cmdtree::ExactArgs(1),
       .flags = [](cmdtree::FlagSet& f, NoteOptions&) { f.BoolP("verbose", "", false, "verbose output"); },
       .prepare = FirstArgInto(&NoteOptions::Text),
       .local = [&seen](commands::Local& r, const NoteOptions& o) -> core::Error {
         seen = {o.Text, r.session.Host, r.session.Repo, r.verbose() ? "verbose" : "quiet"};
         r.out("✓ Noted\n");
         r.notice("kept in the notes");
         return {};
       }}));
  root->AddCommand(std::move(group));
  root->SilenceUsage = true;
  root->SetOut(out);
  root->SetErr(err);
  root->SetArgs({"thing", "note", "hi", "--host", "h.example", "--repo", "o/r", "--verbose"});
  ASSERT_FALSE(root->Execute());
  EXPECT_EQ(seen, (Strings{"hi", "h.example", "o/r", "verbose"}));
  EXPECT_EQ(out->str(), "✓ Noted\n");
  EXPECT_EQ(err->str(), "kept in the notes\n");
  // Nothing connected: no App was built.
  EXPECT_TRUE(sessions.empty());
}

}  // namespace
}  // namespace kov::cli
