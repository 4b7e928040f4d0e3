// A host with three accounts and none recorded active, its accounts kept in
// a real Secret Service (run through tests/support/with-secret-service.sh by
// ctest): `auth accounts`, `auth status`, the commands and git's helper all
// take the first account as the active one, and a logout of another account
// records it in the keychain. A recorded active account stays as it is.
#include <gtest/gtest.h>

#include "core/env.hpp"
#include "e2e/first_account_fixture.hpp"
#include "secureauth/keyring.hpp"

namespace kov::testing {
namespace {

// The session bus of the Secret Service, read before any TempEnv hides it.
const std::string kBus = core::Getenv("DBUS_SESSION_BUS_ADDRESS");

class FirstAccountKeyring : public FirstAccountE2E, public ::testing::WithParamInterface<FirstAccountShape> {
 protected:
  void SetUp() override {
    ASSERT_EQ(core::Getenv("KOV_TEST_SECRET_SERVICE"), "1")
        << "run through ctest: tests/support/with-secret-service.sh provides the Secret Service";
    env.set("DBUS_SESSION_BUS_ADDRESS", kBus);
    ASSERT_TRUE(secureauth::KeyringAvailable()) << secureauth::GetKeyring()->initErr().what();
    ASSERT_FALSE(secureauth::DeleteFromKeyring());
  }
};

TEST_P(FirstAccountKeyring, EveryPlaceNamesTheSameActiveAccount) { checkEveryPlaceNamesOneAccount("keyring", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Shapes, FirstAccountKeyring, ::testing::ValuesIn(FirstAccountShapes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kov::testing
