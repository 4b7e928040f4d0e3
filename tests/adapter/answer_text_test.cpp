// Answers read as the platforms' own clients read them: the text repaired
// before it is parsed (a character that is no valid UTF-8, a lone surrogate
// escape: U+FFFD; everything valid byte for byte), the members a record is
// nothing without, a change the server accepted that stays done whatever
// its answer says, and the part of an error body an error's text holds.
#include <gtest/gtest.h>

#include "adapter/rest/client.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/secrets.hpp"
#include "core/utf8.hpp"
#include "core/warnings.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::rest {
namespace {

using testing::FakeServer;

const core::Context ctx;

// U+FFFD as UTF-8.
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(AnswerText, HostileCharactersReadAsReplacementAndLegitimateOnesStayAsTheyAre) {
  struct Case {
    const char* name;
    std::string text;    // a JSON document
    std::string repair;  // the repaired text; empty: left as it is
    std::string title;   // the string as parsed from it
  };
  const Case cases[] = {
      // Hostile.
      {"a stray byte", R"({"t": "a)" "\xFF" R"(b"})", R"({"t": "a)" + kFFFD + R"(b"})", "a" + kFFFD + "b"},
      {"a cut sequence", R"({"t": "a)" "\xE2\x82" R"(b"})", R"({"t": "a)" + kFFFD + kFFFD + R"(b"})",
       "a" + kFFFD + kFFFD + "b"},
      {"an overlong form", R"({"t": ")" "\xC0\xAF" R"("})", R"({"t": ")" + kFFFD + kFFFD + R"("})", kFFFD + kFFFD},
      {"a surrogate in UTF-8", R"({"t": ")" "\xED\xA0\x80" R"("})", R"({"t": ")" + kFFFD + kFFFD + kFFFD + R"("})",
       kFFFD + kFFFD + kFFFD},
      {"a lone high surrogate", R"({"t": "a\ud83db"})", R"({"t": "a\uFFFDb"})", "a" + kFFFD + "b"},
      {"a high surrogate at the end", R"({"t": "a\uD83D"})", R"({"t": "a\uFFFD"})", "a" + kFFFD},
      {"a lone low surrogate", R"({"t": "\ude80x"})", R"({"t": "\uFFFDx"})", kFFFD + "x"},
      {"a high surrogate before a letter", R"({"t": "\ud83d\u0041"})", R"({"t": "\uFFFD\u0041"})", kFFFD + "A"},
      {"two high surrogates, then a low", R"({"t": "\ud83d\ud83d\ude80"})", R"({"t": "\uFFFD\ud83d\ude80"})",
       kFFFD + "\xF0\x9F\x9A\x80"},
      {"a low surrogate before a pair", R"({"t": "\ude80\ud83d\ude80"})", R"({"t": "\uFFFD\ud83d\ude80"})",
       kFFFD + "\xF0\x9F\x9A\x80"},
      {"a surrogate in a key", R"({"\ud800t": 1, "t": "x"})", R"({"\uFFFDt": 1, "t": "x"})", "x"},
      // Legitimate neighbours: left byte for byte.
      {"plain text", R"({"t": "Fix the thing", "n": [1, 2.5, true, null]})", "", "Fix the thing"},
      {"accented and wide letters", R"({"t": "Caf)" "\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC" R"("})", "",
       "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"an emoji as bytes", R"({"t": ")" "\xF0\x9F\x9A\x80" R"("})", "", "\xF0\x9F\x9A\x80"},
      {"an emoji as a pair", R"({"t": "\ud83d\ude80"})", "", "\xF0\x9F\x9A\x80"},
      {"a pair in capitals", R"({"t": "\uD83D\uDE80"})", "", "\xF0\x9F\x9A\x80"},
      {"U+FFFD itself", R"({"t": ")" + kFFFD + R"(\ufffd"})", "", kFFFD + kFFFD},
      {"a backslash before text that reads like an escape", R"({"t": "\\ud800"})", "", "\\ud800"},
      {"escaped quotes around it", R"({"t": "\"\\\"\ud83d\ude80"})", "", "\"\\\"\xF0\x9F\x9A\x80"},
      {"the highest character", R"({"t": "\udbff\udfff)" "\xF4\x8F\xBF\xBF" R"("})", "",
       "\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"surrogate-like words outside strings", R"({"t": "x", "u": 1})", "", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto repaired = core::RepairJSONText(c.text);
    if (c.repair.empty()) {
      EXPECT_FALSE(repaired) << *repaired;
    } else {
      ASSERT_TRUE(repaired);
      EXPECT_EQ(*repaired, c.repair);
      EXPECT_TRUE(core::ValidUTF8(*repaired));
    }
    auto parsed = Parse(c.text, "GET items/1");
    ASSERT_TRUE(parsed) << parsed.err().what();
    EXPECT_EQ(Str(*parsed, "t"), c.title);
  }
}

TEST(AnswerText, TextThatIsNoJSONStillFailsToParse) {
  for (std::string text : {std::string("{\"t\": \"x\xFF"), std::string("\xFF"), std::string(R"({"t": "\u12"})"),
                           std::string(R"({"t": "\q"})")}) {
    SCOPED_TRACE(text);
    auto parsed = Parse(text, "GET items/1");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.err().what().rfind("decoding the answer of GET items/1: ", 0), 0u) << parsed.err().what();
  }
}

// Text nested more than core::MaxJSONDepth deep is refused before it is
// parsed; text as deep as that, and brackets inside strings however many,
// read as ever.
TEST(AnswerText, TextNestedDeeperThanTheClientsReadIsRefused) {
  const std::size_t limit = core::MaxJSONDepth;
  auto arrays = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  auto objects = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += R"({"a":)";
    return text + "1" + std::string(n, '}');
  };
  const std::string brackets(3 * limit, '[');
  struct Case {
    const char* name;
    std::string text;
    bool deeper;
  };
  const Case cases[] = {
      {"arrays past the limit", arrays(limit + 1), true},
      {"objects past the limit", objects(limit + 1), true},
      {"20,000 arrays", arrays(20000), true},
      {"unclosed arrays", std::string(limit + 1, '['), true},
      {"past the limit after a string with a quote in it", R"(["a\"]", )" + arrays(limit) + "]", true},
      // Legitimate neighbours.
      {"arrays at the limit", arrays(limit), false},
      {"objects at the limit", objects(limit), false},
      {"many arrays side by side", [&] {
         std::string text = "[";
         for (int i = 0; i < 5000; ++i) text += i ? ",[[1]]" : "[[1]]";
         return text + "]";
       }(),
       false},
      {"brackets in a string", R"({"t": ")" + brackets + R"("})", false},
      {"brackets in a string after an escaped quote", R"({"t": "\")" + brackets + R"("})", false},
      {"brackets in a string after an escaped backslash", R"({"t": "\\", "u": ")" + brackets + R"("})", false},
      {"closing brackets first", "]]]]" + arrays(limit), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::JSONDeeperThan(c.text), c.deeper);
    auto parsed = Parse(c.text, "GET items");
    if (c.deeper) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.err().what(), "decoding the answer of GET items: nested more than " +
                                         std::to_string(core::MaxJSONDepth) + " levels deep");
    } else if (c.text[0] != ']') {
      EXPECT_TRUE(parsed) << parsed.err().what();
    }
  }
}

struct Item {
  std::int64_t number = 0;
  std::string title;
  std::string url;
};

// A record that is nothing without its number.
Item readItem(const Json& j) {
  return {.number = RequiredInt(j, "number"), .title = Str(j, "title"), .url = Str(j, "url")};
}

Client clientFor(const FakeServer& srv) { return Client(*url::Parse(srv.url() + "/api/"), "tok", {}); }

TEST(AnswerText, AReadRecordWithoutItsRequiredMemberFails) {
  struct Case {
    std::string body;
    std::string fault;  // empty: it reads
  };
  const Case cases[] = {
      {R"({"number": 7, "title": "t"})", ""},
      {R"({"number": 0})", ""},
      {R"({})", R"(member "number" is missing)"},
      {R"({"number": null, "title": "t"})", R"(member "number" is missing)"},
      {R"({"number": 1, "title": 5})", R"(member "title" is a number, not a string)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeServer srv;
    srv.on("GET", "/api/items/7").reply(200, c.body);
    srv.on("GET", "/api/items").reply(200, "[" + c.body + "]");
    auto one = clientFor(srv).DoRecord(ctx, {.path = "items/7"}, readItem);
    auto many = ConvertEach(clientFor(srv).List(ctx, "items", {}, 0), readItem);
    if (c.fault.empty()) {
      EXPECT_TRUE(one) << one.err().what();
      EXPECT_TRUE(many) << many.err().what();
    } else {
      ASSERT_FALSE(one);
      EXPECT_EQ(one.err().what(), "decoding the answer of GET items/7: " + c.fault);
      ASSERT_FALSE(many);
      EXPECT_EQ(many.err().what(), "decoding the answer of GET items: item 1: " + c.fault);
    }
  }
  // Outside a strict reading a missing member reads as nothing.
  EXPECT_EQ(RequiredInt(Json::object(), "number"), 0);
}

TEST(AnswerText, AnAcceptedChangeIsDoneWhateverItsAnswerSays) {
  FakeServer srv;
  srv.on("POST", "/api/items").reply(201, R"({"number": 8, "title": ["odd"], "url": "https://x/items/8"})");
  srv.on("PATCH", "/api/items/8").reply(200, R"({"title": "t"})");
  srv.on("POST", "/api/empty").reply(201);
  srv.on("POST", "/api/whole").reply(201, R"({"number": 9, "title": "t", "url": "https://x/items/9"})");
  auto c = clientFor(srv);

  core::Warnings warnings;
  auto made = c.DoRecord(ctx, {.method = "POST", .path = "items", .body = "{}"}, readItem);
  ASSERT_TRUE(made) << made.err().what();
  EXPECT_EQ(made->number, 8);
  EXPECT_EQ(made->url, "https://x/items/8");
  EXPECT_EQ(made->title, "");
  auto changed = c.DoRecord(ctx, {.method = "PATCH", .path = "items/8", .body = "{}"}, readItem);
  ASSERT_TRUE(changed) << changed.err().what();
  EXPECT_EQ(changed->title, "t");
  const std::string accepted = "the server accepted %s, but its answer could not be read whole: %s";
  EXPECT_EQ(warnings.Take(), (std::vector<std::string>{
                                 core::Sprintf(accepted, "POST items", R"(member "title" is a list, not a string)"),
                                 core::Sprintf(accepted, "PATCH items/8", R"(member "number" is missing)")}));

  // An answer that reads whole, and a creation answered without a body,
  // say nothing.
  ASSERT_TRUE(c.DoRecord(ctx, {.method = "POST", .path = "whole", .body = "{}"}, readItem));
  ASSERT_TRUE(c.DoRecord(ctx, {.method = "POST", .path = "empty", .body = "{}"}, readItem));
  EXPECT_TRUE(warnings.Take().empty());
  // The same for an answer at hand, by the request that brought it.
  auto decoded = Decode(Json::parse(R"({"title": "t"})"), "PATCH items/8", readItem);
  ASSERT_TRUE(decoded) << decoded.err().what();
  EXPECT_EQ(warnings.Take().size(), 1u);
  EXPECT_FALSE(Decode(Json::parse(R"({"title": "t"})"), "GET items/8", readItem));
  EXPECT_TRUE(warnings.Take().empty());
  EXPECT_EQ(srv.requests().size(), 4u);
}

// A change answered 2xx with something that is no object at all (JSON
// null, a list, a proxy's page, a body nested too deep) is done: an empty
// record and the warning, one request. A read answered so fails.
TEST(AnswerText, AnAcceptedChangeWhoseAnswerIsNoObjectIsDone) {
  struct Case {
    std::string body;
    std::string fault;  // the beginning of it
  };
  const Case cases[] = {
      {"null", "not an object"},
      {"[]", "not an object"},
      {R"([{"number": 8}])", "not an object"},
      {"42", "not an object"},
      {"<html><body>Accepted</body></html>", "[json.exception.parse_error.101] parse error at line 1, column 1"},
      {std::string(20000, '[') + std::string(20000, ']'),
       "nested more than " + std::to_string(core::MaxJSONDepth) + " levels deep"},
  };
  const std::string accepted = "the server accepted %s, but its answer could not be read whole: ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    FakeServer srv;
    srv.on("POST", "/api/items").reply(201, c.body).times(1);
    srv.on("PATCH", "/api/items/8").reply(200, c.body).times(1);
    srv.on("GET", "/api/items/8").reply(200, c.body).times(2);
    auto client = clientFor(srv);
    core::Warnings warnings;

    auto made = client.DoRecord(ctx, {.method = "POST", .path = "items", .body = "{}"}, readItem);
    ASSERT_TRUE(made) << made.err().what();
    EXPECT_EQ(made->number, 0);
    auto changed = client.DoObject(ctx, {.method = "PATCH", .path = "items/8", .body = "{}"});
    ASSERT_TRUE(changed) << changed.err().what();
    EXPECT_TRUE(changed->empty());
    auto decoded = Decode(Json(nullptr), "POST items", readItem);
    ASSERT_TRUE(decoded) << decoded.err().what();
    auto said = warnings.Take();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0].rfind(core::Sprintf(accepted, "POST items") + c.fault, 0), 0u) << said[0];
    EXPECT_EQ(said[1].rfind(core::Sprintf(accepted, "PATCH items/8") + c.fault, 0), 0u) << said[1];
    EXPECT_EQ(said[2], core::Sprintf(accepted, "POST items") + "not an object");

    auto read = client.DoRecord(ctx, {.path = "items/8"}, readItem);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.err().what().rfind("decoding the answer of GET items/8: " + c.fault, 0), 0u) << read.err().what();
    auto object = client.DoObject(ctx, {.path = "items/8"});
    ASSERT_FALSE(object);
    EXPECT_FALSE(Decode(Json(nullptr), "GET items/8", readItem));
    EXPECT_TRUE(warnings.Take().empty());
  }
}

// A change's answer that holds no record (no body, null, a list, a page
// that is no JSON) is noted as such in the innermost
// core::AnswersWithoutRecord, so that what shows the change shows no field;
// an answer that is a record, whole or with an odd member, is not.
TEST(AnswerText, AnAnswerWithoutARecordIsNotedAsSuch) {
  struct Case {
    int status;
    std::string body;
    bool noted;
  };
  const Case cases[] = {
      {201, "null", true},
      {201, "[]", true},
      {201, "<html><body>Accepted</body></html>", true},
      {201, "", true},
      {204, "", true},
      // The neighbours: records.
      {201, R"({"number": 8, "title": "Made"})", false},
      {201, R"({"number": 8, "title": 42})", false},
      {201, R"({"title": "No number"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    FakeServer srv;
    srv.on("POST", "/api/items").reply(c.status, c.body).times(1);
    srv.on("PATCH", "/api/items/8").reply(c.status, c.body).times(1);
    auto client = clientFor(srv);
    core::Warnings warnings;
    {
      core::AnswersWithoutRecord recordless;
      auto made = client.DoRecord(ctx, {.method = "POST", .path = "items", .body = "{}"}, readItem);
      ASSERT_TRUE(made) << made.err().what();
      EXPECT_EQ(recordless.Noted(), c.noted);
    }
    core::AnswersWithoutRecord recordless;
    auto changed = client.DoObject(ctx, {.method = "PATCH", .path = "items/8", .body = "{}"});
    ASSERT_TRUE(changed) << changed.err().what();
    EXPECT_EQ(recordless.Noted(), c.noted);
  }
  // Outside any scope nothing is noted, and nothing fails.
  FakeServer srv;
  srv.on("POST", "/api/items").reply(201, "null").times(1);
  core::Warnings warnings;
  EXPECT_TRUE(clientFor(srv).DoRecord(ctx, {.method = "POST", .path = "items", .body = "{}"}, readItem));
}

// A record that is nothing without one of two members (a GitLab release:
// its tag, or for a guest who may not see tags, its name).
TEST(AnswerText, ARecordMayNeedEitherOfTwoMembers) {
  auto read = [](const Json& j) {
    RequireEither(j, "tag_name", "name");
    return Str(j, "tag_name") + "|" + Str(j, "name");
  };
  struct Case {
    std::string body;
    std::string want, fault;
  };
  const Case cases[] = {
      {R"({"tag_name": "v1", "name": "One"})", "v1|One", ""},
      {R"({"tag_name": "v1"})", "v1|", ""},
      {R"({"name": "Release-12"})", "|Release-12", ""},
      {R"({"tag_name": "", "name": null})", "|", ""},
      {R"({})", "", R"(members "tag_name" and "name" are both missing)"},
      {R"({"tag_name": null, "name": null, "description": "x"})", "", R"(members "tag_name" and "name" are both missing)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = Decode(Json::parse(c.body), "GET releases/1", read);
    if (c.fault.empty()) {
      ASSERT_TRUE(r) << r.err().what();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.err().what(), "decoding the answer of GET releases/1: " + c.fault);
    }
  }
}

TEST(AnswerText, AnErrorTextHoldsAFewKilobytesOfTheBody) {
  // Up to the bound: whole.
  for (std::size_t n : {std::size_t(0), std::size_t(20), MaxErrorTextFromBody}) {
    std::string body(n, 'x');
    EXPECT_EQ(ErrorBodyExcerpt(body), body);
  }
  // Past it: cut and marked.
  std::string big(MaxErrorTextFromBody + 1000, 'y');
  EXPECT_EQ(ErrorBodyExcerpt(big), std::string(MaxErrorTextFromBody, 'y') + "… (1000 more bytes not shown)");
  // Never inside a character: "é" is two bytes, "€" three, "🚀" four.
  for (std::string ch : {std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"), std::string("\xF0\x9F\x9A\x80")}) {
    for (std::size_t shift = 0; shift < ch.size(); ++shift) {
      std::string text = std::string(shift, 'a');
      while (text.size() < 2 * MaxErrorTextFromBody) text += ch;
      auto cut = ErrorBodyExcerpt(text);
      EXPECT_TRUE(core::ValidUTF8(cut)) << ch.size() << " " << shift;
      auto kept = cut.substr(0, cut.find("… ("));
      EXPECT_LE(kept.size(), MaxErrorTextFromBody);
      EXPECT_GT(kept.size(), MaxErrorTextFromBody - ch.size());
      EXPECT_EQ(text.rfind(kept, 0), 0u);
    }
  }
}

// A token the body echoes where the cut falls: masked before the cut, so
// that no piece of it is left, at any offset; the words around it stay.
TEST(AnswerText, AnErrorTextIsMaskedBeforeItIsCut) {
  const std::string token = "ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8";
  core::RememberSecret(token);
  for (std::size_t before = MaxErrorTextFromBody - token.size() - 4; before <= MaxErrorTextFromBody + 4; ++before) {
    std::string body = std::string(before, 'w') + token + std::string(2000, 'z');
    auto cut = ErrorBodyExcerpt(body);
    for (std::size_t at = 0; at + 4 <= token.size(); ++at) {
      EXPECT_EQ(cut.find(token.substr(at, 4)), std::string::npos) << before << " " << token.substr(at, 4);
    }
    std::size_t kept = std::min(before, MaxErrorTextFromBody);
    EXPECT_EQ(cut.substr(0, kept), std::string(kept, 'w')) << before;
  }
  core::ForgetSecrets();
}

}  // namespace
}  // namespace kov::adapter::rest
