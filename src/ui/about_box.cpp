/*
 * Defines the About window's controls and layout, and handles its two events: loading centres the
 * window, and OK closes it. kSpec names kOnOK twice, as the default and the cancel button, so
 * FormEvents turns Enter, Esc and the close box into a press of OK.
 */
#include "ui/about_box.h"

#include <array>

namespace brimo::ui {
namespace about_box {
namespace {

constexpr ControlKind kLabel = ControlKind::kLabel;

// ---- Every text this window shows -------------------------------------

constexpr std::array<ControlSpec, 7> kControls{{
    {"Label1", kLabel, "Doredi - Zaru V/O Veda Version 1.0", kInWindow, {1320, 120, 2430, 195}, 0},
    {"Label2", kLabel, "(C) 2026 the Brimo developers", kInWindow, {1320, 480, 2625, 195}, 1},
    {"Label3", kLabel, "Mail: team@brimo.example", kInWindow, {1200, 1440, 2820, 195}, 2},
    {"Label4", kLabel, "www.brimo.example", kInWindow, {1560, 1200, 1860, 195}, 3},
    {"OnOK", ControlKind::kCommandButton, "OK", kInWindow, {4440, 360, 972, 372}, 4},
    {"Label5", kLabel, "The Brimo project", kInWindow, {1080, 960, 3135, 255}, 5},
    {"Image1", ControlKind::kImage, "", kInWindow, {240, 360, 480, 480}, kNoTabStop},
}};

constexpr std::string_view kCaption = "About Brimo";

// ------------------------------------------------------------------------

}  // namespace

// Control ids are indexes into kControls, so the table's order must stay the same as the
// about_box::Control enum.
const FormSpec kSpec{"About", kCaption, 5520, 1890, false, kOnOK, kOnOK, kControls};

}  // namespace about_box

void AboutBox::Load(FormView& view) { CentreOnScreen(view); }

// Only option and command buttons are forwarded by FormEvents::Clicked, so labels and the image
// never arrive here.
void AboutBox::Clicked(FormView& view, int control) {
  if (control == about_box::kOnOK) view.Close();
}

}  // namespace brimo::ui
