#pragma once
// Scripted answers for the terminal UI's prompts: the menu prompt and the
// action prompts each take the next answer of their own queue.
#include <deque>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/gofmt.hpp"
#include "prompt/prompt.hpp"
#include "tui/catalog.hpp"
#include "tui/deps.hpp"
#include "tui/inputs.hpp"
#include "tui/tui.hpp"

namespace kov::tui::testing {

// An answer: the option text or typed text, or an error of the prompt.
using Reply = std::variant<std::string, core::Error>;

struct AskedPrompt {
  std::string message;
  std::vector<std::string> options;  // of a choice
  std::string defaultText;
};

class ScriptedPrompts {
 public:
  ScriptedPrompts() : savedAsk_(prompt::AskOne) {
    prompt::AskOne = [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions& o) {
      // Like the terminal, a refused answer may be followed by the next one.
      for (;;) {
        auto err = answer(inputReplies, inputs, p, a, &o);
        if (!reaskRefused || !err || !err.what().starts_with("refused: ")) return err;
        refusals.push_back(err.Unwrap().what());
      }
    };
  }
  ~ScriptedPrompts() { prompt::AskOne = savedAsk_; }

  // The UI's dependencies with the menu question answered from
  // menuReplies; the rest as given.
  Deps menusOf(Deps d = {}) {
    d.menuAskOne = [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) {
      return answer(menuReplies, menus, p, a);
    };
    return d;
  }

  std::deque<Reply> menuReplies;   // exhausted: end of input
  std::deque<Reply> inputReplies;  // exhausted: end of input
  std::vector<AskedPrompt> menus;
  std::vector<AskedPrompt> inputs;
  // When set, an answer a check refuses is noted in `refusals` and the
  // question is asked again with the next reply, as the terminal does;
  // otherwise the refusal is the prompt's error ("refused: <why>").
  bool reaskRefused = false;
  std::vector<std::string> refusals;

 private:
  static core::Error answer(std::deque<Reply>& replies, std::vector<AskedPrompt>& log, const prompt::Prompt& p,
                            prompt::Answer& a, const prompt::AskOptions* opts = nullptr) {
    AskedPrompt asked;
    std::visit(
        [&](const auto& q) {
          asked.message = q.Message;
          using Q = std::decay_t<decltype(q)>;
          if constexpr (std::is_same_v<Q, prompt::Select>) asked.options = q.Options;
          if constexpr (std::is_same_v<Q, prompt::Input> || std::is_same_v<Q, prompt::Multiline>) {
            asked.defaultText = q.Default;
          }
        },
        p);
    log.push_back(asked);
    if (log.size() > 200) return core::NewError("too many prompts");
    if (replies.empty()) return core::ErrEOF();
    Reply r = replies.front();
    replies.pop_front();
    if (auto* err = std::get_if<core::Error>(&r)) return *err;
    const std::string& text = std::get<std::string>(r);
    a.Text = text;
    if (auto* c = std::get_if<prompt::Confirm>(&p)) a.Yes = text.empty() ? c->Default : (text == "y" || text == "yes");
    if (auto* in = std::get_if<prompt::Input>(&p); in && text.empty()) a.Text = in->Default;
    if (opts) {
      for (const auto& v : opts->Validators) {
        if (auto err = v(a)) return core::Errorf("refused: %w", err);
      }
    }
    return {};
  }

  prompt::AskOneFunc savedAsk_;
};

// The "Menu > Item" paths a screen's text names, each of which must be a
// menu of the catalogue (by title) holding an item of that label.
inline std::vector<std::string> missingMenuPaths(const std::string& text) {
  static const std::regex path(R"(([A-Z][A-Za-z&]*(?: [A-Z&][A-Za-z&]*)*) > ([A-Z][A-Za-z]*(?: [A-Z][A-Za-z]*)*))");
  std::vector<std::string> missing;
  for (std::sregex_iterator it(text.begin(), text.end(), path), end; it != end; ++it) {
    bool found = false;
    for (const auto& state : AllStates()) {
      auto menu = DefaultCatalog()->Build(state);
      if (!menu || menu->Title != (*it)[1].str()) continue;
      for (const auto& item : menu->Items) found = found || item.Label == (*it)[2].str();
    }
    if (!found) missing.push_back((*it)[0].str());
  }
  return missing;
}

}  // namespace kov::tui::testing
