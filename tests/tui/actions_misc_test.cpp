// The gist, label, organisation, SSH-key and settings actions: the
// questions each asks, the one call it makes with the answers, the value it
// hands back, and what happens when a question fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <optional>

#include <filesystem>

#include "config/config.hpp"
#include "core/fs.hpp"
#include "core/strings.hpp"
#include "detect/detect.hpp"
#include "output/format_result.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/catalog.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using testing::Reply;
using testing::ScriptedPrompts;

// Services that write one line per call they get, "Service.Operation
// arguments", and answer with a small record.
struct CallLog {
  // Each recording service appends exactly one line here per call, before it checks failWith, so a
  // failed call still shows in the log; the tests compare the whole vector in order and clear it
  // between cases because the fixture keeps one log for every App it builds.
  std::vector<std::string> calls;
  // The error is tested as a bool; the Delete, AddIssue and MoveItem methods return it directly,
  // so leaving it unset makes those calls succeed.
  core::Error failWith;  // every call fails with this when set
};

// Stands in for the gist service and answers every call with a gist that carries only an ID.
class recordingGists : public service::GistService {
 public:
  explicit recordingGists(CallLog& log) : log_(log) {}
  // Each file is logged as " name=quoted content", so a multi-line body stays on one log line: a
  // description of "" and notes.md holding "line one\nline two" log as Gist.Create "" public=false
  // notes.md="line one\nline two".
  core::Result<models::Gist> Create(const core::Context&, models::GistCreateOptions o) override {
    std::string files;
    for (const auto& [name, content] : o.Files) files += " " + name + "=" + core::Quote(content);
    log_.calls.push_back(core::Sprintf("Gist.Create %s public=%t%s", core::Quote(o.Description), o.Public, files));
    // Failing after the push keeps the call visible in the log, which is how the failure tests
    // tell a sent request from a skipped one.
    if (log_.failWith) return log_.failWith;
    // Always "g1", whatever was asked for; the tests only check that the value is a gist.
    return gist("g1");
  }
  // No value to hand back, so the stored error, or none, is the whole answer.
  core::Error Delete(const core::Context&, service::Str id) override {
    log_.calls.push_back("Gist.Delete " + std::string(id));
    return log_.failWith;
  }
  // The gist carries the requested ID, so a trimmed " abc123 " shows up here as plain abc123.
  core::Result<models::Gist> Get(const core::Context&, service::Str id) override {
    log_.calls.push_back("Gist.Get " + std::string(id));
    if (log_.failWith) return log_.failWith;
    return gist(std::string(id));
  }
  // Only whether Public was set is logged, not its value; the list action is expected to send
  // limit=30 with it unset.
  core::Result<core::List<models::Gist>> List(const core::Context&, models::GistListOptions o) override {
    log_.calls.push_back(core::Sprintf("Gist.List limit=%d public=%v", o.Limit, o.Public.has_value() ? "set" : "unset"));
    if (log_.failWith) return log_.failWith;
    return core::List<models::Gist>{gist("g1")};
  }

 private:
  // Builds a gist with nothing but its ID filled in; the remaining fields keep their defaults.
  static models::Gist gist(std::string id) {
    models::Gist g;
    g.ID = std::move(id);
    return g;
  }
  // A reference: the CallLog has to outlive the service, which holds as long as the fixture owns
  // the log.
  CallLog& log_;
};

// Stands in for the label service; every call is scoped to the owner/repo it is given, and both
// appear in the log.
class recordingLabels : public service::LabelService {
 public:
  explicit recordingLabels(CallLog& log) : log_(log) {}
  core::Result<models::Label> Create(const core::Context&, service::Str owner, service::Str repo,
                                     models::LabelCreateOptions o) override {
    // Name, colour and description are quoted so empty values show as "": with no colour typed,
    // the action's default arrives as color="ffffff".
    log_.calls.push_back(core::Sprintf("Label.Create %s/%s name=%s color=%s description=%s", owner, repo,
                                       core::Quote(o.Name), core::Quote(o.Color), core::Quote(o.Description)));
    if (log_.failWith) return log_.failWith;
    // Echoes the options back under ID 1, so the returned label holds what the action sent.
    return models::Label{1, o.Name, o.Color, o.Description};
  }
  core::Error Delete(const core::Context&, service::Str owner, service::Str repo, service::Str name) override {
    // The name is quoted so a name that contains spaces can be told apart from several arguments.
    log_.calls.push_back(core::Sprintf("Label.Delete %s/%s %s", owner, repo, core::Quote(std::string(name))));
    return log_.failWith;
  }
  // The list always returns one label named bug, whatever the repository.
  core::Result<core::List<models::Label>> List(const core::Context&, service::Str owner, service::Str repo) override {
    log_.calls.push_back(core::Sprintf("Label.List %s/%s", owner, repo));
    if (log_.failWith) return log_.failWith;
    return core::List<models::Label>{models::Label{1, "bug", "ff0000", ""}};
  }

 private:
  CallLog& log_;
};

// Stands in for the organisation service.
class recordingOrgs : public service::OrgService {
 public:
  explicit recordingOrgs(CallLog& log) : log_(log) {}
  // Echoes the requested name into the organisation it returns.
  core::Result<models::Organization> Get(const core::Context&, service::Str name) override {
    log_.calls.push_back("Org.Get " + std::string(name));
    if (log_.failWith) return log_.failWith;
    models::Organization o;
    o.Name = std::string(name);
    return o;
  }
  // Logs paging as sent; the list action is expected to send limit=30 page=0.
  core::Result<core::List<models::Organization>> List(const core::Context&, models::OrgListOptions o) override {
    log_.calls.push_back(core::Sprintf("Org.List limit=%d page=%d", o.Limit, o.Page));
    if (log_.failWith) return log_.failWith;
    return core::List<models::Organization>{models::Organization{}};
  }

 private:
  CallLog& log_;
};

// Stands in for the SSH-key service.
class recordingKeys : public service::SSHKeyService {
 public:
  explicit recordingKeys(CallLog& log) : log_(log) {}
  // Both title and key are quoted, so a trailing newline on the pasted key would show in the log;
  // the expected line has none, which means the action trims it.
  core::Result<models::SSHKey> Add(const core::Context&, models::SSHKeyAddOptions o) override {
    log_.calls.push_back(core::Sprintf("SSHKey.Add %s %s", core::Quote(o.Title), core::Quote(o.Key)));
    if (log_.failWith) return log_.failWith;
    models::SSHKey k;
    // A fixed ID of 9 and the given title make up the whole returned key.
    k.ID = 9;
    k.Title = o.Title;
    return k;
  }
  // The ID is logged as a number, so the typed "42" must have been parsed before this call is
  // made.
  core::Error Delete(const core::Context&, std::int64_t id) override {
    log_.calls.push_back(core::Sprintf("SSHKey.Delete %d", id));
    return log_.failWith;
  }
  // Returns one default key.
  core::Result<core::List<models::SSHKey>> List(const core::Context&) override {
    log_.calls.push_back("SSHKey.List");
    if (log_.failWith) return log_.failWith;
    return core::List<models::SSHKey>{models::SSHKey{}};
  }

 private:
  CallLog& log_;
};

// --- boards ---

class recordingBoards : public service::BoardService {
 public:
  // Stands in for the board service; besides logging, it can answer Items with no items, or run a
  // hook first.
  explicit recordingBoards(CallLog& log) : log_(log) {}
  // The issue number is logged after '#': board 7 with issue 12 logs Board.AddIssue o/r 7 #12.
  core::Error AddIssue(const core::Context&, service::Str owner, service::Str repo, service::Str board,
                       std::int64_t number) override {
    log_.calls.push_back(core::Sprintf("Board.AddIssue %s/%s %s #%d", owner, repo, board, number));
    return log_.failWith;
  }
  // Always answers with the Roadmap board, whichever board was asked for.
  core::Result<models::Board> Get(const core::Context&, service::Str owner, service::Str repo,
                                  service::Str board) override {
    log_.calls.push_back(core::Sprintf("Board.Get %s/%s %s", owner, repo, board));
    if (log_.failWith) return log_.failWith;
    return roadmap();
  }
  // Logs the query quoted, so the items action's empty query and next's default query can be told
  // apart.
  core::Result<core::List<models::BoardItem>> Items(const core::Context&, service::Str owner, service::Str repo,
                                                    service::Str board, models::BoardItemListOptions o) override {
    log_.calls.push_back(
        core::Sprintf("Board.Items %s/%s %s limit=%d query=%s", owner, repo, board, o.Limit, core::Quote(o.Query)));
    // The hook runs before failWith and empty are checked, so it fires even on a failing or empty
    // call; the interrupt test relies on it to press the key mid-lookup.
    if (onItems) onItems();
    if (log_.failWith) return log_.failWith;
    // An empty answer is what leads the worker to fail with "no matching board items found".
    if (empty) return core::List<models::BoardItem>::Empty();
    models::BoardItem item;
    item.ID = "I1";
    item.Title = "Fix it";
    item.Number = 12;
    item.Status = "Todo";
    return core::List<models::BoardItem>{item};
  }
  // Owner is quoted and repo is not, so the expected owner="" repo=r shows the action filling in
  // only the repository in the options.
  core::Result<core::List<models::Board>> List(const core::Context&, service::Str owner, service::Str repo,
                                               models::BoardListOptions o) override {
    log_.calls.push_back(core::Sprintf("Board.List %s/%s owner=%s repo=%s limit=%d", owner, repo,
                                       core::Quote(o.Owner), o.Repo, o.Limit));
    if (log_.failWith) return log_.failWith;
    return core::List<models::Board>{roadmap()};
  }
  // List and status are both logged quoted, so whichever of the two the lane did not go to shows
  // as "".
  core::Error MoveItem(const core::Context&, service::Str owner, service::Str repo, service::Str board,
                       service::Str item, models::BoardMoveOptions o) override {
    log_.calls.push_back(core::Sprintf("Board.MoveItem %s/%s %s %s list=%s status=%s", owner, repo, board, item,
                                       core::Quote(o.ListID), core::Quote(o.Status)));
    return log_.failWith;
  }

  // Set by a test before Execute to make Items return an empty list.
  bool empty = false;
  // Optional hook that Items calls on every call, before answering.
  std::function<void()> onItems;

 private:
  // Board 7 named Roadmap, the source of "#7 Roadmap" and "Board #7" in the expected texts.
  static models::Board roadmap() {
    models::Board b;
    b.ID = "7";
    b.Number = 7;
    b.Name = "Roadmap";
    return b;
  }
  CallLog& log_;
};

// A mock platform whose gist, label, organisation, SSH-key and board services all write to one
// CallLog.
class recordingPlatform : public kov::testing::MockPlatform {
 public:
  // Every service gets the same log, so a case's log holds all of its calls in order across
  // services.
  explicit recordingPlatform(CallLog& log)
      : boards(std::make_shared<recordingBoards>(log)),
        gists_(std::make_shared<recordingGists>(log)),
        labels_(std::make_shared<recordingLabels>(log)),
        orgs_(std::make_shared<recordingOrgs>(log)),
        keys_(std::make_shared<recordingKeys>(log)) {}
  // Each accessor hands back the same shared instance on every call, so whatever a test sets on it
  // stays in force for the whole action.
  std::shared_ptr<service::GistService> Gist() override { return gists_; }
  std::shared_ptr<service::LabelService> Label() override { return labels_; }
  std::shared_ptr<service::OrgService> Org() override { return orgs_; }
  std::shared_ptr<service::SSHKeyService> SSHKey() override { return keys_; }
  std::shared_ptr<service::BoardService> Board() override { return boards; }

  // Public, unlike the other services, so a test can set empty or onItems on the board service
  // directly.
  std::shared_ptr<recordingBoards> boards;

 private:
  std::shared_ptr<service::GistService> gists_;
  std::shared_ptr<service::LabelService> labels_;
  std::shared_ptr<service::OrgService> orgs_;
  std::shared_ptr<service::SSHKeyService> keys_;
};

// Names what an Outcome's value holds so cases can state it as a word: an empty any gives "", and
// any type not listed falls back to its implementation-defined type name, so an unexpected value
// shows up in the failure message.
std::string valueKind(const std::any& v) {
  if (!v.has_value()) return "";
  if (v.type() == typeid(core::List<models::Gist>)) return "gists";
  if (v.type() == typeid(models::Gist)) return "gist";
  if (v.type() == typeid(core::List<models::Label>)) return "labels";
  if (v.type() == typeid(models::Label)) return "label";
  if (v.type() == typeid(core::List<models::Organization>)) return "orgs";
  if (v.type() == typeid(models::Organization)) return "org";
  if (v.type() == typeid(core::List<models::SSHKey>)) return "keys";
  if (v.type() == typeid(models::SSHKey)) return "key";
  if (v.type() == typeid(config::Config)) return "config";
  if (v.type() == typeid(std::string)) return "text";
  return v.type().name();
}

// The message text of each question, in the order it was asked.
std::vector<std::string> messages(const std::vector<testing::AskedPrompt>& asked) {
  std::vector<std::string> out;
  for (const auto& q : asked) out.push_back(q.message);
  return out;
}

// Builds a fresh App per case, all sharing the fixture's CallLog and output stream.
class MiscActions : public ::testing::Test {
 protected:
  // An App connected to the recording platform, in repository o/r.
  // Its output stream is collected in `io`.
  std::unique_ptr<app::App> connectedApp(std::string owner = "o", std::string repo = "r") {
    // The session's IO is the fixture's stream, so anything the action writes can be read back
    // through shown().
    auto session = std::make_shared<app::Session>();
    session->IO = io;
    auto a = std::make_unique<app::App>(core::Context::Background(), app::appDeps{}, session);
    // A new platform on every call, so `platform` always points at the latest App's; tests that
    // tune the boards must do so after connectedApp.
    platform = std::make_shared<recordingPlatform>(log);
    // Setting the adapter and owner/repo directly means no repository detection runs; passing ""
    // and "" models a directory with no repository.
    a->SetAdapter(platform);
    a->SetOwnerRepo(owner, repo);
    return a;
  }
  // Everything written to the shared stream since the fixture was built; it is never cleared, so
  // cases that expect "" expect it from every earlier case too.
  std::string shown() const { return core::IOStreams::Collected(io->Out); }

  kov::testing::TempEnv env;  // nothing here reads the user's files
  CallLog log;
  // One stream shared by every App the test builds.
  std::shared_ptr<core::IOStreams> io = core::IOStreams::ForTest();
  std::shared_ptr<recordingPlatform> platform;
};

// One action run: the replies fed to its questions, the questions expected, the service calls
// expected, and the kind of value it returns.
struct Case {
  const char* state;
  const char* action;
  std::deque<Reply> answers;
  std::vector<std::string> questions;
  std::vector<std::string> calls;
  const char* value;  // "" for none, else valueKind's word
};

TEST_F(MiscActions, EachActionAsksItsQuestionsAndMakesItsCall) {
  const std::vector<Case> cases = {
      {"gist", "list", {}, {}, {"Gist.List limit=30 public=unset"}, "gists"},
      {"gist", "view", {" abc123 "}, {"Enter gist ID:"}, {"Gist.Get abc123"}, "gist"},
      // Exactly one file, the description may be empty, private by default.
      {"gist", "create", {"", "notes.md", "line one\nline two", ""},
       {"Enter gist description:", "Enter filename:", "Enter gist content:", "Make gist public?"},
       {"Gist.Create \"\" public=false notes.md=\"line one\\nline two\""}, "gist"},
      {"gist", "create", {"Demo", "a.txt", "x", "y"},
       {"Enter gist description:", "Enter filename:", "Enter gist content:", "Make gist public?"},
       {"Gist.Create \"Demo\" public=true a.txt=\"x\""}, "gist"},
      // Deleting asks no yes/no question and gives nothing to show.
      {"gist", "delete", {"abc123"}, {"Enter gist ID:"}, {"Gist.Delete abc123"}, ""},
      {"label", "list", {}, {}, {"Label.List o/r"}, "labels"},
      // The colour defaults to ffffff; the description is optional.
      {"label", "create", {"bug", "", ""},
       {"Enter label name:", "Enter label color (hex, e.g., ff0000):", "Enter label description (optional):"},
       {"Label.Create o/r name=\"bug\" color=\"ffffff\" description=\"\""}, "label"},
      {"label", "create", {"needs review", "00ff00", " Waiting on someone "},
       {"Enter label name:", "Enter label color (hex, e.g., ff0000):", "Enter label description (optional):"},
       {"Label.Create o/r name=\"needs review\" color=\"00ff00\" description=\"Waiting on someone\""}, "label"},
      {"label", "delete", {"bug"}, {"Enter label name:"}, {"Label.Delete o/r \"bug\""}, ""},
      {"org", "list", {}, {}, {"Org.List limit=30 page=0"}, "orgs"},
      {"org", "view", {"acme"}, {"Enter organization name:"}, {"Org.Get acme"}, "org"},
      {"sshkey", "list", {}, {}, {"SSHKey.List"}, "keys"},
      {"sshkey", "add", {"laptop", "ssh-ed25519 AAAAC3Nz me@host\n"},
       {"Enter SSH key title:", "Paste SSH public key:"},
       {"SSHKey.Add \"laptop\" \"ssh-ed25519 AAAAC3Nz me@host\""}, "key"},
      {"sshkey", "delete", {"42"}, {"Enter SSH key ID:"}, {"SSHKey.Delete 42"}, ""},
  };
  // Collects the "state action" pairs run above, so the menu check below can find any action with
  // no case.
  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    // The log is the fixture's, so each case starts from an empty one.
    log.calls.clear();
    auto a = connectedApp();
    ScriptedPrompts prompts;
    // Replies are used in order, one per question; the test then compares the questions recorded
    // against `questions`.
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    // Execute takes the action first and the menu state second.
    Outcome o = exec.Execute(c.action, c.state);
    EXPECT_FALSE(o.Err) << o.Err.what();
    EXPECT_EQ(valueKind(o.Value), c.value);
    EXPECT_EQ(messages(prompts.inputs), c.questions);
    EXPECT_EQ(log.calls, c.calls);
    // None of these actions offers a choice menu; every question is a text input.
    EXPECT_TRUE(prompts.menus.empty());
    covered.insert(std::string(c.state) + " " + c.action);
  }
  // Every action item of the four menus is covered above.
  for (const char* state : {"gist", "label", "org", "sshkey"}) {
    auto menu = DefaultCatalog()->Build(state);  // kept alive while its items are read
    for (const auto& item : menu->Items) {
      // "back" only leaves the menu, so it has no case.
      if (item.Action == "back") continue;
      EXPECT_TRUE(covered.count(std::string(state) + " " + item.Action)) << item.Action;
    }
  }
}

// A question that fails ends the action with its error before anything is
// sent; a bad key number is refused with its own words.
TEST_F(MiscActions, AFailedQuestionSendsNothing) {
  // A run whose last reply is an error, placed at the question where the action should stop.
  struct Failing {
    const char* state;
    const char* action;
    std::deque<Reply> answers;
    std::string error;
  };
  // An error can sit at any question: as the first reply, or after two or three ordinary answers,
  // as in the two gist create cases.
  const Failing cases[] = {
      {"gist", "view", {prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"gist", "create", {"d", "f.txt", prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"gist", "create", {"d", "f.txt", "body", prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"gist", "delete", {core::ErrEOF()}, "prompt cancelled: EOF"},
      {"label", "create", {"bug", prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"label", "create", {"bug", "", prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"label", "delete", {prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"org", "view", {prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"sshkey", "add", {"laptop", prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
      {"sshkey", "delete", {prompt::ErrInterrupt()}, "prompt cancelled: interrupt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    log.calls.clear();
    auto a = connectedApp();
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(c.action, c.state);
    ASSERT_TRUE(o.Err);
    EXPECT_EQ(o.Err.what(), c.error);
    EXPECT_FALSE(o.Value.has_value());
    // An empty log proves no request went out before the failed question ended the action.
    EXPECT_TRUE(log.calls.empty()) << core::Join(log.calls, "\n");
  }
}

// The platform's refusal comes back as the action's error, with nothing to
// show.
TEST_F(MiscActions, APlatformFailureIsTheActionsError) {
  // Set once for all four cases, so every service call in the loop fails with "boom".
  log.failWith = core::NewError("boom");
  for (const auto& [state, action, answers] : std::vector<std::tuple<std::string, std::string, std::deque<Reply>>>{
           {"gist", "list", {}},
           {"label", "delete", {"bug"}},
           {"org", "view", {"acme"}},
           {"sshkey", "add", {"t", "ssh-ed25519 AAAA"}},
       }) {
    SCOPED_TRACE(state + " " + action);
    auto a = connectedApp();
    ScriptedPrompts prompts;
    prompts.inputReplies = answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(action, state);
    ASSERT_TRUE(o.Err);
    // Contains rather than equality, so the action may add its own words around the platform's
    // error.
    EXPECT_TRUE(core::Contains(o.Err.what(), "boom")) << o.Err.what();
    EXPECT_FALSE(o.Value.has_value());
  }
}

// Labels belong to a repository: with none detected nothing is sent (no
// request for an empty owner and name).
TEST_F(MiscActions, LabelsNeedARepository) {
  for (const auto& [action, answers] : std::vector<std::pair<std::string, std::deque<Reply>>>{
           {"list", {}}, {"create", {"bug", "", ""}}, {"delete", {"bug"}}}) {
    SCOPED_TRACE(action);
    log.calls.clear();
    // Empty owner and name, as when no repository was detected.
    auto a = connectedApp("", "");
    ScriptedPrompts prompts;
    prompts.inputReplies = answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(action, "label");
    ASSERT_TRUE(o.Err);
    EXPECT_TRUE(core::Contains(o.Err.what(), "no repository")) << o.Err.what();
    // The repository check comes before any service call, even for create, which still asks its
    // questions.
    EXPECT_TRUE(log.calls.empty());
  }
}

// --- boards ---

const std::vector<std::string> kBoardQ = {"Enter board ID or number:"};
// The question next and worker ask before choosing whether to move the item.
const std::string kMoveQ = "Move selected item to a lane/status after choosing it?";
// The lane question; its answer goes through BoardMoveTarget.
const std::string kLaneQ = "Enter target lane/status (or list ID for providers that require it):";
// The text for the item the mock returns; next's answer, and what the worker writes to the output.
const std::string kItemText = "Selected item: I1\n  Title: Fix it\n  Issue: #12\n  Lane: Todo\n";
// The next and worker actions query with "is:open -status:Done", while the items action sends an
// empty query.
const std::string kItemsCall = "Board.Items o/r 7 limit=30 query=\"is:open -status:Done\"";

// Like Case, but board actions return ready-made text instead of a model value.
struct BoardCase {
  const char* action;
  std::deque<Reply> answers;
  std::vector<std::string> questions;
  std::vector<std::string> calls;
  std::optional<std::string> text;  // the text returned; none: no value
};

// Each board action: its questions, its calls, and the ready-made text it
// returns (board results are turned into text by the action).
TEST_F(MiscActions, BoardActions) {
  // Appends b to a copy of a; used to add questions after the board one.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The last move cases show the lane rule: "12" and "-3" are list IDs, while "12a" and a 20-digit
  // number, beyond the signed 64-bit range, are statuses.
  const std::vector<BoardCase> cases = {
      {"list", {}, {}, {"Board.List o/r owner=\"\" repo=r limit=30"}, "#7 Roadmap\n"},
      {"view", {"7"}, kBoardQ, {"Board.Get o/r 7"}, "Board #7\n  Name: Roadmap\n"},
      {"items", {"7"}, kBoardQ, {"Board.Items o/r 7 limit=30 query=\"\""}, "I1 #12 Fix it [Todo]\n"},
      {"add_issue", {"7", "12"}, with(kBoardQ, {"Enter Issue number:"}), {"Board.AddIssue o/r 7 #12"}, std::nullopt},
      // The lane: a decimal number is a list, anything else a status.
      {"move", {"7", "I1", "12"}, with(kBoardQ, {"Enter board item or issue ID:", kLaneQ}),
       {"Board.MoveItem o/r 7 I1 list=\"12\" status=\"\""}, std::nullopt},
      {"move", {"7", "I1", "-3"}, with(kBoardQ, {"Enter board item or issue ID:", kLaneQ}),
       {"Board.MoveItem o/r 7 I1 list=\"-3\" status=\"\""}, std::nullopt},
      {"move", {"7", "I1", "In Progress"}, with(kBoardQ, {"Enter board item or issue ID:", kLaneQ}),
       {"Board.MoveItem o/r 7 I1 list=\"\" status=\"In Progress\""}, std::nullopt},
      {"move", {"7", "I1", "12a"}, with(kBoardQ, {"Enter board item or issue ID:", kLaneQ}),
       {"Board.MoveItem o/r 7 I1 list=\"\" status=\"12a\""}, std::nullopt},
      {"move", {"7", "I1", "99999999999999999999"}, with(kBoardQ, {"Enter board item or issue ID:", kLaneQ}),
       {"Board.MoveItem o/r 7 I1 list=\"\" status=\"99999999999999999999\""}, std::nullopt},
      // Next: the default query; moved only when the user says so.
      {"next", {"7", ""}, with(kBoardQ, {kMoveQ}), {kItemsCall}, kItemText},
      {"next", {"7", "y", "Doing"}, with(kBoardQ, {kMoveQ, kLaneQ}),
       {kItemsCall, "Board.MoveItem o/r 7 I1 list=\"\" status=\"Doing\""},
       "Selected item: I1\n  Title: Fix it\n  Issue: #12\n  Lane: Doing\n"},
      {"next", {"7", "y", "4"}, with(kBoardQ, {kMoveQ, kLaneQ}),
       {kItemsCall, "Board.MoveItem o/r 7 I1 list=\"4\" status=\"\""}, kItemText},
      // An interrupted move question counts as no: the item is still chosen.
      {"next", {"7", prompt::ErrInterrupt()}, with(kBoardQ, {kMoveQ}), {kItemsCall}, kItemText},
  };
  // The board menu state is fixed, so the trace names the action and its questions.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + core::Join(c.questions, " | "));
    log.calls.clear();
    auto a = connectedApp();
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(c.action, "board");
    EXPECT_FALSE(o.Err) << o.Err.what();
    EXPECT_EQ(messages(prompts.inputs), c.questions);
    EXPECT_EQ(log.calls, c.calls);
    if (c.text) {
      ASSERT_EQ(valueKind(o.Value), "text");
      EXPECT_EQ(std::any_cast<std::string>(o.Value), *c.text);
    } else {
      EXPECT_FALSE(o.Value.has_value());
    }
    // Board actions return their text as the value and write nothing to the output themselves.
    EXPECT_EQ(shown(), "");
  }
}

// A lane is a list ID only when the whole string is a decimal integer, optionally signed, that
// fits in a signed 64-bit value: 9223372036854775807 is a list and 9223372036854775808 a status; a
// leading space or underscore makes it a status, and "" goes to neither.
TEST(BoardLanes, ANumberIsAListAnythingElseAStatus) {
  struct Case {
    const char* lane;
    const char* list;
    const char* status;
  };
  const Case cases[] = {
      {"12", "12", ""},         {"+12", "+12", ""},   {"-1", "-1", ""},          {"12a", "", "12a"},
      {"In Progress", "", "In Progress"}, {" 12", "", " 12"}, {"1_000", "", "1_000"}, {"", "", ""},
      {"9223372036854775807", "9223372036854775807", ""}, {"9223372036854775808", "", "9223372036854775808"},
  };
  for (const auto& c : cases) {
    // The result has exactly one of ListID or Status set, except for an empty lane, where both
    // stay empty.
    auto t = BoardMoveTarget(c.lane);
    EXPECT_EQ(t.ListID, c.list) << c.lane;
    EXPECT_EQ(t.Status, c.status) << c.lane;
  }
}

// The worker: its questions in order, the request it runs with, each item
// it takes written to the output as it goes, and no value of its own.
TEST_F(MiscActions, WorkerAsksThenRunsAndShowsEachItem) {
  // Seven questions in this order: board, iterations, move?, lane (asked only because move was
  // answered y), comment, close?, dry run?
  const std::vector<std::string> questions = {"Enter board ID or number:", "Enter worker iterations:", kMoveQ,
                                              kLaneQ, "Optional worker comment:",
                                              "Close selected issue after processing?", "Dry run only?"};
  auto a = connectedApp();
  ScriptedPrompts prompts;
  // An empty iteration count means the default; "y" to move and the lane "Doing" are given, but
  // the final "y" makes it a dry run.
  prompts.inputReplies = {"7", "", "y", "Doing", "", "", "y"};
  CommandExecutor exec(a.get(), core::Context::Background());
  Outcome o = exec.Execute("worker", "board");
  EXPECT_FALSE(o.Err) << o.Err.what();
  EXPECT_FALSE(o.Value.has_value());
  // Every question is asked up front, before the run makes its first service call.
  EXPECT_EQ(messages(prompts.inputs), questions);
  // A dry run: one iteration by default, the item picked and shown, nothing
  // moved.
  EXPECT_EQ(log.calls, std::vector<std::string>{kItemsCall});
  // The item taken is written to the output as the worker goes, since the action itself returns no
  // value.
  EXPECT_EQ(shown(), kItemText);
}

// Each case gives the worker's replies, whether the board is empty, the error expected and how
// many service calls should be made.
TEST_F(MiscActions, WorkerFailures) {
  struct Failing {
    std::deque<Reply> answers;
    bool emptyBoard;
    std::string error;
    std::size_t calls;
  };
  // With move answered "" no lane question follows, so six replies cover every question; an error
  // placed at question one through six stops the action before it sends anything.
  const Failing cases[] = {
      // Nothing to take: the executor's words, shown as an error.
      {{"7", "", "", "", "", ""}, true, "no matching board items found", 1},
      // A failed question before the run ends the action; nothing is sent.
      {{prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
      {{"7", prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
      {{"7", "", "y", prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
      {{"7", "", "", prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
      {{"7", "", "", "", prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
      {{"7", "", "", "", "", prompt::ErrInterrupt()}, false, "prompt cancelled: interrupt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error + " after " + std::to_string(c.answers.size()) + " answers");
    log.calls.clear();
    auto a = connectedApp();
    // Must come after connectedApp, which replaces the platform and its boards.
    platform->boards->empty = c.emptyBoard;
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute("worker", "board");
    ASSERT_TRUE(o.Err);
    EXPECT_EQ(o.Err.what(), c.error);
    EXPECT_EQ(log.calls.size(), c.calls);
  }
}

// The interrupt key during the worker stops it (here during its wait
// between two iterations) and the action ends with that, at once; the
// program's own handling of the key is back afterwards.
TEST_F(MiscActions, TheInterruptKeyStopsTheWorker) {
  // The SIGINT handler in place before the run, compared at the end.
  struct sigaction before{};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
  auto a = connectedApp();
  // The key is pressed while the first item is being looked up.
  platform->boards->onItems = [] { ::raise(SIGINT); };
  ScriptedPrompts prompts;
  // Three iterations, no move, no comment, no close, and a dry run; the interrupt has to cut short
  // the wait that would follow the first iteration.
  prompts.inputReplies = {"7", "3", "", "", "", "y"};
  CommandExecutor exec(a.get(), core::Context::Background());
  auto t0 = std::chrono::steady_clock::now();
  Outcome o = exec.Execute("worker", "board");
  auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(o.Err);
  EXPECT_EQ(o.Err.what(), "worker stopped: interrupt");
  // Besides its own words, the error must match the prompt interrupt error, so callers can treat
  // it as a cancellation.
  EXPECT_TRUE(core::Is(o.Err, prompt::ErrInterrupt()));
  EXPECT_LT(took, std::chrono::seconds(30));  // not the minute between iterations
  EXPECT_EQ(shown(), kItemText);              // the first item was taken and shown
  struct sigaction after{};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
  // The worker's own SIGINT handling has to be undone once it stops.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// On a platform without boards the adapter's own refusal is the error.
TEST_F(MiscActions, ABoardFailureIsTheActionsError) {
  // The adapter's error text is passed on word for word, so the comparison below is exact.
  log.failWith = core::NewError("GitHub does not support board");
  for (const auto& [action, answers] : std::vector<std::pair<std::string, std::deque<Reply>>>{
           {"list", {}}, {"view", {"7"}}, {"next", {"7", ""}}, {"add_issue", {"7", "3"}}}) {
    SCOPED_TRACE(action);
    auto a = connectedApp();
    ScriptedPrompts prompts;
    prompts.inputReplies = answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(action, "board");
    ASSERT_TRUE(o.Err);
    EXPECT_EQ(o.Err.what(), "GitHub does not support board");
    EXPECT_FALSE(o.Value.has_value());
  }
}

// --- settings ---

class SettingsActions : public ::testing::Test {
 protected:
  // Where the settings actions read and write, inside the temporary environment.
  std::string configFile() const { return env.configDir() + "/config.yaml"; }
  // Runs the action on an App that has not connected: the settings never
  // detect or connect.
  Outcome run(const std::string& action, std::deque<Reply> answers, ScriptedPrompts& prompts) {
    // Builds an App with no adapter whose detection fails and counts itself; running the action
    // then shows that settings never detect a repository or connect to a platform.
    prompts.inputReplies = std::move(answers);
    app::appDeps deps;
    // Any call bumps the counter; the failing result would also end any action that tried to
    // detect.
    deps.detectCurrentRepository = [this]() -> core::Result<detect::CurrentRepository> {
      ++detections;
      return core::NewError("not a git repository");
    };
    app::App a(core::Context::Background(), deps);
    CommandExecutor exec(&a, core::Context::Background());
    Outcome o = exec.Execute(action, "config");
    // Checked after every run, so a settings action that detected would fail here whatever it
    // returned.
    EXPECT_EQ(detections, 0);
    EXPECT_FALSE(a.GetAdapter());
    return o;
  }
  kov::testing::TempEnv env;
  // A fixture member, so the count covers every run in a test, not only the last one.
  int detections = 0;
};

TEST_F(SettingsActions, SetThenGetThenListAndValidate) {
  {
    ScriptedPrompts prompts;
    // The value " vim " is stored trimmed, as config::Load reads back below.
    Outcome o = run("set", {"editor", " vim "}, prompts);
    EXPECT_FALSE(o.Err) << o.Err.what();
    EXPECT_FALSE(o.Value.has_value());
    // Set asks for the key and then the value, in that order.
    EXPECT_EQ(messages(prompts.inputs), (std::vector<std::string>{"Enter configuration key:", "Enter configuration value:"}));
  }
  auto saved = config::Load();
  ASSERT_TRUE(saved) << saved.err().what();
  EXPECT_EQ(saved->Defaults.Editor, "vim");
  {
    ScriptedPrompts prompts;
    Outcome o = run("get", {"editor"}, prompts);
    EXPECT_FALSE(o.Err) << o.Err.what();
    EXPECT_EQ(valueKind(o.Value), "text");
    EXPECT_EQ(std::any_cast<std::string>(o.Value), "vim");
  }
  {
    ScriptedPrompts prompts;
    Outcome o = run("list", {}, prompts);
    EXPECT_FALSE(o.Err) << o.Err.what();
    ASSERT_EQ(valueKind(o.Value), "config");
    EXPECT_TRUE(prompts.inputs.empty());
    // A list run returns the Config itself; FormatResult turns it into the lines shown.
    std::string shown = output::FormatResult(o.Value);
    EXPECT_TRUE(core::Contains(shown, "Configuration:\n  output:  table\n  editor:  vim\n")) << shown;
  }
  {
    ScriptedPrompts prompts;
    Outcome o = run("validate", {}, prompts);
    EXPECT_FALSE(o.Err) << o.Err.what();
    ASSERT_EQ(valueKind(o.Value), "text");
    std::string shown = std::any_cast<std::string>(o.Value);
    // Each line starts with a check mark; the format, taken from the file, is table by default.
    EXPECT_TRUE(shown.starts_with("✓ Config file is valid\n✓ Output format: table\n✓ Editor: vim\n")) << shown;
    EXPECT_TRUE(core::Contains(shown, "\n✓ Configured hosts: 0")) << shown;
  }
}

// The key completes from the six known ones; any other key reaches the
// executor and is refused there, and the file is left alone.
TEST_F(SettingsActions, UnknownKeysAndCancelledQuestionsChangeNothing) {
  // A known file whose exact bytes must come through every failing case unchanged.
  env.writeFile("config/config.yaml", "defaults:\n  editor: nano\n");
  const std::string before = kov::testing::ReadFileOrEmpty(configFile());
  struct Failing {
    const char* action;
    std::deque<Reply> answers;
    std::string error;
    std::size_t asked;
  };
  // Keys are case-sensitive: "Editor" is refused only after both questions have been asked; asked
  // counts the questions put before each failure.
  const Failing cases[] = {
      {"get", {"pager"}, "unknown config key: pager", 1},
      {"set", {"Editor", "vim"}, "unknown config key: Editor", 2},
      {"set", {prompt::ErrInterrupt()}, "prompt cancelled: interrupt", 1},
      {"set", {"editor", prompt::ErrInterrupt()}, "prompt cancelled: interrupt", 2},
      {"get", {core::ErrEOF()}, "prompt cancelled: EOF", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.error);
    ScriptedPrompts prompts;
    Outcome o = run(c.action, c.answers, prompts);
    ASSERT_TRUE(o.Err);
    EXPECT_TRUE(core::Contains(o.Err.what(), c.error)) << o.Err.what();
    EXPECT_EQ(prompts.inputs.size(), c.asked);
    EXPECT_EQ(kov::testing::ReadFileOrEmpty(configFile()), before);
  }
}

// validate reports a broken account store as well as the configuration.
TEST_F(SettingsActions, ValidateChecksTheAccountStoreToo) {
  // A store whose token is too short, written with mode 0600.
  env.writeFile("data/auth.yml", "hosts:\n  github.com: {token: x, user: me}\n", 0600);
  ScriptedPrompts prompts;
  Outcome o = run("validate", {}, prompts);
  ASSERT_TRUE(o.Err);
  EXPECT_TRUE(core::Contains(o.Err.what(), "github.com")) << o.Err.what();
  EXPECT_TRUE(core::Contains(o.Err.what(), "token is too short")) << o.Err.what();
  // The error names the host and the problem but never repeats the token itself.
  EXPECT_FALSE(core::Contains(o.Err.what(), "token: x")) << o.Err.what();
}

}  // namespace
}  // namespace kov::tui
