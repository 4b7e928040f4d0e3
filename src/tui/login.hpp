#pragma once
// The terminal UI's login (Add Account, and step 2 of Setup Auth): the
// shared login dialogue asked through the terminal UI's questions, then the
// account stored by the login executor the command line uses.
#include <functional>
#include <string>

#include "authflow/authflow.hpp"
#include "core/error.hpp"
#include "executor/auth.hpp"

namespace kov::tui {

inline std::function<core::Result<authflow::InteractiveResult>(const authflow::InteractiveRequest&, authflow::UI&)>
    acquireInteractiveFunc = &authflow::AcquireInteractive;
inline std::function<core::Result<executor::LoginResult>(const std::string& host, const std::string& platform,
                                                         const std::string& user, const std::string& token)>
    loginFunc = &executor::ExecuteLogin;
// The checks of a typed token and of a user name and password against the
// platform, the command line's own; its start-up installs them (none: taken
// unchecked). A token is checked only by the platform's answer, never by its
// form: what the command line stores is not refused here.
inline std::function<core::Error(const std::string& platform, const std::string& host, const std::string& token)>
    validateTokenFunc;
inline std::function<core::Error(const std::string& platform, const std::string& host, const std::string& user,
                                 const std::string& password)>
    validatePasswordFunc;

// The login dialogue's questions, asked as the terminal UI asks.
class tuiAuthUI : public authflow::UI {
 public:
  KOV_AUTHFLOW_UI_OVERRIDES
};

// Asks what is not given (platform, host; the dialogue when neither user
// nor token is given; then user and token when still missing) and stores
// the account. Nothing is stored before every answer is in.
core::Error ExecuteLogin(const std::string& platform, const std::string& host, const std::string& user,
                         const std::string& token);

}  // namespace kov::tui
