// A window without a toolkit: the controls' state as plain values, events
// delivered through the same FormEvents as every front end, and a record of
// what the handlers asked of the window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/form.h"

class FakeFormView final : public brimo::ui::FormView, public brimo::ui::BusyWindow {
 public:
  FakeFormView(const brimo::ui::FormSpec& form, brimo::ui::FormHandlers& handlers,
               std::chrono::milliseconds busy_after = brimo::ui::kBusyAfter)
      : form_(form), events_(form, handlers, *this, *this, busy_after) {}

  // The user's actions, as a front end delivers them.
  void Load() { events_.Load(); }
  void Click(int control) { events_.Pressed(control); }
  void Choose(int option) { events_.OptionChosen(option); }
  void ClickOrAccessKey(int control) { events_.Clicked(control); }
  void PressEnter(int focused) { events_.EnterPressed(focused); }
  void PressEscape() { events_.EscapePressed(); }
  bool PressCloseBox() { return events_.CloseBoxPressed(); }
  void Type(int box, std::string text) { texts_[box] = std::move(text); }

  std::string Text(int control) const override {
    const auto found = texts_.find(control);
    return found == texts_.end() ? "" : found->second;
  }
  void SetText(int control, std::string_view text) override { texts_[control] = text; }
  bool IsSelected(int control) const override { return selected_.count(control) != 0; }
  // Option buttons in one container form one exclusive group.
  void Select(int control) override {
    const int group = form_.controls[control].container;
    for (auto it = selected_.begin(); it != selected_.end();) {
      it = form_.controls[it->first].container == group ? selected_.erase(it) : std::next(it);
    }
    selected_[control] = true;
  }

  brimo::ui::TwipsSize ScreenSize() const override { return screen; }
  brimo::ui::TwipsSize OuterSize() const override { return outer; }
  void MoveTo(float left_twips, float top_twips) override {
    left = left_twips;
    top = top_twips;
  }

  // A message box or a modal window is open while while_open runs: what the
  // user does meanwhile.
  void ShowFailure(std::string_view message) override {
    failures.emplace_back(message);
    WhileOpen();
  }
  void ShowModal(const brimo::ui::FormSpec& form, brimo::ui::FormHandlers&) override {
    modal_shown.emplace_back(form.name);
    WhileOpen();
  }
  void Close() override { closed = true; }
  void EndProgram() override { ended = true; }
  void RunLongCall(const std::function<void()>& call) override { events_.RunLongCall(call); }

  // The window is busy while while_busy runs: what the user does meanwhile.
  void Wake() override {
    const std::lock_guard lock(wake_mutex_);
    woken_ = true;
    wake_.notify_all();
  }
  void WhileBusy(const std::function<bool()>& call_ended) override {
    ++busy_showings;
    if (while_busy) std::exchange(while_busy, nullptr)();
    while (!call_ended()) {
      std::unique_lock lock(wake_mutex_);
      wake_.wait(lock, [this] { return woken_; });
      woken_ = false;
    }
  }

  brimo::ui::TwipsSize screen{1024.0f * 15, 768.0f * 15};
  brimo::ui::TwipsSize outer{3675, 2715};
  float left = -1;
  float top = -1;
  std::vector<std::string> failures;
  std::vector<std::string> modal_shown;
  std::function<void()> while_open;
  std::function<void()> while_busy;
  int busy_showings = 0;
  bool closed = false;
  bool ended = false;

 private:
  void WhileOpen() {
    if (while_open) std::exchange(while_open, nullptr)();
  }

  const brimo::ui::FormSpec& form_;
  brimo::ui::FormEvents events_;
  std::map<int, std::string> texts_;
  std::map<int, bool> selected_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};
