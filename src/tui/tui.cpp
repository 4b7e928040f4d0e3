// The router and the main loop of the terminal UI.
#include "tui/tui.hpp"

#include <optional>

#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"
#include "errors/kov_error.hpp"
#include "flags/flags.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "models/errors.hpp"
#include "output/format_result.hpp"
#include "process/interrupt_scope.hpp"
#include "tools/tools.hpp"
#include "tui/actions.hpp"
#include "tui/terminal_guard.hpp"

namespace kov::tui {

Router::Router(MenuCatalogPtr catalog) : catalog_(std::move(catalog)) { currentMenu_ = catalog_->Build("main"); }

void Router::NavigateTo(const State& state) {
  auto next = catalog_->Build(state);
  if (!next) return;
  history_.push_back(currentMenu_);
  next->Parent = currentMenu_;
  currentMenu_ = std::move(next);
}

bool Router::GoBack() {
  if (history_.empty()) return false;
  currentMenu_ = history_.back();
  history_.pop_back();
  return true;
}

std::unique_ptr<Router> NewRouterWithCatalog(MenuCatalogPtr catalog) {
  return std::make_unique<Router>(catalog ? std::move(catalog) : DefaultCatalog());
}

std::string optionText(const MenuItem& item) {
  if (item.Shortcut.empty()) return item.Label;
  if (item.Action == "back" && item.Shortcut == "0") return item.Label;
  return core::Sprintf("[%s] %s", item.Shortcut, item.Label);
}

std::vector<std::string> buildMenuOptions(const Menu& menu) {
  std::vector<std::string> out;
  out.reserve(menu.Items.size());
  for (const auto& item : menu.Items) out.push_back(optionText(item));
  return out;
}

std::optional<MenuItem> findMenuItemByLabel(const std::vector<MenuItem>& items, const std::string& text) {
  for (const auto& item : items) {
    if (optionText(item) == text) return item;
  }
  return std::nullopt;
}

bool isPromptInterrupt(const core::Error& err) {
  return core::Is(err, prompt::ErrInterrupt()) || core::Is(err, core::ErrEOF());
}

bool isAuthError(const core::Error& err) {
  if (!err) return false;
  if (core::As<models::ErrAfterChange>(err)) return false;
  if (core::As<models::ErrAuth>(err)) return true;
  for (core::Error e = err; e; e = e.Unwrap()) {
    if (auto k = std::dynamic_pointer_cast<errors::KOVError>(e.ptr()); k && k->Type == errors::ErrorTypeAuth) {
      return true;
    }
  }
  return http::StatusOf(err) == 401;
}

namespace {

// An action the user stopped with the interrupt key.
class ErrStoppedByUser : public core::ErrorDetail {
 public:
  std::string Error() const override { return "operation cancelled by user"; }
  core::Error Unwrap() const override { return prompt::ErrInterrupt(); }
};

class loop {
 public:
  loop(const core::Context& ctx, app::App* a, const Deps& deps, Streams io)
      : app_(a),
        deps_(deps),
        ctx_(ctx),
        interrupts_(ctx.WithCancel()),
        out_(io.Out ? io.Out : core::Stdout()),
        err_(io.Err ? io.Err : core::Stderr()) {}

  core::Error run() {
    auto router = NewRouterWithCatalog();
    for (;;) {
      MenuPtr menu = router->CurrentMenu();
      if (!menu) return core::NewError("no menu available");
      prompt::Answer answer;
      prompt::Select select;
      select.Message = menu->Title;
      select.Options = buildMenuOptions(*menu);
      if (auto err = deps_.menuAskOne(prompt::Prompt(std::move(select)), answer, {})) {
        if (!isPromptInterrupt(err)) return core::Errorf("tui prompt failed: %w", err);
        if (menu->State == "main") return {};
        router->GoBack();
        continue;
      }
      auto item = findMenuItemByLabel(menu->Items, answer.Text);
      if (!item) {
        (void)err_->Write("\nError: Could not find selected menu item\n\n");
        continue;
      }
      if (item->Action == "back") {
        router->GoBack();
        continue;
      }
      if (item->Action == "exit") return {};
      if (item->Action == "navigate") {
        router->NavigateTo(router->Catalog().StateForItemID(item->ID));
        continue;
      }
      runAction(item->Action, menu->State);
    }
  }

 private:
  // Runs an action in a context of its own: the interrupt key while it
  // works (its questions take the key themselves) cancels that context, so
  // a request in flight is abandoned and the menu comes back.
  void runAction(const std::string& action, const State& state) {
    // Each action is a command of its own: the platform tools are asked
    // afresh, and each question once within it.
    tools::AnswerScope answers;
    auto actionCtx = ctx_.WithCancel();
    interrupts_.Rearm(actionCtx);
    // The App connects inside the action under the action's context too.
    std::optional<app::App::ContextScope> appCtx;
    if (app_) appCtx.emplace(*app_, actionCtx);
    CommandExecutor exec(app_, actionCtx, deps_);
    Outcome first = stopped(exec.Execute(action, state));
    if (!first.Err || interrupts_.Interrupted()) return show(first);
    // One reconnection and one more run, unless running again could make a
    // change twice: an action that changes something is run again only
    // when it failed before it started.
    const bool retry = isAuthError(first.Err) && app_ &&
                       (!actionChangesSomething(action, state) || !exec.ActionStarted());
    if (!retry) return show(first);
    logger::Warn("Authentication failed, reconnecting", "action", action, "menu", state);
    if (auto err = deps_.reconnect(*app_)) {
      logger::Debug("Reconnecting failed", "error", err);
      return show(first);
    }
    show(stopped(exec.Execute(action, state)));
  }

  // An action that ended because the user interrupted it says so; an
  // outcome it reached first stays as it was.
  Outcome stopped(Outcome o) {
    if (o.Err && interrupts_.Interrupted() && core::Is(o.Err, core::Canceled())) {
      o.Err = core::MakeError<ErrStoppedByUser>();
    }
    return o;
  }

  // Results and errors may quote a server or a tool: they are shown without
  // control characters and with the run's secrets masked (a result as the
  // records it is built from, an error as a line).
  void show(const Outcome& o) {
    if (o.Err) {
      (void)err_->Write(core::Sprintf("\nError: %s\n\n", core::SafeText(o.Err.what())));
      return;
    }
    if (!o.Value.has_value()) return;
    std::string text = output::FormatResult(o.Value);
    (void)out_->Write(core::Sprintf("%s\n\n", core::SafeText(text, core::MaskScope::Records)));
  }

  app::App* app_;
  const Deps& deps_;
  core::Context ctx_;
  // For the whole session, so that no interrupt between two actions ends it.
  process::InterruptScope interrupts_;
  std::shared_ptr<core::Writer> out_;
  std::shared_ptr<core::Writer> err_;
};

}  // namespace

core::Error Run(const core::Context& ctx, app::App* a, const Deps& deps, Streams io) {
  TerminalGuard guard;
  return loop(ctx, a, deps, std::move(io)).run();
}

}  // namespace kov::tui
