#include "ui/form.h"

#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace brimo::ui {

void CentreOnScreen(FormView& view) {
  const TwipsSize screen = view.ScreenSize();
  const TwipsSize window = view.OuterSize();
  view.MoveTo((screen.width - window.width) / 2.0f, (screen.height - window.height) / 2.0f);
}

int AccessKeyTarget(const FormSpec& form, char key) {
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (std::size_t id = 0; id < form.controls.size(); ++id) {
    const std::string_view caption = form.controls[id].caption;
    const std::size_t mark = caption.find('&');
    if (mark == std::string_view::npos || mark + 1 == caption.size() ||
        lower(caption[mark + 1]) != lower(key)) {
      continue;
    }
    if (form.controls[id].kind != ControlKind::kLabel) return static_cast<int>(id);
    for (std::size_t next = id + 1; next < form.controls.size(); ++next) {
      if (TakesFocus(form.controls[next].kind)) return static_cast<int>(next);
    }
    return kNoControl;
  }
  return kNoControl;
}

namespace {

// One long call, shared by the handler that waits for it and the call
// thread that runs it.
struct LongCall {
  LongCall(const std::function<void()>& function, BusyWindow& window)
      : call(function), busy(window) {}

  const std::function<void()>& call;
  BusyWindow& busy;
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::exception_ptr failure;

  bool Ended() {
    const std::lock_guard lock(mutex);
    return ended;
  }
};

// The one thread on which the program's long calls run, from the first one
// on until the program ends.
class CallThread {
 public:
  static CallThread& Instance() {
    static CallThread thread;
    return thread;
  }

  void Start(std::shared_ptr<LongCall> call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_one();
  }

 private:
  CallThread() : thread_([this] { Run(); }) {}
  ~CallThread() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_one();
    }
    thread_.join();
  }

  void Run() {
    for (;;) {
      std::shared_ptr<LongCall> call;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) return;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      try {
        call->call();
      } catch (...) {
        call->failure = std::current_exception();
      }
      // Under the lock, so that the waiting handler, which returns once it
      // sees the call ended, finds its window woken already.
      const std::lock_guard lock(call->mutex);
      call->ended = true;
      call->busy.Wake();
      call->changed.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<LongCall>> calls_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

template <typename Handler>
void FormEvents::Run(Handler handler) {
  if (running_) return;
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  handler();
}

void FormEvents::Load() {
  Run([&] { handlers_.Load(view_); });
}

void FormEvents::Pressed(int button) {
  Run([&] { handlers_.Clicked(view_, button); });
}

void FormEvents::OptionChosen(int option) {
  Run([&] {
    // Hex is not idempotent on text it did not produce ("65535" becomes
    // "&HFFFF", a second Hex "&HFFFFFFFF"), so choosing the selected format
    // again must convert nothing.
    if (view_.IsSelected(option)) return;
    view_.Select(option);
    handlers_.Selected(view_, option);
  });
}

void FormEvents::Clicked(int control) {
  switch (form_.controls[control].kind) {
    case ControlKind::kOptionButton:
      return OptionChosen(control);
    case ControlKind::kCommandButton:
      return Pressed(control);
    default:
      return;
  }
}

void FormEvents::EnterPressed(int focused) {
  if (focused != kNoControl && form_.controls[focused].kind == ControlKind::kCommandButton) {
    return Pressed(focused);
  }
  if (form_.default_button != kNoControl) Pressed(form_.default_button);
}

void FormEvents::TextCut(int box) {
  Run([&] { handlers_.TextCut(view_, box); });
}

void FormEvents::EscapePressed() {
  if (form_.cancel_button != kNoControl) Pressed(form_.cancel_button);
}

bool FormEvents::CloseBoxPressed() {
  if (running_) return false;
  if (form_.cancel_button == kNoControl) return true;
  Pressed(form_.cancel_button);
  return false;
}

void FormEvents::RunLongCall(const std::function<void()>& call) {
  const auto long_call = std::make_shared<LongCall>(call, busy_);
  CallThread::Instance().Start(long_call);
  std::unique_lock lock(long_call->mutex);
  // The window takes no events meanwhile: those of a short call's moment
  // wait in the toolkit's queue, and act after it, in order.
  if (!long_call->changed.wait_for(lock, busy_after_, [&] { return long_call->ended; })) {
    lock.unlock();
    busy_.WhileBusy([&] { return long_call->Ended(); });
  }
  if (long_call->failure) std::rethrow_exception(long_call->failure);
}

}  // namespace brimo::ui
