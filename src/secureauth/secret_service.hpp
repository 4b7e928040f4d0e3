#pragma once
// The keychain on Linux: the freedesktop Secret Service (GNOME Keyring,
// KeePassXC, KWallet's bridge), reached through libsecret, which is opened on
// first use. The account store is one item of the default collection,
// found by the attributes service and account.
//
// Every call into libsecret runs on a worker thread with a deadline: a
// Secret Service that does not answer (a hung bus, an unlock prompt nobody
// sees) makes the call fail with a time-out instead of hanging the command;
// the worker is cancelled and left to finish on its own.
#include <chrono>
#include <memory>

#include "core/result.hpp"
#include "secureauth/keyring.hpp"

namespace kov::secureauth {

// How long the opening may take (connecting, finding the default
// collection), and how long a read, write or removal of the item may take:
// longer, since the desktop may ask the user to unlock the collection first.
inline std::chrono::milliseconds SecretServiceTimeout{5000};
inline std::chrono::milliseconds SecretServiceItemTimeout{30000};

// Opens the default collection of the session's Secret Service. Fails when
// there is no session bus, no Secret Service on it, no default collection,
// or the collection is locked; the error names the cause.
core::Result<std::shared_ptr<Keyring>> openSecretService(const KeyringConfig& cfg);

}  // namespace kov::secureauth
