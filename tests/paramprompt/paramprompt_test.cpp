/*
 * Tests for the fallback that prompts for parameters a command is missing and feeds the answers
 * back into it. The helper cmd builds commands that record the words their handler receives.
 * Answers swaps the global prompt::AskOne hook for scripted replies and records each prompt's
 * message. The tests cover installing the fallback over a command tree, running straight through
 * when the checks pass, prompting after a failed check, analysing argument rules and flags into
 * CommandInfo, prompting per parameter type, and injecting answers as words and flag values.
 * Several Answers may live in one test; the newest one handles the prompts, and each restores the
 * hook it replaced.
 */
#include <gtest/gtest.h>

#include "cmdtree/args.hpp"
#include "prompt/prompt.hpp"
#include "paramprompt/paramprompt.hpp"

namespace kov::paramprompt {
namespace {

using cmdtree::Command;

// Without got, no RunE is set, so the command has no handler; the group test relies on this to
// expect Runnable() to be false.
std::unique_ptr<Command> cmd(const std::string& use, std::vector<std::string>* got = nullptr) {
  auto c = std::make_unique<Command>();
  c->Use = use;
  if (got) {
    // The handler copies the parsed words into *got, so the vector must outlive every Execute of
    // the command.
    c->RunE = [got](Command&, const std::vector<std::string>& args) -> core::Error {
      *got = args;
      return {};
    };
  }
  return c;
}

// Replaces AskOne with scripted text answers.
class Answers {
 public:
  explicit Answers(std::vector<std::string> texts) : texts_(std::move(texts)) {
    saved_ = prompt::AskOne;
    // The hook captures this, so it only works while this Answers object is alive and at the same
    // address.
    prompt::AskOne = [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) -> core::Error {
      if (auto* c = std::get_if<prompt::Confirm>(&p)) {
        messages.push_back(c->Message);
        // A confirmation uses up one scripted entry and counts as yes only when that entry is
        // exactly "y".
        a.Yes = texts_.at(next_++) == "y";
        return {};
      }
      if (auto* in = std::get_if<prompt::Input>(&p)) messages.push_back(in->Message);
      if (auto* s = std::get_if<prompt::Select>(&p)) messages.push_back(s->Message);
      // at() throws std::out_of_range once the script runs out, so any prompt beyond the scripted
      // ones fails the test instead of blocking on input.
      const auto& t = texts_.at(next_++);
      // The text "^C" stands for the user pressing interrupt, and the prompt returns ErrInterrupt
      // instead of an answer.
      if (t == "^C") return prompt::ErrInterrupt();
      a.Text = t;
      return {};
    };
  }
  // Restoring the saved hook makes nested Answers unwind in reverse order of construction.
  ~Answers() { prompt::AskOne = saved_; }
  std::vector<std::string> messages;

 private:
  std::vector<std::string> texts_;
  std::size_t next_ = 0;
  prompt::AskOneFunc saved_;
};

TEST(TUIFallback, InstallingSortsSubcommandsSoANameWinsOverAnAlias) {
  std::vector<std::string> gotComment, gotComments;
  auto root = cmd("app");
  auto pr = cmd("pr");
  auto comments = cmd("comments <n>", &gotComments);
  comments->Aliases = {"comment", "cmts"};
  comments->Args = cmdtree::ExactArgs(1);
  pr->AddCommand(std::move(comments));
  auto comment = cmd("comment <n>", &gotComment);
  comment->Args = cmdtree::ExactArgs(1);
  pr->AddCommand(std::move(comment));
  Command* group = root->AddCommand(std::move(pr));

  EnableTUIFallbackForAllCommands(*root);
  // Sorting puts "comment" before "comments", so the real name is found ahead of the alias of the
  // same spelling on "comments".
  EXPECT_EQ(group->RawCommands()[0]->Name(), "comment");
  EXPECT_FALSE(group->Runnable());  // a group keeps no handler

  root->SetArgs({"pr", "comment", "12"});
  ASSERT_FALSE(root->Execute());
  EXPECT_EQ(gotComment, std::vector<std::string>{"12"});
  root->SetArgs({"pr", "cmts", "3"});
  ASSERT_FALSE(root->Execute());
  // The alias "cmts" still reaches the "comments" handler after sorting.
  EXPECT_EQ(gotComments, std::vector<std::string>{"3"});
}

TEST(TUIFallback, PassingCheckRunsTheHandlerWithTheParsedWords) {
  std::vector<std::string> got;
  auto root = cmd("app");
  auto leaf = cmd("leaf", &got);
  leaf->Flags().StringP("name", "", "", "the name");
  root->AddCommand(std::move(leaf));
  EnableTUIFallbackForAllCommands(*root);
  Answers none({});
  root->SetArgs({"leaf", "a", "b"});
  ASSERT_FALSE(root->Execute());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
  // The script is empty, so any prompt would have thrown; an empty message list confirms that none
  // was shown.
  EXPECT_TRUE(none.messages.empty());
}

TEST(TUIFallback, FailingCheckPromptsAndInjectsTheAnswers) {
  std::vector<std::string> got;
  std::string name;
  auto root = cmd("app");
  auto leaf = cmd("leaf <id>", &got);
  leaf->Args = cmdtree::ExactArgs(2);
  leaf->Flags().StringVarP(&name, "name", "", "", "the name");
  // count has a default of 1, so only --name, whose default is empty, is asked for.
  leaf->Flags().IntP("count", "", 1, "a count");
  leaf->PreRunE = [](Command&, const std::vector<std::string>& args) -> core::Error {
    if (args.size() < 2) return core::NewError("need two words");
    return {};
  };
  Command* l = root->AddCommand(std::move(leaf));
  root->SetOut(std::make_shared<core::StringWriter>());
  root->SetErr(std::make_shared<core::StringWriter>());
  // The argument rule is checked before the pre-run step, so give it room.
  l->Args = cmdtree::MaximumNArgs(2);
  EnableTUIFallbackForAllCommands(*root);

  // No words: the check fails; --name has no default, so it is asked for.
  Answers answers({"ann"});
  root->SetArgs({"leaf"});
  auto err = root->Execute();
  ASSERT_TRUE(err);
  // The rerun after prompting still gets no words, so the pre-run error comes back wrapped in the
  // fallback's prefix.
  EXPECT_EQ(err.what(), "validation failed after TUI fallback: need two words");
  EXPECT_EQ(answers.messages, std::vector<std::string>{"the name"});
  EXPECT_EQ(name, "ann");
  // The answer reaches the bound variable, but the flag is still not reported as changed.
  EXPECT_FALSE(l->Flags().Changed("name"));
}

TEST(TUIFallback, CommandInfoOfTheArgumentRules) {
  auto c = cmd("close <n>");
  c->Args = cmdtree::ExactArgs(1);
  auto info = GetCommandInfo(*c, {});
  ASSERT_TRUE(info.ok());
  // The exactly-1 error matches both analyses: two "arg1" parameters.
  ASSERT_EQ(info->Params.size(), 2u);
  EXPECT_EQ(info->Params[0].Description, "Required argument");
  EXPECT_EQ(info->Params[1].Description, "Argument 1");
  // Both parameters point at missing word index 0.
  EXPECT_EQ(info->MissingArgs, (std::vector<int>{0, 0}));

  auto two = cmd("set <k> <v>");
  two->Args = cmdtree::ExactArgs(2);
  // One word of the two required is given, so only the second one, "arg2", is reported.
  info = GetCommandInfo(*two, {"k"});
  ASSERT_EQ(info->Params.size(), 1u);
  EXPECT_EQ(info->Params[0].Name, "arg2");
  EXPECT_TRUE(info->MissingArgs.empty());  // some words were given

  auto most = cmd("create [name]");
  most->Args = cmdtree::MaximumNArgs(1);
  // Two words against a limit of one is too many, not too few, so nothing is prompted for.
  EXPECT_TRUE(GetCommandInfo(*most, {"a", "b"})->Params.empty());

  auto pr = cmd("pr");
  pr->Flags().StringP("state", "", "", "state");
  pr->Flags().BoolP("draft", "", false, "draft");
  pr->Flags().StringSliceVarP(nullptr, "labels", "", {}, "labels");
  info = GetCommandInfo(*pr, {});
  // The parameters come out in flag-name order here: draft, labels, state.
  ASSERT_EQ(info->Params.size(), 3u);
  EXPECT_EQ(info->Params[0].Name, "draft");
  EXPECT_EQ(info->Params[0].Type, ParamTypeBool);
  EXPECT_FALSE(info->Params[0].Required);
  EXPECT_EQ(info->Params[1].Type, ParamTypeStringSlice);
  // A flag named "state" becomes an enum with a fixed list of values.
  EXPECT_EQ(info->Params[2].Type, ParamTypeEnum);
  EXPECT_EQ(info->Params[2].EnumValues, (std::vector<std::string>{"open", "closed", "merged", "all"}));
  // Only "state" counts as missing; the bool and the slice flags are listed as parameters but not
  // as missing.
  EXPECT_EQ(info->MissingFlag, (std::vector<std::string>{"state"}));
}

TEST(TUIFallback, PromptingWritesHeadingsAndKeysAnswers) {
  auto c = cmd("leaf");
  c->Flags().IntP("count", "", 0, "how many");
  CommandInfo info;
  info.Command = c.get();
  info.Params = {{"arg1", ParamTypeString, true, "", "Required argument", {}, true, 0},
                 {"count", ParamTypeNumber, true, "", "how many", {}, false, 0}};
  info.MissingArgs = {0};
  info.MissingFlag = {"count"};
  Answers answers({"x", "12"});
  auto r = PromptForMissingParams(info);
  ASSERT_TRUE(r.ok()) << r.err().what();
  // Answers are keyed by parameter name, and a number parameter's text "12" is stored as an int64.
  EXPECT_EQ(std::get<std::string>(r->at("arg1")), "x");
  EXPECT_EQ(std::get<std::int64_t>(r->at("count")), 12);

  Answers bad({"1x"});
  auto n = PromptForParam({"count", ParamTypeNumber, true, "", "how many", {}, false, 0});
  EXPECT_EQ(n.err().what(), "invalid number: strconv.ParseInt: parsing \"1x\": invalid syntax");
  Answers cancel({"^C"});
  EXPECT_EQ(PromptForParam({"x", ParamTypeString, true, "", "X", {}, false, 0}).err().what(),
            "prompt cancelled: interrupt");
  // The active script ("^C") was already used up, so this error is raised before any prompt is
  // shown; had it prompted, at() would have thrown.
  EXPECT_EQ(PromptForParam({"e", ParamTypeEnum, true, "", "E", {}, false, 0}).err().what(),
            "no enum values provided for e");
  Answers list({" a, ,b ,"});
  // The text " a, ,b ," is split on commas, trimmed, and blank pieces are dropped, which leaves
  // {"a", "b"}.
  EXPECT_EQ(std::get<std::vector<std::string>>(*PromptForParam({"l", ParamTypeStringSlice, false, "", "L", {}, false, 0})),
            (std::vector<std::string>{"a", "b"}));
  // A slice parameter's prompt message gets " (comma-separated):" appended.
  EXPECT_EQ(list.messages, std::vector<std::string>{"L (comma-separated):"});
}

TEST(TUIFallback, InjectValues) {
  auto c = cmd("leaf");
  std::string name;
  c->Flags().StringVarP(&name, "name", "", "", "name");
  // "arg3" is 1-based, so it fills index 2; with one word given, index 1 is padded with "", and
  // the int64 5 is written as "5".
  auto r = InjectValues(*c, {"x"}, {{"arg3", Value(std::int64_t(5))}, {"name", Value(std::string("ann"))}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (std::vector<std::string>{"x", "", "5"}));
  EXPECT_EQ(name, "ann");
  // An "arg" name without a number after it is rejected as an argument index.
  EXPECT_EQ(InjectValues(*c, {}, {{"argx", Value(true)}}).err().what(), "invalid argument index: argx");
  // A name that is neither "argN" nor a known flag fails with the flag's lookup error.
  EXPECT_EQ(InjectValues(*c, {}, {{"nope", Value(true)}}).err().what(), "failed to inject flag nope: flag nope not found");
}

TEST(TUIFallback, SplitAndTrim) {
  EXPECT_EQ(SplitAndTrim(" a, ,b ,"), (std::vector<std::string>{"a", "b"}));
  // Empty input gives no elements, not a single empty string.
  EXPECT_TRUE(SplitAndTrim("").empty());
}

}  // namespace
}  // namespace kov::paramprompt
