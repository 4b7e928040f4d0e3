/*
 * Tests fix how a KOVError renders its text and how WrapError and the named constructors build
 * one. Error() puts each set part on its own line in a fixed order: Command, Resource, the message
 * (with ": " and the cause's text added when Err is set), Suggestion, then Help. Unset parts are
 * skipped, and Context never shows. WrapError gives nothing for no error and the same object for a
 * bare KOVError. For any other error it builds a new general error whose message is that error's
 * full text.
 */
#include <gtest/gtest.h>

#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "http/http.hpp"

namespace kov::errors {
namespace {

TEST(KOVError, TextJoinsSetLines) {
  auto onlyMessage = New(ErrorTypeGeneral, "boom");
  EXPECT_EQ(onlyMessage->Error(), "boom");

  auto three = New(ErrorTypeGeneral, "not found");
  three->Command = "pr list";
  three->WithSuggestion("Check the repository");
  EXPECT_EQ(three->Error(), "Command: pr list\nnot found\nSuggestion: Check the repository");

  // An empty message still takes its own line, so the text is the command line followed by a lone
  // newline.
  auto emptyMessage = New(ErrorTypeGeneral, "");
  emptyMessage->Command = "pr list";
  EXPECT_EQ(emptyMessage->Error(), "Command: pr list\n");

  auto all = New(ErrorTypeAuth, "failed");
  all->Command = "auth login";
  all->Resource = "github.com";
  all->Err = core::NewError("timeout");
  all->WithSuggestion("retry")->WithHelpURL("https://example.com/help");
  EXPECT_EQ(all->Error(),
            "Command: auth login\nResource: github.com\nfailed: timeout\nSuggestion: retry\nHelp: "
            "https://example.com/help");
}

TEST(KOVError, ContextIsNotPartOfTheText) {
  auto e = New(ErrorTypeGeneral, "m");
  EXPECT_FALSE(e->Context.has_value());
  // WithContext returns the same object so calls chain, and a repeated key replaces its value: one
  // entry remains, holding 2.
  auto same = e->WithContext("k", 1)->WithContext("k", 2);
  EXPECT_EQ(same.get(), e.get());
  EXPECT_EQ(e->Context->size(), 1u);
  EXPECT_EQ(e->Context->at("k").String(), "2");
  EXPECT_EQ(e->Error(), "m");
}

TEST(KOVError, UnwrapExposesTheCause) {
  core::Error cause = core::NewError("root");
  auto e = New(ErrorTypeGeneral, "top");
  e->Err = cause;
  // Converting the pointer to core::Error lets core::Is follow Err through Unwrap and find the
  // cause.
  core::Error err = e;
  EXPECT_TRUE(core::Is(err, cause));
}

TEST(WrapError, Rules) {
  // An empty core::Error means no failure, so there is nothing to wrap.
  EXPECT_EQ(WrapError(core::Error(), "pr list"), nullptr);

  auto original = New(ErrorTypeAuth, "bad");
  original->Command = "issue view";
  auto same = WrapError(core::Error(original), "pr list");
  EXPECT_EQ(same.get(), original.get());
  // A bare KOVError keeps its own Command; the command passed in is ignored.
  EXPECT_EQ(same->Command, "issue view");

  auto fresh = WrapError(core::NewError("network down"), "pr list");
  EXPECT_EQ(fresh->Type, ErrorTypeGeneral);
  EXPECT_EQ(fresh->Message, "network down");
  EXPECT_EQ(fresh->Command, "pr list");
  // The cause's text becomes the message rather than Err, which is why no ": network down" suffix
  // appears in the text below.
  EXPECT_FALSE(fresh->Err);
  EXPECT_EQ(fresh->Error(), "Command: pr list\nnetwork down");

  // A KOVError inside another error is not unwrapped: the outer text wins.
  core::Error wrapped = core::Errorf("context: %w", core::Error(original));
  auto outer = WrapError(wrapped, "pr list");
  EXPECT_NE(outer.get(), original.get());
  // The message takes the inner KOVError's whole rendered text, its Command line included.
  EXPECT_EQ(outer->Message, "context: Command: issue view\nbad");
  EXPECT_EQ(outer->Type, ErrorTypeGeneral);
}

TEST(WrapError, KeepsTheOriginalsKindOutOfTheText) {
  // What an adapter answered (its HTTP status, an ErrAuth) stays reachable
  // through the command's error, while its text is the message alone.
  core::Error refused = core::MakeError<http::StatusError>(401, "GET x: 401 Bad credentials");
  auto wrapped = WrapError(refused, "pr list");
  EXPECT_EQ(wrapped->Error(), "Command: pr list\nGET x: 401 Bad credentials");
  // Err stays empty, yet the 401 status and the identity of the refused error are still reachable
  // through the wrapper.
  EXPECT_FALSE(wrapped->Err);
  EXPECT_EQ(http::StatusOf(core::Error(wrapped)), 401);
  EXPECT_TRUE(core::Is(core::Error(wrapped), refused));

  // A cause that is shown is still the one Unwrap gives.
  auto shown = New(ErrorTypeGeneral, "top");
  shown->Err = core::NewError("cause");
  shown->Origin = refused;
  // When both Err and Origin are set, Unwrap gives Err.
  EXPECT_EQ(core::Error(shown).Unwrap(), shown->Err);
}

TEST(Constructors, Texts) {
  auto req = ErrRequired("token");
  EXPECT_EQ(req->Type, ErrorTypeInvalidInput);
  EXPECT_EQ(req->Message, "token is required");
  EXPECT_EQ(req->Suggestion, "Check the value of 'token'");
  EXPECT_EQ(req->Context->at("field").String(), "token");

  auto multi = ErrMultipleAccounts("github.com");
  EXPECT_EQ(multi->Type, ErrorTypeAuth);
  EXPECT_EQ(multi->Message, "multiple accounts configured for github.com");
  EXPECT_EQ(multi->Suggestion, "Use 'kov auth switch --host github.com --account <user>' or set a repo pin");

  // The user name holds a quote, to show how it is quoted in the message.
  auto nc = ErrNotConfigured("al\"ice", "gitlab.com");
  EXPECT_EQ(nc->Type, ErrorTypeAuth);
  // The name is put in double quotes with its inner quote escaped, so al"ice appears as "al\"ice".
  EXPECT_EQ(nc->Message, "account \"al\\\"ice\" is not configured for gitlab.com");
  EXPECT_EQ(nc->Suggestion, "Run 'kov auth login --host gitlab.com' to configure");

  auto ns = ErrNotSupported("repo mirror in hybrid mode");
  EXPECT_EQ(ns->Type, ErrorTypeGeneral);
  // With no command, suggestion or cause set, the text is the message alone.
  EXPECT_EQ(ns->Error(), "repo mirror in hybrid mode is not supported");
  EXPECT_TRUE(ns->Command.empty());
  EXPECT_TRUE(ns->Suggestion.empty());
  EXPECT_FALSE(ns->Context.has_value());
}

}  // namespace
}  // namespace kov::errors
