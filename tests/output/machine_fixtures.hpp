#pragma once
// Records and the fixture shared by the JSON, YAML, XML and CSV printer
// tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/time.hpp"
#include "core/writer.hpp"
#include "models/records.hpp"
#include "output/printer.hpp"

namespace kov::output::testfix {

using namespace std::chrono_literals;

// A printer of kind P writing into a string that take() hands over.
template <class P>
struct PrinterFixture : ::testing::Test {
  std::shared_ptr<core::StringWriter> w = std::make_shared<core::StringWriter>();
  std::shared_ptr<Printer> p = std::make_shared<P>(w);

  // What was printed since the last take().
  std::string take() {
    std::string s = w->str();
    w->clear();
    return s;
  }
};

inline models::User Octocat() {
  return models::User{1, "octocat", "The Octocat", "", "https://avatars.example/u/1", "https://github.com/octocat",
                      false};
}

// A pull request with an escaped title, a two-line body, an absent and an
// empty list, no milestone or merge time, and a closing time with an offset.
inline models::PullRequest SamplePR() {
  models::PullRequest pr;
  pr.ID = 101;
  pr.Number = 7;
  pr.Title = "Fix <parser> & \"quotes\"";
  pr.Body = "line one\nline two";
  pr.State = models::PRStateClosed;
  pr.SourceBranch = "feature/x";
  pr.TargetBranch = "main";
  pr.Author = Octocat();
  pr.Reviewers = core::List<models::User>::Empty();
  pr.Labels = {models::Label{5, "bug", "d73a4a", ""}};
  pr.IsDraft = true;
  pr.MergeableState = "clean";
  pr.Additions = 10;
  pr.Deletions = 2;
  pr.ChangedFiles = 3;
  pr.CommitCount = 1;
  pr.URL = "https://github.com/o/r/pull/7";
  pr.CreatedAt = core::Time::Date(2024, 3, 9, 14, 5, 7);
  pr.UpdatedAt = core::Time::Date(2024, 3, 9, 14, 5, 7, 500000000, 3600);
  pr.ClosedAt = core::Time::Date(2024, 3, 10, 8, 0, 0, 0, -(5 * 3600 + 30 * 60));
  pr.Platform = models::PlatformGitHub;
  return pr;
}

inline models::Milestone SampleMilestone() {
  models::Milestone m;
  m.ID = 3;
  m.Number = 2;
  m.Title = "v1.0";
  m.State = "open";
  m.OpenIssues = 4;
  m.ClosedIssues = 6;
  m.DueDate = core::Time::Date(2024, 6, 1);
  m.URL = "https://github.com/o/r/milestone/2";
  return m;
}

// A pipeline that ran 90 seconds with one job of 1.5 seconds.
inline models::Pipeline SamplePipeline() {
  models::Pipeline p;
  p.ID = 900;
  p.Name = "CI";
  p.Status = models::CIStatusSuccess;
  p.Ref = "main";
  p.SHA = "abc123";
  p.URL = "https://ci.example/900";
  p.Event = "push";
  p.Duration = 90s;
  models::Job j;
  j.ID = 901;
  j.Name = "build";
  j.Status = models::CIStatusSuccess;
  j.Stage = "test";
  j.Duration = 1500ms;
  j.StartedAt = core::Time::Date(2024, 3, 9, 14, 5, 7, 123456789);
  j.RunnerName = "runner-1";
  p.Jobs = {j};
  p.CreatedAt = core::Time::Date(2024, 3, 9, 14, 0, 0);
  p.StartedAt = core::Time::Date(2024, 3, 9, 14, 0, 1);
  p.Platform = models::PlatformGitLab;
  return p;
}

// A fork with topics and a parent that has no parent of its own.
inline models::Repository SampleFork() {
  models::Repository parent;
  parent.ID = 1;
  parent.Owner = "up";
  parent.Name = "tool";
  parent.FullName = "up/tool";
  parent.Platform = models::PlatformGitHub;
  models::Repository r;
  r.ID = 2;
  r.Owner = "me";
  r.Name = "tool";
  r.FullName = "me/tool";
  r.IsFork = true;
  r.Topics = {"cli", "git"};
  r.Parent = parent;
  r.CreatedAt = core::Time::Date(2020, 1, 2, 3, 4, 5);
  r.Platform = models::PlatformGitHub;
  return r;
}

}  // namespace kov::output::testfix
