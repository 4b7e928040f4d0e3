#pragma once
// The command layer: the options records and the connected work (`RunX`)
// of the repository and platform commands, shared by both front ends. The
// command line (cli/) binds its flags to an options record and calls the
// work through its runner; the terminal UI (tui/) fills the same record from
// its questions and calls the same work with its own App.
//
// What the work writes goes through Connected, which is where the two
// front ends differ: the command line prints records with the session's
// printer and writes result lines; the terminal UI keeps the record (or the
// text) as the action's value, which its menu loop shows, and writes none of
// the command line's result lines.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "core/warnings.hpp"
#include "output/printer.hpp"

namespace kov::commands {

// The options of a command whose first argument is an item's number.
struct NumberOptions {
  std::int64_t Number = 0;
};

// The result line of a creation: "✓ Pull request created: <name>\n"; when
// the server accepted the creation but its answer named no new item (it
// could not be read), "✓ Pull request created\n".
std::string CreatedLine(std::string_view title, std::string_view name);
// Where to find a new item whose creation's answer did not name it: "Run
// 'kov pr list' to find the new pull request".
std::string FindNewItemHint(std::string_view listCommand, std::string_view noun);

// What the connected work of a command gets: the context, the connected
// App, and where its results go.
class Connected {
 public:
  // Results on the App's streams, records through its printer (the command
  // line).
  Connected(const core::Context& ctx, app::App& a) : ctx(ctx), app(a) {}
  // Results kept in *value (the terminal UI): a record or the text the
  // action shows; result lines, content and notices are not written.
  Connected(const core::Context& ctx, app::App& a, std::any* value) : ctx(ctx), app(a), value_(value) {}

  const core::Context& ctx;
  app::App& app;

  // Whether results are kept rather than printed.
  bool keeps() const { return value_ != nullptr; }

  // A result text ("✓ Issue #3 closed\n") on the session's output. It may
  // quote a server, so it is written without control characters or escape
  // sequences (line feeds and tabs kept) and with the run's secrets masked
  // as a record's texts are (core::MaskScope::Records).
  void out(std::string_view text) const;
  // Content written for the user to keep (a diff): byte for byte when the
  // output is a file or a pipe, cleaned as out() cleans it on a terminal.
  void content(std::string_view text) const;
  // An informational line ("Using repository: ...") on the session's error
  // stream, so that results stay parseable in every output format; cleaned
  // as out() cleans it, and masked for every secret of the run.
  void notice(std::string_view line) const;
  // Whether the session asked for the longer result lines (--verbose).
  bool verbose() const;
  // A success notice through the printer (its form follows the output
  // format); not written when results are kept.
  void success(const std::string& message) const;
  // The result line of a creation, CreatedLine(title, name), and when the
  // answer named no new item (name empty) the notice of
  // FindNewItemHint(listCommand, the title in lower case). When results are
  // kept and the answer held no record at all (withoutRecord: see
  // core::AnswersWithoutRecord) and named no new item, the value kept is
  // the line and the hint, not a record of fields the server did not send.
  void created(std::string_view title, std::string_view name, std::string_view listCommand,
               std::string_view before = "", bool withoutRecord = false) const;
  // The App's printer (the session's output format).
  output::Printer& printer() const { return *app.GetPrinter(); }

  // A value the terminal UI shows for the action where the command line
  // writes its own lines; nothing on the command line.
  template <class T>
  void keep(T v) const {
    if (value_) *value_ = std::move(v);
  }
  // A creation whose record is printed as it is (repo create, label
  // create, ...): the record call() gives through the printer, then the
  // warnings the call noted (core::Warnings), then, when unnamed(record)
  // says the answer named no new item, FindNewItemHint(listCommand, noun)
  // as a notice. An answer that held no record at all
  // (core::AnswersWithoutRecord) prints no record: the printer's success
  // notice "<Noun> created" instead, then the warnings and the hint (kept
  // as one text when results are kept). When results are kept, the
  // caller's scope takes the warnings.
  template <class T, class Call, class Unnamed>
  core::Error printCreated(Call&& call, void (output::Printer::*method)(const T&), Unnamed&& unnamed,
                           std::string_view listCommand, std::string_view noun) const {
    std::optional<core::Warnings> noted;
    if (!keeps()) noted.emplace();
    core::AnswersWithoutRecord recordless;
    core::Result<T> made = call();
    if (made && recordless.Noted()) {
      createdWithoutRecord(noun, listCommand, noted ? noted->Take() : std::vector<std::string>{});
      return {};
    }
    core::Error err = print(made, method);
    if (noted) writeWarnings(noted->Take());
    if (err) return err;
    if (unnamed(*made)) notice(FindNewItemHint(listCommand, noun));
    return {};
  }
  // A record through a printer method, or kept; or the error.
  template <class T>
  core::Error print(const core::Result<T>& result, void (output::Printer::*method)(const T&)) const {
    if (!result) return result.err();
    if (value_) {
      *value_ = *result;
    } else {
      (printer().*method)(*result);
    }
    return {};
  }

 private:
  void writeWarnings(const std::vector<std::string>& notes) const;
  // The creation of a noun whose answer held no record: "<Noun> created"
  // through the printer, the warnings, the hint; or, kept, the line and
  // the hint as one text.
  void createdWithoutRecord(std::string_view noun, std::string_view listCommand,
                            const std::vector<std::string>& warnings) const;

  std::any* value_ = nullptr;
};

}  // namespace kov::commands
