#pragma once
// The record part of FormatResult (format_result.cpp): the generic text of a
// value, the table printer's and the board texts of records and lists, and
// the entries of the table that finds them by the value's type. Included
// only by the format_result units, which split the records between them so
// that the code made for each record compiles in parallel.
#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/gofmt.hpp"
#include "models/options.hpp"
#include "models/records.hpp"
#include "output/table_printer.hpp"

namespace kov::output::resulttext {

using namespace models;

// The text of a value of one type, found by the value's type.
using Handler = std::string (*)(const std::any&);
using Table = std::unordered_map<std::type_index, Handler>;

// The entries of each family of records (format_result_<family>.cpp).
void AddIssueRecords(Table& t);
void AddRepositoryRecords(Table& t);
void AddAccountRecords(Table& t);

// Go's %+v-like text of a value: records as {Name:value ...}, lists as
// [a b], absent optionals as <nil>.
template <class T>
std::string generic(const T& v);

// One function per record type, called wherever the record appears (as a
// value or as a field of another), rather than one copy inlined into each.
template <core::Record T>
[[gnu::noinline]] std::string genericRecord(const T& v) {
  std::string out = "{";
  bool first = true;
  core::ForEachField(v, [&](const core::FieldInfo& info, const auto& field) {
    if (!first) out += ' ';
    first = false;
    out += info.name;
    out += ':';
    out += generic(field);
  });
  return out + "}";
}

template <class T>
struct isList : std::false_type {};
template <class T>
struct isList<core::List<T>> : std::true_type {};
template <class T>
struct isList<std::vector<T>> : std::true_type {};
template <class T>
struct isOpt : std::false_type {};
template <class T>
struct isOpt<core::Opt<T>> : std::true_type {};
template <class T>
struct isOpt<std::optional<T>> : std::true_type {};

template <class T>
std::string generic(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (core::StringKind<T>) {
    return v.str();
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return core::Sprintf("%v", v);
  } else if constexpr (std::is_same_v<T, core::Time>) {
    return v.String();
  } else if constexpr (std::is_same_v<T, core::Duration>) {
    return v.String();
  } else if constexpr (isOpt<T>::value) {
    return v.has_value() ? generic(*v) : std::string("<nil>");
  } else if constexpr (isList<T>::value) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); i++) {
      if (i > 0) out += ' ';
      out += generic(v[i]);
    }
    return out + "]";
  } else if constexpr (core::Record<T>) {
    return genericRecord(v);
  } else {
    static_assert(sizeof(T) == 0, "no generic text for this type");
  }
}

// What the printer and the board texts make of one record or one list;
// everything else falls to the generic form.
class Renderer {
 public:
  Renderer() : buf_(std::make_shared<core::StringWriter>()), printer_(buf_, false) {}

  template <class T>
  std::string one(const T& v) {
    if constexpr (std::is_same_v<T, PullRequest>) {
      printer_.PrintPR(v);
    } else if constexpr (std::is_same_v<T, Issue>) {
      printer_.PrintIssue(v);
    } else if constexpr (std::is_same_v<T, Repository>) {
      printer_.PrintRepo(v);
    } else if constexpr (std::is_same_v<T, RepoMirror>) {
      printer_.PrintRepoMirror(v);
    } else if constexpr (std::is_same_v<T, Pipeline>) {
      printer_.PrintPipeline(v);
    } else if constexpr (std::is_same_v<T, Release>) {
      printer_.PrintRelease(v);
    } else if constexpr (std::is_same_v<T, Board>) {
      std::string out = core::Sprintf("Board %s\n", boardLabel(v));
      out += core::Sprintf("  Name: %s\n", v.Name);
      if (!v.URL.empty()) out += core::Sprintf("  URL: %s\n", v.URL);
      for (const auto& l : v.Lists) out += core::Sprintf("  - %s %s\n", l.ID, l.Name);
      return out;
    } else if constexpr (std::is_same_v<T, BoardItem>) {
      std::string out = core::Sprintf("Selected item: %s\n", v.ID);
      out += core::Sprintf("  Title: %s\n", v.Title);
      if (v.Number > 0) out += core::Sprintf("  Issue: #%d\n", v.Number);
      if (!v.Status.empty()) out += core::Sprintf("  Lane: %s\n", v.Status);
      return out;
    } else {
      return generic(v);
    }
    return buf_->str();
  }

  template <class T>
  std::string list(const List<T>& v) {
    if constexpr (std::is_same_v<T, PullRequest>) {
      printer_.PrintPRList(v);
    } else if constexpr (std::is_same_v<T, Issue>) {
      printer_.PrintIssueList(v);
    } else if constexpr (std::is_same_v<T, Repository>) {
      printer_.PrintRepoList(v);
    } else if constexpr (std::is_same_v<T, RepoMirror>) {
      printer_.PrintRepoMirrorList(v);
    } else if constexpr (std::is_same_v<T, Pipeline>) {
      printer_.PrintPipelineList(v);
    } else if constexpr (std::is_same_v<T, Release>) {
      printer_.PrintReleaseList(v);
    } else if constexpr (std::is_same_v<T, Label>) {
      printer_.PrintLabelList(v);
    } else if constexpr (std::is_same_v<T, Organization>) {
      printer_.PrintOrgList(v);
    } else if constexpr (std::is_same_v<T, SSHKey>) {
      printer_.PrintSSHKeyList(v);
    } else if constexpr (std::is_same_v<T, Gist>) {
      printer_.PrintGistList(v);
    } else if constexpr (std::is_same_v<T, Comment>) {
      printer_.PrintComments(v);
    } else if constexpr (std::is_same_v<T, Board>) {
      std::string out;
      for (const auto& b : v) out += core::Sprintf("%s %s\n", boardLabel(b), b.Name);
      return out;
    } else if constexpr (std::is_same_v<T, BoardItem>) {
      std::string out;
      for (const auto& i : v) out += core::Sprintf("%s #%d %s [%s]\n", i.ID, i.Number, i.Title, i.Status);
      return out;
    } else {
      return generic(v);
    }
    return buf_->str();
  }

 private:
  static std::string boardLabel(const Board& b) { return b.Number > 0 ? core::Sprintf("#%d", b.Number) : b.ID; }

  std::shared_ptr<core::StringWriter> buf_;
  TablePrinter printer_;
};

// The text of one record or one list, each made once per type; the entries
// of the table below only find the value in the std::any.
template <class T>
[[gnu::noinline]] std::string renderOne(const T* v) {
  return v ? Renderer().one(*v) : std::string("<nil>");
}
template <class T>
[[gnu::noinline]] std::string renderList(const List<T>* v) {
  return v ? Renderer().list(*v) : std::string("<nil>");
}

template <class T>
void add(Table& t) {
  t[typeid(T)] = [](const std::any& a) { return renderOne(&std::any_cast<const T&>(a)); };
  t[typeid(std::shared_ptr<T>)] = [](const std::any& a) {
    return renderOne<T>(std::any_cast<const std::shared_ptr<T>&>(a).get());
  };
  t[typeid(std::shared_ptr<const T>)] = [](const std::any& a) {
    return renderOne<T>(std::any_cast<const std::shared_ptr<const T>&>(a).get());
  };
  t[typeid(T*)] = [](const std::any& a) { return renderOne<T>(std::any_cast<T*>(a)); };
  t[typeid(const T*)] = [](const std::any& a) { return renderOne<T>(std::any_cast<const T*>(a)); };
  t[typeid(List<T>)] = [](const std::any& a) { return renderList(&std::any_cast<const List<T>&>(a)); };
  t[typeid(std::vector<T>)] = [](const std::any& a) {
    const List<T> list(std::any_cast<const std::vector<T>&>(a));
    return renderList(&list);
  };
  t[typeid(std::shared_ptr<List<T>>)] = [](const std::any& a) {
    return renderList<T>(std::any_cast<const std::shared_ptr<List<T>>&>(a).get());
  };
}

}  // namespace kov::output::resulttext
