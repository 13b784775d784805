// The rules that every front end shares, through FormEvents, on a small
// window of its own: a box, two options, a default and a cancel button.
#include "ui/form.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_form_view.h"

namespace brimo::ui {
namespace {

enum Control : int { kLabel, kBox, kFrame, kOptionOne, kOptionTwo, kGo, kCancel, kStop };

constexpr std::array<ControlSpec, 8> kControls{{
    {"Label", ControlKind::kLabel, "&Name:", kInWindow, {0, 0, 600, 240}, 0},
    {"Box", ControlKind::kTextBox, "", kInWindow, {600, 0, 600, 240}, 1},
    {"Frame", ControlKind::kFrame, "Which", kInWindow, {0, 300, 1200, 600}, 2},
    {"One", ControlKind::kOptionButton, "&One", kFrame, {60, 60, 600, 240}, 3},
    {"Two", ControlKind::kOptionButton, "T&wo", kFrame, {60, 300, 600, 240}, 4},
    {"Go", ControlKind::kCommandButton, "&Go", kInWindow, {0, 1000, 600, 300}, 5},
    {"Cancel", ControlKind::kCommandButton, "Cancel", kInWindow, {600, 1000, 600, 300}, 6},
    {"Stop", ControlKind::kCommandButton, "Sto&p 2", kInWindow, {0, 1400, 600, 300}, 7},
}};

const FormSpec kWithCancel{"Test", "Test", 1200, 1800, false, kGo, kCancel, kControls};
const FormSpec kWithoutCancel{"Test", "Test", 1200, 1800, false, kNoControl, kNoControl,
                              kControls};

// Records what reaches the handlers. Go runs `go`, as Read and Write run
// their port access; Cancel shows a failure, which is open while the view's
// while_open runs.
class RecordingHandlers final : public FormHandlers {
 public:
  void Load(FormView& view) override { view.Select(kOptionOne); }
  void Clicked(FormView& view, int control) override {
    events.push_back("clicked " + std::string(kControls[control].name));
    if (control == kGo && go) go(view);
    if (control == kCancel) view.ShowFailure("cancelled");
  }
  void Selected(FormView&, int control) override {
    events.push_back("selected " + std::string(kControls[control].name));
  }
  void TextCut(FormView&, int) override { events.push_back("text cut"); }

  std::vector<std::string> events;
  std::function<void(FormView&)> go;
};

class FormEventsTest : public testing::Test {
 protected:
  // Every way in, as a user tries them while the window is busy or a
  // message box is open: none may reach the handlers.
  void TryEverything() {
    view.Click(kGo);
    view.Choose(kOptionTwo);
    view.PressEnter(kBox);
    view.PressEscape();
    EXPECT_FALSE(view.PressCloseBox()) << "the close box closed a window that was not idle";
  }

  RecordingHandlers handlers;
  FakeFormView view{kWithCancel, handlers};
};

TEST_F(FormEventsTest, AnOptionRaisesSelectedOnlyWhenItBecomesSelected) {
  view.Load();
  view.Choose(kOptionOne);
  view.Choose(kOptionTwo);
  view.Choose(kOptionTwo);
  EXPECT_EQ(handlers.events, std::vector<std::string>{"selected Two"});
  EXPECT_TRUE(view.IsSelected(kOptionTwo));
  EXPECT_FALSE(view.IsSelected(kOptionOne));
}

TEST_F(FormEventsTest, AClickOrAnAccessKeyChoosesAnOptionOrPressesAButton) {
  view.Load();
  for (const int control : {kLabel, kBox, kFrame, kOptionTwo, kStop}) {
    view.ClickOrAccessKey(control);
  }
  EXPECT_EQ(handlers.events, (std::vector<std::string>{"selected Two", "clicked Stop"}));
}

TEST_F(FormEventsTest, EnterPressesTheFocusedButtonOrTheDefaultAndEscTheCancelButton) {
  view.PressEnter(kStop);
  view.PressEnter(kBox);
  view.PressEnter(kNoControl);
  view.PressEscape();
  EXPECT_EQ(handlers.events, (std::vector<std::string>{"clicked Stop", "clicked Go", "clicked Go",
                                                       "clicked Cancel"}));
  RecordingHandlers others;
  FakeFormView plain{kWithoutCancel, others};
  plain.PressEnter(kBox);
  plain.PressEscape();
  EXPECT_TRUE(others.events.empty());
}

// The close box presses the cancel button, or closes a window without one;
// while a message box is open it does neither.
TEST_F(FormEventsTest, TheCloseBoxPressesCancelOrClosesButNotWhileABoxIsOpen) {
  view.while_open = [&] { TryEverything(); };
  EXPECT_FALSE(view.PressCloseBox());
  EXPECT_EQ(handlers.events, std::vector<std::string>{"clicked Cancel"});

  RecordingHandlers others;
  FakeFormView plain{kWithoutCancel, others};
  EXPECT_TRUE(plain.PressCloseBox());
  others.go = [&](FormView& busy_view) { busy_view.ShowFailure("failed"); };
  plain.while_open = [&] { EXPECT_FALSE(plain.PressCloseBox()); };
  plain.Click(kGo);
  EXPECT_EQ(plain.failures.size(), 1u);
  EXPECT_TRUE(plain.PressCloseBox());
}

// A label's access key reaches the control that follows it; letters match
// whatever their case.
TEST(AccessKeyTarget, FindsTheMarkedControl) {
  const std::vector<std::pair<char, int>> cases = {
      {'N', kBox}, {'n', kBox},   {'o', kOptionOne}, {'W', kOptionTwo}, {'g', kGo},
      {'p', kStop}, {'2', kNoControl}, {'c', kNoControl}, {'x', kNoControl}, {'&', kNoControl}};
  for (const auto& [key, target] : cases) {
    EXPECT_EQ(AccessKeyTarget(kWithCancel, key), target) << "key " << key;
  }
}

// A call that a test lets end when it chooses.
class HeldCall {
 public:
  void operator()() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(released_.wait_for(lock, std::chrono::seconds(30), [this] { return free_; }))
        << "the call was never let go";
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    free_ = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool free_ = false;
};

// A call longer than the moment makes the window busy; what the user does
// until it ends is dropped, and the window takes input again after it.
TEST(LongCall, BeyondTheMomentMakesTheWindowBusyAndDropsTheUsersInput) {
  RecordingHandlers handlers;
  FakeFormView view{kWithCancel, handlers, std::chrono::milliseconds(0)};
  HeldCall call;
  handlers.go = [&](FormView& busy_view) { busy_view.RunLongCall([&] { call(); }); };
  view.while_busy = [&] {
    view.Click(kGo);
    view.Choose(kOptionTwo);
    view.PressEnter(kStop);
    view.PressEscape();
    EXPECT_FALSE(view.PressCloseBox());
    call.Release();
  };
  view.Click(kGo);
  EXPECT_EQ(view.busy_showings, 1);
  EXPECT_EQ(handlers.events, std::vector<std::string>{"clicked Go"});
  handlers.go = nullptr;
  view.Click(kStop);
  EXPECT_EQ(handlers.events.back(), "clicked Stop");
}

TEST(LongCall, WithinTheMomentLeavesTheWindowAsIs) {
  RecordingHandlers handlers;
  FakeFormView view{kWithCancel, handlers, std::chrono::seconds(30)};
  bool ran = false;
  handlers.go = [&](FormView& busy_view) { busy_view.RunLongCall([&] { ran = true; }); };
  view.Click(kGo);
  EXPECT_TRUE(ran);
  EXPECT_EQ(view.busy_showings, 0);
}

// A port driver may tie what it sets up to the thread that first called it:
// every call runs on one thread, and not on the window's.
TEST(LongCall, EveryCallRunsOnOneThreadOfItsOwn) {
  RecordingHandlers handlers;
  FakeFormView view{kWithCancel, handlers};
  std::vector<std::thread::id> threads;
  handlers.go = [&](FormView& busy_view) {
    busy_view.RunLongCall([&] { threads.push_back(std::this_thread::get_id()); });
  };
  view.Click(kGo);
  view.Click(kGo);
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(LongCall, WhatTheCallThrowsReachesTheHandler) {
  RecordingHandlers handlers;
  FakeFormView view{kWithCancel, handlers};
  std::string caught;
  handlers.go = [&](FormView& busy_view) {
    try {
      busy_view.RunLongCall([] { throw std::range_error("port &H10000"); });
    } catch (const std::range_error& e) {
      caught = e.what();
    }
  };
  view.Click(kGo);
  EXPECT_EQ(caught, "port &H10000");
}

}  // namespace
}  // namespace brimo::ui
