#include "app/banner.h"

#include <cstring>

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr char kBanner[] = " KT-7 Control Program for IBM-PC/AT Ver.4.22 ";
constexpr int kBannerCells = 45;
static_assert(sizeof kBanner - 1 == kBannerCells);

}  // namespace

void showBanner(Kt7& kt) {
  writeText(kt, 16, 5, kBanner, kBannerCells, platform::kTextAttr);
  while (!keyReady(kt) && !(shiftState(kt) & platform::kRightShift)) waitInput(kt);
  char border[kBannerCells];
  std::memset(border, 0xC4, sizeof border);
  writeText(kt, 16, 5, border, kBannerCells, platform::kFrameAttr);
}

}  // namespace kt7
