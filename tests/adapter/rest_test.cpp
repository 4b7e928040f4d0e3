// Helpers shared by the REST adapters: answers, request bodies, paging.
#include <gtest/gtest.h>

#include "adapter/rest/json.hpp"
#include "adapter/rest/paging.hpp"

namespace kov::adapter::rest {
namespace {

// Each reader gives a zero value instead of failing when the key is missing, null or of another
// type. Str gives "" for the number n, Int truncates 3.9 to 3 and gives 0 for a string or for
// values outside the integer range such as 1e300, and Bool gives false for a number.
TEST(RestJSON, ReadersGiveEmptyValuesForWhatIsMissing) {
  auto j = Json::parse(R"({"s":"x","n":42,"f":3.9,"b":true,"null":null,"t":"2024-01-02T03:04:05+02:00",
    "zero":"0001-01-01T00:00:00Z","bad":"yesterday","list":["a",1,"b"],"obj":{"k":1},
    "huge":1e300,"tiny":-1e300})");
  EXPECT_EQ(Str(j, "s"), "x");
  EXPECT_EQ(Str(j, "n"), "");
  EXPECT_EQ(Str(j, "null"), "");
  EXPECT_EQ(Str(j, "missing"), "");
  EXPECT_EQ(Int(j, "n"), 42);
  EXPECT_EQ(Int(j, "f"), 3);
  EXPECT_EQ(Int(j, "s"), 0);
  EXPECT_EQ(Int(j, "huge"), 0);
  EXPECT_EQ(Int(j, "tiny"), 0);
  EXPECT_TRUE(Bool(j, "b"));
  EXPECT_FALSE(Bool(j, "n"));
  EXPECT_EQ(Time(j, "t").FormatRFC3339(), "2024-01-02T03:04:05+02:00");
  EXPECT_TRUE(Time(j, "bad").IsZero());
  EXPECT_TRUE(Time(j, "missing").IsZero());
  EXPECT_TRUE(NonZeroTime(j, "t"));
  // "0001-01-01T00:00:00Z" parses, but it is the zero time, so NonZeroTime is false for it just as
  // for null.
  EXPECT_FALSE(NonZeroTime(j, "zero"));
  EXPECT_FALSE(NonZeroTime(j, "null"));
  // Strings keeps only the string elements, so ["a",1,"b"] gives two entries; Array of an object
  // gives an empty list.
  EXPECT_EQ(Strings(j, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Array(j, "obj").empty());
  EXPECT_FALSE(Member(j, "null"));
  EXPECT_TRUE(Member(j, "obj"));
  EXPECT_FALSE(Member(Json::array(), "s"));
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix naming the request.
  EXPECT_EQ(Parse("{", "GET user").err().what().rfind("decoding the answer of GET user: ", 0), 0u);
}

TEST(RestJSON, BodiesKeepTheirOrderAndEscape) {
  JSONBody b;
  // Set returns the body, so calls chain. Setting "title" again later replaces its value but keeps
  // its first position, as the expected string shows.
  b.Set("title", "a \"quoted\" <title>\n").Set("n", std::int64_t(7)).Set("draft", false).Set("labels", std::vector<std::string>{"x", "y"});
  b.Set("ids", std::vector<std::int64_t>{1, 2}).SetNull("milestone").Set("title", "replaced");
  EXPECT_EQ(b.String(), R"({"title":"replaced","n":7,"draft":false,"labels":["x","y"],"ids":[1,2],"milestone":null})");
  EXPECT_EQ(JSONBody().Set("s", "a \"q\"\n<b>").String(), R"({"s":"a \"q\"\n\u003cb\u003e"})");
  EXPECT_EQ(JSONBody().String(), "{}");
  EXPECT_EQ(JSONStringArray({}), "[]");
  EXPECT_EQ(JSONStringArray({"a", "é"}), R"(["a","é"])");
}

TEST(RestPaging, LinkHeaderAndPages) {
  auto links = ParseLinkHeader(
      R"(<https://api.github.com/repositories/1/issues?page=2&per_page=10>; rel="next", )"
      R"(<https://api.github.com/repositories/1/issues?page=5&per_page=10>; rel="last")");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(PageOf(links["next"]), 2);
  EXPECT_EQ(PageOf(links["last"]), 5);
  EXPECT_TRUE(ParseLinkHeader("").empty());
  EXPECT_TRUE(ParseLinkHeader("garbage; rel=next").empty());
  // One link whose rel holds "next last" gives one entry for each relation name.
  EXPECT_EQ(ParseLinkHeader(R"(<u>; rel="next last")").size(), 2u);
  EXPECT_EQ(PageOf("https://x/y"), 0);
  // A negative page counts as no page and gives 0, the same as a URL without a page parameter.
  EXPECT_EQ(PageOf("https://x/y?page=-1"), 0);
  EXPECT_EQ(ParsePage(""), 0);
  EXPECT_EQ(ParsePage(" 3 "), 3);
  // Spaces around the number are trimmed, but any trailing character makes it 0: " 3 " gives 3 and
  // "3x" gives 0.
  EXPECT_EQ(ParsePage("3x"), 0);
  EXPECT_EQ(PageSizeFor(0), 0);
  EXPECT_EQ(PageSizeFor(5), 5);
  // The size is capped at 100: 500 gives 100, while 0 stays 0.
  EXPECT_EQ(PageSizeFor(500), 100);
}

TEST(RestPaging, PagesAppendUpToTheLimit) {
  std::vector<Json> out;
  // AppendPage returns an error, which is false on success; with a limit of 3 the first page of
  // two items fits whole.
  ASSERT_FALSE(AppendPage("[1,2]", "items", out, 3));
  EXPECT_FALSE(LimitReached(out.size(), 3));
  // Only one more item fits under the limit, so [3,4] adds just 3 and out becomes [1,2,3].
  ASSERT_FALSE(AppendPage("[3,4]", "items", out, 3));
  EXPECT_EQ(Json(out), Json::parse("[1,2,3]"));
  EXPECT_TRUE(LimitReached(out.size(), 3));
  // A limit of 0 is never reached; it means no limit.
  EXPECT_FALSE(LimitReached(out.size(), 0));

  // With no limit the whole page is appended: three items plus two make five.
  ASSERT_FALSE(AppendPage("[5,6]", "items", out, 0));
  EXPECT_EQ(out.size(), 5u);
  // An object where a list is expected is refused with the request named in the message, and out
  // keeps its five items.
  auto err = AppendPage(R"({"message":"x"})", "repos/o/r/issues", out, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "decoding the answer of GET repos/o/r/issues: not a list");
  EXPECT_EQ(out.size(), 5u);
}

}  // namespace
}  // namespace kov::adapter::rest
