#include "output/format_result.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"
#include "config/config.hpp"
#include "models/options.hpp"
#include "models/records.hpp"
#include "output/config_text.hpp"
#include "output/table_printer.hpp"

namespace kov::output {

namespace {

using namespace models;

// Go's %+v-like text of a value: records as {Name:value ...}, lists as
// [a b], absent optionals as <nil>.
template <class T>
std::string generic(const T& v);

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

using Handler = std::function<std::string(const std::any&)>;
using Table = std::unordered_map<std::type_index, Handler>;

template <class T>
void add(Table& t) {
  t[typeid(T)] = [](const std::any& a) { return Renderer().one(std::any_cast<const T&>(a)); };
  t[typeid(std::shared_ptr<T>)] = [](const std::any& a) {
    const auto& p = std::any_cast<const std::shared_ptr<T>&>(a);
    return p ? Renderer().one(*p) : std::string("<nil>");
  };
  t[typeid(std::shared_ptr<const T>)] = [](const std::any& a) {
    const auto& p = std::any_cast<const std::shared_ptr<const T>&>(a);
    return p ? Renderer().one(*p) : std::string("<nil>");
  };
  t[typeid(T*)] = [](const std::any& a) {
    T* p = std::any_cast<T*>(a);
    return p ? Renderer().one(*p) : std::string("<nil>");
  };
  t[typeid(const T*)] = [](const std::any& a) {
    const T* p = std::any_cast<const T*>(a);
    return p ? Renderer().one(*p) : std::string("<nil>");
  };
  t[typeid(List<T>)] = [](const std::any& a) { return Renderer().list(std::any_cast<const List<T>&>(a)); };
  t[typeid(std::vector<T>)] = [](const std::any& a) {
    return Renderer().list(List<T>(std::any_cast<const std::vector<T>&>(a)));
  };
  t[typeid(std::shared_ptr<List<T>>)] = [](const std::any& a) {
    const auto& p = std::any_cast<const std::shared_ptr<List<T>>&>(a);
    return p ? Renderer().list(*p) : std::string("<nil>");
  };
}

template <class T>
void addScalar(Table& t) {
  t[typeid(T)] = [](const std::any& a) { return generic(std::any_cast<const T&>(a)); };
}

const Table& handlers() {
  static const Table table = [] {
    Table t;
    add<User>(t);
    add<Label>(t);
    add<Milestone>(t);
    add<Comment>(t);
    add<Repository>(t);
    add<Issue>(t);
    add<PullRequest>(t);
    add<ReleaseAsset>(t);
    add<Release>(t);
    add<Job>(t);
    add<Pipeline>(t);
    add<GistFile>(t);
    add<Gist>(t);
    add<SSHKey>(t);
    add<Organization>(t);
    add<BoardList>(t);
    add<Board>(t);
    add<BoardItem>(t);
    add<RepoMirror>(t);
    add<AuthEntry>(t);
    add<Capabilities>(t);
    add<LabelCreateOptions>(t);
    addScalar<bool>(t);
    addScalar<int>(t);
    addScalar<long>(t);
    addScalar<long long>(t);
    addScalar<unsigned>(t);
    addScalar<unsigned long>(t);
    addScalar<unsigned long long>(t);
    addScalar<double>(t);
    addScalar<core::Time>(t);
    addScalar<core::Duration>(t);
    addScalar<List<std::string>>(t);
    addScalar<std::vector<std::string>>(t);
    t[typeid(std::string)] = [](const std::any& a) { return std::any_cast<const std::string&>(a); };
    t[typeid(std::string_view)] = [](const std::any& a) {
      return std::string(std::any_cast<const std::string_view&>(a));
    };
    t[typeid(const char*)] = [](const std::any& a) {
      const char* s = std::any_cast<const char*>(a);
      return s ? std::string(s) : std::string("<nil>");
    };
    t[typeid(char*)] = [](const std::any& a) {
      const char* s = std::any_cast<char*>(a);
      return s ? std::string(s) : std::string("<nil>");
    };
    t[typeid(config::Config)] = [](const std::any& a) {
      return ConfigListText(std::any_cast<const config::Config&>(a));
    };
    t[typeid(std::nullptr_t)] = [](const std::any&) { return std::string("<nil>"); };
    t[typeid(core::Error)] = [](const std::any& a) {
      const auto& e = std::any_cast<const core::Error&>(a);
      return e ? e.what() : std::string("<nil>");
    };
    return t;
  }();
  return table;
}

std::string typeName(const std::type_info& ti) {
  int status = 0;
  char* name = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : ti.name();
  std::free(name);
  return out;
}

}  // namespace

std::string FormatResult(const std::any& value) {
  if (!value.has_value()) return "<nil>";
  const auto& table = handlers();
  if (auto it = table.find(std::type_index(value.type())); it != table.end()) return core::SafeText(it->second(value));
  return "<" + typeName(value.type()) + ">";
}

}  // namespace kov::output
