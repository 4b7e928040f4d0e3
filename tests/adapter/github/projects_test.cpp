// The one `gh project` client's readers: the two readings of gh's listings
// (strict for the board service, lenient for the project commands), the
// item and field conversions both share, and the Status option lookup.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "adapter/github/projects.hpp"

namespace kov::adapter::github {
namespace {

using rest::Json;

// The ids of a listing's entries ("-" for an entry without one), or the
// failure's text.
std::string readIDs(const std::string& out, ListingForm form) {
  auto j = ParseProjectOutput(out);
  if (!j) return "parse: " + std::string(j.err().what());
  auto entries = ProjectListing(std::move(*j), "items", form);
  if (!entries) return entries.err().what();
  std::string ids;
  for (const auto& e : *entries) ids += (ids.empty() ? "" : ",") + (e.contains("id") ? e["id"].get<std::string>() : "-");
  return ids;
}

TEST(ProjectListing, StrictAndLenientReadings) {
  struct Case {
    std::string out, strict, lenient;
  };
  const Case cases[] = {
      {R"({"items":[{"id":"a"},{"id":"b"}],"totalCount":2})", "a,b", "a,b"},
      {R"([{"id":"a"}])", "a", "a"},
      {R"([])", "", ""},
      {R"([{"id":"a"},null])", "a,-", "a"},
      {R"([{"id":"a"},7])", "expected a JSON object in the array, got number", "a"},
      {R"({"id":"solo"})", "expected a JSON array, or an object holding one under \"items\"", "solo"},
      {R"({"items":{"id":"x"}})", "expected a JSON array, or an object holding one under \"items\"", "-"},
      {R"("text")", "expected a JSON array, got string", "expected a JSON array, got string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readIDs(c.out, ListingForm::Strict), c.strict) << c.out;
    EXPECT_EQ(readIDs(c.out, ListingForm::Lenient), c.lenient) << c.out;
  }
  EXPECT_EQ(readIDs("{", ListingForm::Strict).rfind("parse: ", 0), 0u);
}

TEST(ProjectReaders, ProjectItemAndFields) {
  auto project = ReadProject(R"({"id":"PVT_1","number":7.0,"title":"Roadmap","url":"https://x/7"})");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->ID, "PVT_1");
  EXPECT_EQ(project->Number, 7);
  EXPECT_EQ(project->Title, "Roadmap");
  EXPECT_EQ(ReadProject("[1]").err().what(), std::string("expected a JSON object, got array"));

  // The item's own members first, then its content's; a blank one does not count.
  auto item = ConvertProjectItem(Json::parse(
      R"({"id":"I1","title":" ","status":{"name":"In Progress"},
          "content":{"title":"Fix","url":"https://github.com/o/r/issues/3","number":3,"type":"Issue"}})"));
  EXPECT_EQ(item.ID, "I1");
  EXPECT_EQ(item.Title, "Fix");
  EXPECT_EQ(item.URL, "https://github.com/o/r/issues/3");
  EXPECT_EQ(item.Status, "In Progress");
  EXPECT_EQ(item.Number, 3);
  EXPECT_EQ(item.ContentType, "Issue");

  auto fields = ConvertProjectFields({Json::parse(R"({"id":"F0","name":"Title"})"),
                                      Json::parse(R"({"id":"F1","name":"sTaTuS","options":[{"id":"o1","name":"Todo"},"junk",
                                                     {"id":"o2","name":"Done"}]})"),
                                      Json::parse(R"({"id":"F2","name":"Status","options":[{"id":"o3","name":"Later"}]})")});
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1].Options.size(), 2u);
  struct Case {
    std::string status;
    const char *field, *option;
  };
  // Only the first field named Status is searched.
  const Case cases[] = {{"done", "F1", "o2"}, {"TODO", "F1", "o1"}, {"Later", "F1", nullptr}};
  for (const auto& c : cases) {
    auto [field, option] = FindStatusOption(fields, c.status);
    ASSERT_TRUE(field) << c.status;
    EXPECT_EQ(field->ID, c.field) << c.status;
    EXPECT_EQ(option ? option->ID : "none", c.option ? c.option : "none") << c.status;
  }
  EXPECT_EQ(FindStatusOption({fields[0]}, "Todo").first, nullptr);
}

}  // namespace
}  // namespace kov::adapter::github
