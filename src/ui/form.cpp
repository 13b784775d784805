#include "ui/form.h"

namespace brimo::ui {

void CentreOnScreen(FormView& view) {
  const TwipsSize screen = view.ScreenSize();
  const TwipsSize window = view.OuterSize();
  view.MoveTo((screen.width - window.width) / 2.0f, (screen.height - window.height) / 2.0f);
}

std::string FillIn(std::string_view pattern,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out;
  out.reserve(pattern.size() + 64);
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = pattern.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    out.append(pattern.substr(0, open));
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [field, value] : fields) {
      if (field == name) {
        out.append(value);
        known = true;
        break;
      }
    }
    if (!known) out.append(pattern.substr(open, close - open + 1));
    pattern.remove_prefix(close + 1);
  }
  out.append(pattern);
  return out;
}

}  // namespace brimo::ui
