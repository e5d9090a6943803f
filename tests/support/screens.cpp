#include "tests/support/screens.h"

#include "tests/support/rows.h"

namespace support {

const std::vector<std::string>& AdvertText() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> picture = {
        "   ████ █  █ ████   ███▌ ███▌ █ █   █ ███▌ █    ████ ▐███ ███▌ ████ ▐███ ████ ",
        "    █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌ ▐▌▐▌▐█▌ ▐▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌ ▐▌▐▌   ▐▌     █   ",
        "   ▐▌  ████ ███    ███▌ ███▌ █ █ █ █ █  █ █    ███  █    ███▌ ███  ▐██▌  ▐▌   ",
        "   █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌▐▌ ▐▌▐▌ ▐█▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌▐▌ ▐▌      ▐▌  █    ",
        "  ▐▌  █  █ ████   ███▌ █  █ █ █   █ ███▌ ████ ████ ▐███ █  █ ████ ███▌  ▐▌    ",
        "      ┌──────────────────────────────────────────────────────────────────┐",
        "      │  ∞ (5Θ3) 555 Θ173 ∞ By Tavin Orleskow ∞ CD-ROM ∞ 3.3 Gigabytes ∞ │",
        "      │∞ 12ΘΘ/24ΘΘ/96ΘΘ/14,4ΘΘ/16,8ΘΘ/19,2ΘΘ/21,6ΘΘ/24,ΘΘΘ/26,4ΘΘ/28,8ΘΘ∞│",
        "      │     ∞ Remote Access V2.Θ2+ ∞ FidoNet@1:2Θ7/31Θ ∞ 520+ Users ∞    │",
        "      │      ∞ 17,0ΘΘ+ Calls Since May 1st, 1992! ∞ 68 Conferences ∞     │",
        "      │            ∞ Orrindale Gap's LARGEST and FASTEST BBS ∞           │",
        "      └──────────────────────────────────────────────────────────────────┘",
    };
    picture.resize(25);
    return picture;
  }();
  return rows;
}

const std::vector<std::string>& AdvertColours() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> colours;
    // The banner: 2 under every glyph.
    for (size_t row = 0; row < 5; ++row) {
      std::string banner;
      for (const std::string& cell : Cells(PadRow(AdvertText()[row], 80))) banner += cell == " " ? '7' : '2';
      colours.push_back(banner);
    }
    std::vector<std::string> panel = {
        "777777CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC777777",
        "777777C77877F7F77FFF77FFF7877777777777777777778777E777787F7F77777777777874777777",
        "777777C87FF777FF777FF777FF7F777FF7F777FF7F777FF7F777FF77777FF7F777FF7F7784777777",
        "777777C7777787777777777777777F77FE78777777777F7F7F7FF7787FFFE7777777877774777777",
        "777777C77777787FF7F77E77777777777777777F7777FFFF7787FF77777777777778777774777777",
        "777777C7777777777778777777777777777777777777777777777777777778777777777774777777",
        "CCCCCCC4444444444444444444444444444444444444444444444444444444444444444444777777",
    };
    colours.insert(colours.end(), panel.begin(), panel.end());
    colours.resize(25, std::string(80, '7'));
    return colours;
  }();
  return rows;
}

const char SignOffText[] = "        ∞ The Brindlecrest BBS ∞ (5Θ3)-555-Θ173 ∞ Sysop Tavin Orleskow ∞";
const char SignOffColours[] =
    "77777777" "8" "7777777777777777777777" "8" "7"
    "7F7F7EFFFE7FFF"
    "7" "8" "7777777777777777777777" "8";

}  // namespace support
