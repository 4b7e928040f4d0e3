#pragma once
// The terminal UI's login (Add Account, and step 2 of Setup Auth): the
// shared login dialogue asked through the terminal UI's questions, then the
// account stored by the login executor the command line uses.
#include <string>

#include "authflow/authflow.hpp"
#include "core/error.hpp"
#include "executor/auth.hpp"
#include "tui/deps.hpp"

namespace kov::tui {

// The login dialogue's questions, asked as the terminal UI asks.
class tuiAuthUI : public authflow::UI {
 public:
  KOV_AUTHFLOW_UI_OVERRIDES
};

// Asks what is not given (platform, host; the dialogue when neither user
// nor token is given; then user and token when still missing) and stores
// the account (deps: the dialogue, its checks and the storing). Nothing is
// stored before every answer is in.
core::Error ExecuteLogin(const Deps& deps, const std::string& platform, const std::string& host, const std::string& user,
                         const std::string& token);

}  // namespace kov::tui
