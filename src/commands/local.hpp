#pragma once
// What the work of a command that does not connect gets: its session (the
// global flag values, the streams) and the command it runs as. The
// connected commands get an App instead; these read and write local state
// only (the configuration, the account store, git's set-up) or print.
#include <string_view>

#include "app/session.hpp"
#include "cmdtree/command.hpp"

namespace kov::commands {

class Local {
 public:
  Local(app::Session& session, cmdtree::Command* command) : session(session), command(command) {}
  app::Session& session;
  // The command that runs (for the tree it belongs to); null outside the
  // command line.
  cmdtree::Command* command;

  // A result text on the session's output. It may quote a server or a
  // tool, so it is written without control characters or escape sequences
  // (line feeds and tabs kept) and with the run's secrets masked.
  void out(std::string_view text) const;
  // An informational line on the session's error stream, cleaned as out()
  // cleans it.
  void notice(std::string_view line) const;
  // --verbose, as it counts for the command.
  bool verbose() const { return session.Verbose; }
};

}  // namespace kov::commands
